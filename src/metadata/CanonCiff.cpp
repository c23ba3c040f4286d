// Canon's CRW files: a CIFF heap ("HEAPCCDR") of records, some of them heaps
// of their own. The capture time (record 0x180E: seconds since 1970 on the
// camera's clock, its zone) and the camera's make and model (0x080A) are
// written into an EXIF block, which is walked as a JPEG's EXIF segment.
#include <algorithm>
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
  char MakeAndModel[96];  // "make\0model\0", cut at its size
  std::size_t MakeAndModelLength = 0;
};

// Little-endian TIFF pieces of the EXIF block, appended to it.
void PutWord(std::string& out, std::uint32_t v) {
  out += char(v & 0xFF);
  out += char(v >> 8 & 0xFF);
}
void PutLong(std::string& out, std::uint32_t v) {
  PutWord(out, v & 0xFFFF);
  PutWord(out, v >> 16);
}

// Two decimal digits of 0 to 99.
void PutTwoDigits(char* at, int v) {
  at[0] = char('0' + v / 10);
  at[1] = char('0' + v % 10);
}

// "YYYY:MM:DD hh:mm:ss" of seconds since 1970 on the camera's clock, which
// it stores as if it were UTC.
std::string_view DateText(std::uint32_t seconds, char (&date)[20]) {
  const std::time_t t = std::time_t(seconds);
  std::tm civil{};
  gmtime_r(&t, &civil);
  const int year = civil.tm_year + 1900;  // 1970 to 2106
  PutTwoDigits(date, year / 100);
  PutTwoDigits(date + 2, year % 100);
  date[4] = date[7] = ':';
  PutTwoDigits(date + 5, civil.tm_mon + 1);
  PutTwoDigits(date + 8, civil.tm_mday);
  date[10] = ' ';
  PutTwoDigits(date + 11, civil.tm_hour);
  date[13] = date[16] = ':';
  PutTwoDigits(date + 14, civil.tm_min);
  PutTwoDigits(date + 17, civil.tm_sec);
  date[19] = '\0';
  return std::string_view(date, 20);
}

// Appends the facts as TIFF to out: IFD0 with make, model and the EXIF
// pointer, the EXIF directory with DateTimeOriginal and (when valid)
// OffsetTimeOriginal. Written into the caller's buffer, which serves file
// after file without an allocation.
void AppendFactsAsTiff(const TCiffFacts& facts, std::string& out) {
  std::string_view make(facts.MakeAndModel, facts.MakeAndModelLength), model;
  if (const std::size_t split = make.find('\0'); split != std::string_view::npos) {
    model = make.substr(split + 1);
    make = make.substr(0, split);
  }
  model = model.substr(0, model.find('\0'));
  // With their terminators, as EXIF counts them.
  char makeText[32], modelText[40];
  const auto terminated = [](std::string_view text, auto& buffer) {
    const std::size_t n = std::min(text.size(), sizeof buffer - 1);
    std::copy_n(text.data(), n, buffer);
    buffer[n] = '\0';
    return std::string_view(buffer, n + 1);
  };
  const std::string_view makeValue = terminated(make, makeText);
  const std::string_view modelValue = terminated(model, modelText);
  char date[20];
  const std::string_view dateText = DateText(facts.Seconds, date);
  char zone[7] = {};
  const bool hasZone =
      facts.HasTime && facts.ZoneValid && facts.Zone > -86400 && facts.Zone < 86400;
  if (hasZone) {
    const std::int32_t z = facts.Zone < 0 ? -facts.Zone : facts.Zone;
    zone[0] = facts.Zone < 0 ? '-' : '+';
    PutTwoDigits(zone + 1, z / 3600);
    zone[3] = ':';
    PutTwoDigits(zone + 4, z / 60 % 60);
  }
  const std::string_view zoneText(zone, sizeof zone);
  // Layout: header, IFD0 (3 entries), EXIF IFD (1 or 2), then the texts.
  const std::uint32_t exifEntries = !facts.HasTime ? 0 : hasZone ? 2 : 1;
  const std::uint32_t ifd0 = 8, exif = ifd0 + 2 + 3 * 12 + 4;
  const std::uint32_t values = exif + 2 + exifEntries * 12 + 4;
  // The texts over four bytes follow the directories: the model's first,
  // as the reader has always written them.
  const std::string_view tail[] = {modelValue, makeValue, facts.HasTime ? dateText : "",
                                   hasZone ? zoneText : ""};
  std::uint32_t offsets[std::size(tail)] = {};
  std::uint32_t valueAt = values;
  for (std::size_t i = 0; i < std::size(tail); ++i) {
    offsets[i] = valueAt;
    if (tail[i].size() > 4) valueAt += std::uint32_t(tail[i].size());
  }
  const auto entry = [&](std::uint16_t tag, std::size_t index) {
    const std::string_view value = tail[index];
    PutWord(out, tag);
    PutWord(out, kAscii);
    PutLong(out, std::uint32_t(value.size()));
    if (value.size() <= 4)
      out.append(value).append(4 - value.size(), '\0');
    else
      PutLong(out, offsets[index]);
  };
  out += "II";
  PutWord(out, 42);
  PutLong(out, ifd0);
  PutWord(out, 3);
  entry(kMake, 1);
  entry(kModel, 0);
  PutWord(out, kExifOffset);
  PutWord(out, kLong);
  PutLong(out, 1);
  PutLong(out, exif);
  PutLong(out, 0);
  PutWord(out, exifEntries);
  if (facts.HasTime) entry(kDateTimeOriginal, 2);
  if (hasZone) entry(kOffsetTimeOriginal, 3);
  PutLong(out, 0);
  for (const std::string_view value : tail)
    if (value.size() > 4) out += value;
}

}  // namespace

bool TimgData::ScanCiffFile(int fd, std::string_view head) {
  const THeifFile file(fd, head);
  XmpSought = true;  // a heap holds no XMP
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
      facts.MakeAndModelLength = file.ReadAt(
          record.At, facts.MakeAndModel,
          std::size_t(std::min<std::uint64_t>(record.Length, sizeof facts.MakeAndModel)));
    }
  });
  if (!facts.HasTime && facts.MakeAndModelLength == 0) return false;
  tSection& slot = SectionSlots[0];
  slot.MarkerCode = 0xE1;
  slot.SegmentBytes.assign("\0\0Exif\0\0", 8);
  AppendFactsAsTiff(facts, slot.SegmentBytes);
  const std::size_t length = slot.SegmentBytes.size();
  slot.SegmentBytes[0] = char(length >> 8);
  slot.SegmentBytes[1] = char(length & 0xFF);
  ParseBuiltExifSlot(slot);
  return true;
}
