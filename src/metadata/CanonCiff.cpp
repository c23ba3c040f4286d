// Canon's CRW files: a CIFF heap ("HEAPCCDR") of records, some of them heaps
// of their own. The capture time (record 0x180E: seconds since 1970 on the
// camera's clock, its zone) and the camera's make and model (0x080A) are
// written into an EXIF block, which is walked as a JPEG's EXIF segment.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>

#include "Errors.h"
#include "FileReader.h"
#include "ImgData.h"
#include "Numbers.h"
#include "TiffTags.h"

namespace {

// A CRW's heaps lie in its first megabytes; its heaps nest two or three deep.
constexpr std::int64_t MaxCiffBytes = std::int64_t(64) << 20;
constexpr int MaxHeapDepth = 4;
constexpr int MaxRecords = 4096;

struct TCiffFacts {
  bool HasTime = false;
  std::uint32_t Seconds = 0;
  std::int32_t Zone = 0;
  bool ZoneValid = false;
  std::string MakeAndModel;  // "make\0model\0"
};

// Reads the heap at block positions [begin, end): its record table's offset
// in its last four bytes (CIFF 1.0, section 3).
void ReadHeap(const tEndInd& b, std::int64_t begin, std::int64_t end, int depth, int& records,
              TCiffFacts& facts) {
  if (depth > MaxHeapDepth || end - begin < 6) return;
  const std::int64_t table = begin + std::int64_t(std::uint32_t(b.ReadLongAt(end - 4)));
  if (table < begin || table > end - 6) return;
  const int count = b.ReadWordAt(table);
  for (int i = 0; i < count && records++ < MaxRecords; ++i) {
    const tEndInd record = b.RecordAt(table + 2 + 10 * std::int64_t(i), 10);
    const std::uint16_t type = record.ReadWordAt(1);
    const std::int64_t length = std::uint32_t(record.ReadLongAt(3));
    const std::int64_t offset = std::uint32_t(record.ReadLongAt(7));
    // Values of up to eight bytes may stand in the record itself.
    const bool inRecord = (type & 0xC000) == 0x4000;
    const std::int64_t at = inRecord ? table + 2 + 10 * std::int64_t(i) + 2 : begin + offset;
    const std::int64_t size = inRecord ? 8 : length;
    if (!inRecord && (offset > end - begin || length > end - begin - offset)) continue;
    const std::uint16_t data = type & 0x3800;
    if (!inRecord && (data == 0x2800 || data == 0x3000)) {
      ReadHeap(b, at, at + size, depth + 1, records, facts);
    } else if ((type & 0x3FFF) == 0x180E && size >= 12) {
      facts.HasTime = true;
      facts.Seconds = std::uint32_t(b.ReadLongAt(at));
      facts.Zone = b.ReadLongAt(at + 4);
      facts.ZoneValid = (std::uint32_t(b.ReadLongAt(at + 8)) & 0x80000000u) != 0;
    } else if ((type & 0x3FFF) == 0x080A) {
      facts.MakeAndModel.assign(b.BytesAt(at, std::min<std::int64_t>(size, 96)));
    }
  }
}

// Little-endian TIFF pieces of the EXIF block written for the walk.
std::string Word(std::uint32_t v) {
  return {char(v & 0xFF), char(v >> 8 & 0xFF)};
}
std::string Long(std::uint32_t v) {
  return Word(v & 0xFFFF) + Word(v >> 16);
}

// The facts as TIFF: IFD0 with make, model and the EXIF pointer, the EXIF
// directory with DateTimeOriginal and (when valid) OffsetTimeOriginal.
std::string FactsAsTiff(const TCiffFacts& facts) {
  const std::size_t split = facts.MakeAndModel.find('\0');
  const std::string make = facts.MakeAndModel.substr(0, split);
  const std::string model =
      split == std::string::npos ? std::string() : facts.MakeAndModel.substr(split + 1);
  const std::string makeText = make.substr(0, 31) + '\0';
  const std::string modelText = model.substr(0, model.find('\0')).substr(0, 39) + '\0';
  char date[32] = {};
  const std::time_t seconds = std::time_t(facts.Seconds);
  std::tm civil{};
  gmtime_r(&seconds, &civil);  // the camera's clock, stored as if UTC
  std::strftime(date, sizeof date, "%Y:%m:%d %H:%M:%S", &civil);
  const std::string dateText = std::string(date) + '\0';
  std::string zoneText;
  if (facts.ZoneValid && facts.Zone > -86400 && facts.Zone < 86400) {
    const std::int32_t z = facts.Zone < 0 ? -facts.Zone : facts.Zone;
    char zone[16] = {};
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", facts.Zone < 0 ? '-' : '+', z / 3600,
                  z / 60 % 60);
    zoneText = std::string(zone) + '\0';
  }
  // Layout: header, IFD0 (3 entries), EXIF IFD (1 or 2), then the texts.
  const std::uint32_t exifEntries = !facts.HasTime ? 0 : zoneText.empty() ? 1 : 2;
  const std::uint32_t ifd0 = 8, exif = ifd0 + 2 + 3 * 12 + 4;
  std::uint32_t values = exif + 2 + exifEntries * 12 + 4;
  std::string out = "II" + Word(42) + Long(ifd0);
  std::string tail;
  const auto text = [&](std::uint16_t tag, const std::string& v) {
    std::string e = Word(tag) + Word(kAscii) + Long(std::uint32_t(v.size()));
    if (v.size() <= 4) return e + v + std::string(4 - v.size(), '\0');
    e += Long(values + std::uint32_t(tail.size()));
    tail += v;
    return e;
  };
  out += Word(3) + text(kMake, makeText) + text(kModel, modelText) + Word(kExifOffset) +
         Word(kLong) + Long(1) + Long(exif) + Long(0);
  out += Word(std::uint16_t(exifEntries));
  if (facts.HasTime) out += text(kDateTimeOriginal, dateText);
  if (facts.HasTime && !zoneText.empty()) out += text(kOffsetTimeOriginal, zoneText);
  out += Long(0);
  return out + tail;
}

}  // namespace

