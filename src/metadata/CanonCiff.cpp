// Canon's CRW files: a CIFF heap ("HEAPCCDR") of records, some of them heaps
// of their own. The capture time (record 0x180E: seconds since 1970 on the
// camera's clock, its zone) and the camera's make and model (0x080A) are
// written into an EXIF block, which is walked as a JPEG's EXIF segment.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>

#include "CiffHeap.h"
#include "Errors.h"
#include "ImgData.h"
#include "Numbers.h"
#include "TiffTags.h"

namespace {

// A CRW's heaps nest two or three deep and hold a few hundred records.
constexpr int MaxHeapDepth = 4;
constexpr int MaxRecords = 4096;

// Little-endian numbers of bytes read from the file.
std::uint32_t Le16At(const char* b) {
  return std::uint32_t(static_cast<unsigned char>(b[0])) |
         std::uint32_t(static_cast<unsigned char>(b[1])) << 8;
}
std::uint32_t Le32At(const char* b) {
  return Le16At(b) | Le16At(b + 2) << 16;
}

void WalkHeap(const THeifSource& source, std::uint64_t begin, std::uint64_t end, int depth,
              int& records, const std::function<void(const TCiffRecord&)>& visit) {
  if (depth > MaxHeapDepth || end < begin || end - begin < 6) return;
  char last[4];
  if (source.ReadAt(end - 4, last, 4) != 4) return;
  const std::uint64_t table = begin + Le32At(last);
  if (table < begin || table > end - 6) return;
  char countBytes[2];
  if (source.ReadAt(table, countBytes, 2) != 2) return;
  const std::uint32_t count = Le16At(countBytes);
  // The table lies in its heap: its count is checked before it is read.
  const std::uint64_t room = (end - 4 - (table + 2)) / 10;
  const std::uint32_t n = std::uint32_t(std::min<std::uint64_t>(count, room));
  std::string entries(std::size_t(n) * 10, '\0');
  entries.resize(source.ReadAt(table + 2, entries.data(), entries.size()));
  for (std::uint32_t i = 0; i < n && records++ < MaxRecords; ++i) {
    if (entries.size() < 10 * std::size_t(i) + 10) return;  // the file ends in the table
    const char* e = entries.data() + 10 * std::size_t(i);
    TCiffRecord record;
    record.Type = std::uint16_t(Le16At(e));
    const std::uint64_t length = Le32At(e + 2);
    const std::uint64_t offset = Le32At(e + 6);
    // Values of up to eight bytes may stand in the record itself.
    if ((record.Type & 0xC000) == 0x4000) {
      record.At = table + 2 + 10 * std::uint64_t(i) + 2;
      record.Length = 8;
      visit(record);
      continue;
    }
    if (offset > end - begin || length > end - begin - offset) continue;
    record.At = begin + offset;
    record.Length = length;
    const std::uint16_t data = record.Type & 0x3800;
    if (data == 0x2800 || data == 0x3000)
      WalkHeap(source, record.At, record.At + length, depth + 1, records, visit);
    else
      visit(record);
  }
}

}  // namespace

bool CiffRootHeap(const THeifSource& source, std::uint64_t& begin, std::uint64_t& end) {
  char head[14] = {};
  if (source.ReadAt(0, head, sizeof head) != sizeof head) return false;
  if (std::string_view(head, 2) != "II" || std::string_view(head + 6, 8) != "HEAPCCDR")
    return false;
  begin = Le32At(head + 2);
  end = source.Size();
  return begin >= 14 && begin <= end;
}

void WalkCiffHeap(const THeifSource& source, std::uint64_t begin, std::uint64_t end,
                  const std::function<void(const TCiffRecord&)>& visit) {
  int records = 0;
  WalkHeap(source, begin, std::min(end, source.Size()), 0, records, visit);
}

namespace {

struct TCiffFacts {
  bool HasTime = false;
  std::uint32_t Seconds = 0;
  std::int32_t Zone = 0;
  bool ZoneValid = false;
  std::string MakeAndModel;  // "make\0model\0"
};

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

bool TimgData::ScanCiffFile(int fd, std::string_view head) {
  const THeifFile file(fd, head);
  std::uint64_t begin = 0, end = 0;
  if (!CiffRootHeap(file, begin, end)) return false;
  TCiffFacts facts;
  WalkCiffHeap(file, begin, end, [&](const TCiffRecord& record) {
    const std::uint16_t tag = record.Type & 0x3FFF;
    if (tag == 0x180E && record.Length >= 12) {
      char stamp[12];
      if (file.ReadAt(record.At, stamp, sizeof stamp) != sizeof stamp) return;
      facts.HasTime = true;
      facts.Seconds = Le32At(stamp);
      facts.Zone = std::int32_t(Le32At(stamp + 4));
      facts.ZoneValid = (Le32At(stamp + 8) & 0x80000000u) != 0;
    } else if (tag == 0x080A) {
      std::string text(std::size_t(std::min<std::uint64_t>(record.Length, 96)), '\0');
      text.resize(file.ReadAt(record.At, text.data(), text.size()));
      facts.MakeAndModel = text;
    }
  });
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
