#include "PhotoCopies.h"

#include <exception>

#include "DateTime.h"
#include "IfdEntries.h"
#include "ImgData.h"
#include "JpegSegments.h"

namespace {

constexpr std::uint16_t TagDateTime = 0x0132;
constexpr std::uint16_t TagExifPointer = 0x8769;
constexpr std::uint16_t TagDateTimeOriginal = 0x9003;
constexpr std::uint16_t TagDateTimeDigitized = 0x9004;
constexpr std::uint16_t TagSubSecTimeOriginal = 0x9291;
constexpr std::uint16_t TypeAscii = 2;
constexpr std::int64_t DateLength = 19;

const char* TagName(std::uint16_t tag) {
  switch (tag) {
    case TagDateTime:
      return "DateTime";
    case TagDateTimeOriginal:
      return "DateTimeOriginal";
    case TagSubSecTimeOriginal:
      return "SubSecTimeOriginal";
    default:
      return "DateTimeDigitized";
  }
}

// Where the TIFF header lies in the file and how long its block is: after
// "Exif\0\0" in the first APP1 segment of a JPEG that has it, or at the
// start of a TIFF-structured file.
bool FindTiffBlock(std::string_view file, std::size_t& start, std::size_t& length) {
  if (file.starts_with("II*\0") || file.starts_with(std::string_view("MM\0*", 4))) {
    start = 0;
    length = file.size();
    return true;
  }
  TJpegSegments segments(file);
  TJpegSegment segment;
  while (segments.Next(segment)) {
    if (segment.Marker != 0xE1 || !segment.Payload.starts_with(std::string_view("Exif\0\0", 6)))
      continue;
    // An EXIF segment without a TIFF header holds no date.
    if (segment.Payload.size() == 6) return false;
    start = std::size_t(segment.Offset) + 6;
    length = segment.Payload.size() - 6;
    return true;
  }
  return false;
}

// Adds the dates of the directory at TIFF offset `offset` (TIFF 6.0,
// section 2) to `fields`; follows the EXIF pointer when `followExif`.
void WalkDates(const tEndInd& block, std::size_t blockStart, std::int64_t offset, bool followExif,
               std::vector<TDateField>& fields) {
  const TIfdEntries directory(block, offset + 1);
  std::int64_t exif = -1;
  for (std::int64_t i = 0; i < directory.Count(); ++i) {
    const TIfdEntry entry = directory.Entry(i);
    if (followExif && entry.Tag == TagExifPointer) exif = directory.FieldLong(entry);
    const bool wanted = followExif
                            ? entry.Tag == TagDateTime
                            : entry.Tag == TagDateTimeOriginal || entry.Tag == TagDateTimeDigitized;
    if (!wanted || entry.Type != TypeAscii || entry.Count < DateLength) continue;
    // 19 bytes and more lie at the value's offset.
    const std::int64_t at = std::int64_t(directory.FieldLong(entry)) + 1;
    const std::string_view text = block.BytesAt(at, DateLength);
    if (text.size() != std::size_t(DateLength) || !ExifDateSeconds(text)) continue;
    fields.push_back({entry.Tag, blockStart + std::size_t(at - 1)});
  }
  if (exif > 0) WalkDates(block, blockStart, exif, false, fields);
}

}  // namespace

std::vector<TDateField> FindDateFields(std::string_view file) {
  std::vector<TDateField> fields;
  try {
    std::size_t start = 0, length = 0;
    if (!FindTiffBlock(file, start, length)) return fields;
    tEndInd block;
    block.Block = file.substr(start, length);
    const std::string_view order = block.BytesAt(1, 2);
    if (order != "II" && order != "MM") return fields;
    block.BigEndian = order == "MM";
    WalkDates(block, start, std::uint32_t(block.ReadLongAt(5)), true, fields);
  } catch (const std::exception&) {
    // A read outside the block: the dates found before it stay.
  }
  return fields;
}