bool TimgData::ScanCiffFile(TFileReader& file) {
  std::string bytes(14, '\0');
  if (file.Read(bytes.data(), bytes.size()) != bytes.size()) return false;
  tEndInd b;
  b.Block = bytes;
  if (b.BytesAt(1, 2) != "II" || b.BytesAt(7, 8) != "HEAPCCDR") return false;
  const std::int64_t header = std::uint32_t(b.ReadLongAt(3));
  // The whole heap is read: its record table stands at its end.
  for (std::size_t got = 1; got > 0 && std::int64_t(bytes.size()) < MaxCiffBytes;) {
    const std::size_t had = bytes.size();
    bytes.resize(std::min<std::size_t>(had * 2 + (64 << 10), std::size_t(MaxCiffBytes)));
    got = file.Read(bytes.data() + had, bytes.size() - had);
    bytes.resize(had + got);
  }
  b.Block = bytes;
  if (header < 14 || header > std::int64_t(bytes.size())) return false;
  TCiffFacts facts;
  int records = 0;
  try {
    ReadHeap(b, header + 1, std::int64_t(bytes.size()) + 1, 0, records, facts);
  } catch (const ReadError&) {
    // A record cut by the end of the file: what was read before stands.
  }
  if (!facts.HasTime && facts.MakeAndModel.empty()) return false;
  const std::string tiff = FactsAsTiff(facts);
  tSection& slot = SectionSlots[0];
  slot.MarkerCode = 0xE1;
  slot.SegmentBytes.clear();
  const std::size_t length = 8 + tiff.size();
  slot.SegmentBytes += char(length >> 8);
  slot.SegmentBytes += char(length & 0xFF);
  slot.SegmentBytes.append("Exif\0\0", 6);
  slot.SegmentBytes += tiff;
  slot.SegmentLength = ClampToInt32(std::int64_t(slot.SegmentBytes.size()));
  SlotsUsed = 1;
  ExifSection = &slot;
  Block = slot.SegmentBytes;
  NewExifInfo();
  ParseExifSection();
  return true;
}