std::optional<TSubSecondField> FindSubSecondField(std::string_view file) {
  try {
    std::size_t start = 0, length = 0;
    if (!FindTiffBlock(file, start, length)) return std::nullopt;
    tEndInd block;
    block.Block = file.substr(start, length);
    const std::string_view order = block.BytesAt(1, 2);
    if (order != "II" && order != "MM") return std::nullopt;
    block.BigEndian = order == "MM";
    const TIfdEntries first(block, std::int64_t(std::uint32_t(block.ReadLongAt(5))) + 1);
    std::int64_t exif = -1;
    for (std::int64_t i = 0; i < first.Count(); ++i) {
      const TIfdEntry entry = first.Entry(i);
      if (entry.Tag == TagExifPointer) exif = first.FieldLong(entry);
    }
    if (exif <= 0) return std::nullopt;
    const TIfdEntries directory(block, exif + 1);
    for (std::int64_t i = 0; i < directory.Count(); ++i) {
      const TIfdEntry entry = directory.Entry(i);
      if (entry.Tag != TagSubSecTimeOriginal || entry.Type != TypeAscii || entry.Count == 0 ||
          entry.Count > 10)
        continue;
      // Four bytes or less stand in the entry itself (TIFF 6.0, section 2).
      const std::int64_t at =
          entry.Count <= 4 ? entry.FieldPosition() : std::int64_t(directory.FieldLong(entry)) + 1;
      const std::string_view text = block.BytesAt(at, entry.Count);
      if (text.size() != entry.Count) return std::nullopt;
      // The digits before the closing NUL; a field of NULs alone holds none.
      const std::size_t width = text.back() == '\0' ? text.size() - 1 : text.size();
      if (width == 0) return std::nullopt;
      return TSubSecondField{start + std::size_t(at - 1), width};
    }
  } catch (const std::exception&) {
    // A read outside the block: no field to write into.
  }
  return std::nullopt;
}

namespace {

// The milliseconds of a sub-second text: its first three digits, a blank
// or anything else counting as 0.
std::int64_t FractionMs(std::string_view text) {
  std::int64_t ms = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    const char c = i < text.size() ? text[i] : '0';
    ms = ms * 10 + (c >= '0' && c <= '9' ? c - '0' : 0);
  }
  return ms;
}

// `ms` (0 to 999) in `width` digits: hundredths in two, milliseconds and
// zeros after them in more.
std::string FractionText(std::int64_t ms, std::size_t width) {
  std::string digits = std::to_string(1000 + ms).substr(1);
  digits.resize(width, '0');
  return digits;
}

}  // namespace

TMovedDates MoveDates(std::string_view file, std::int64_t offsetMs, bool subSeconds) {
  TMovedDates result;
  result.Bytes.assign(file);
  const std::vector<TDateField> fields = FindDateFields(file);
  if (fields.empty()) {
    result.Problem = "no EXIF date to correct";
    return result;
  }
  std::int64_t seconds = (offsetMs >= 0 ? offsetMs + 500 : offsetMs - 500) / 1000;
  std::optional<std::pair<TSubSecondField, std::string>> fraction;
  if (subSeconds) {
    const std::optional<TSubSecondField> sub = FindSubSecondField(file);
    if (!sub) {
      result.Note = "no SubSecTimeOriginal field to hold its sub-seconds";
    } else {
      // The moment the offset gives, to the millisecond: its second goes
      // into the dates, its fraction into the field.
      const std::int64_t moment = FractionMs(file.substr(sub->Offset, sub->Width)) + offsetMs;
      seconds = moment >= 0 ? moment / 1000 : -((999 - moment) / 1000);
      fraction.emplace(*sub, FractionText(moment - seconds * 1000, sub->Width));
    }
  }
  for (const TDateField& field : fields) {
    const std::string_view old = file.substr(field.Offset, DateLength);
    const std::optional<std::string> moved = ExifDateText(*ExifDateSeconds(old) + seconds);
    if (!moved) {
      result.Bytes.assign(file);
      result.Expected.clear();
      result.Moved = 0;
      result.Problem = std::string(TagName(field.Tag)) + " would leave the years 1 to 9999";
      return result;
    }
    result.Bytes.replace(field.Offset, DateLength, *moved);
    result.Expected.emplace_back(field.Tag, *moved);
    ++result.Moved;
  }
  if (fraction) {
    result.Bytes.replace(fraction->first.Offset, fraction->first.Width, fraction->second);
    result.Expected.emplace_back(TagSubSecTimeOriginal, fraction->second);
  }
  return result;
}

std::string CheckCopy(const std::string& path, const TMovedDates& moved) {
  TimgData reader;
  if (!reader.LoadMetadata(path) || !reader.ExifInfo)
    return "the copy does not read back (" + reader.StatusText + ")";
  for (const auto& [tag, text] : moved.Expected) {
    const TTagEntry entry = reader.ExifInfo->EntryByName(TagName(tag));
    if (entry.RawValue.substr(0, text.size()) != text)
      return std::string("the copy's ") + TagName(tag) + " reads back as \"" +
             entry.RawValue.substr(0, text.size()) + "\"";
  }
  return {};
}
