#include "PhotoCopies.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>

#include "DateTime.h"
#include "FileKinds.h"
#include "FileReader.h"
#include "HeifBoxes.h"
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
// start of a TIFF-structured file: TIFF itself and the camera raw files
// built on it, some of them (Olympus, Panasonic) under a magic number of
// their own in place of 42.
bool FindTiffBlock(std::string_view file, std::size_t& start, std::size_t& length) {
  static constexpr std::string_view TiffMagics[] = {
      std::string_view("II*\0", 4), std::string_view("MM\0*", 4), "IIRO", "IIRS", "MMOR",
      std::string_view("IIU\0", 4)};
  for (const std::string_view magic : TiffMagics)
    if (file.starts_with(magic)) {
      start = 0;
      length = file.size();
      return true;
    }
  if (!file.starts_with("\xFF\xD8")) return false;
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

// The dates of the TIFF block of `length` bytes at `start` of the file:
// from its first directory, and the EXIF directory it points at when
// `followExif`; else the first directory is the EXIF directory itself.
void BlockDates(std::string_view file, std::size_t start, std::size_t length, bool followExif,
                std::vector<TDateField>& fields) {
  try {
    tEndInd block;
    block.Block = file.substr(start, length);
    const std::string_view order = block.BytesAt(1, 2);
    if (order != "II" && order != "MM") return;
    block.BigEndian = order == "MM";
    const std::int64_t first = std::uint32_t(block.ReadLongAt(5));
    WalkDates(block, start, first, followExif, fields);
  } catch (const std::exception&) {
    // A read outside the block: the dates found before it stay.
  }
}

// Where the box of `type` whose bytes after its header the box walk gave as
// `content` lies in the file: the offset of those bytes, where its header
// and bytes stand in exactly one place; none otherwise (then nothing is
// sure enough to write over).
std::optional<std::size_t> BoxContentOffset(std::string_view file, std::string_view type,
                                            std::string_view content) {
  const std::uint64_t size = 8 + std::uint64_t(content.size());
  if (size > 0xFFFFFFFFu) return std::nullopt;
  std::string pattern{char(size >> 24), char(size >> 16 & 0xFF), char(size >> 8 & 0xFF),
                      char(size & 0xFF)};
  pattern.append(type);
  pattern.append(content);
  const std::boyer_moore_horspool_searcher searcher(pattern.begin(), pattern.end());
  const auto found = std::search(file.begin(), file.end(), searcher);
  if (found == file.end()) return std::nullopt;
  const std::size_t at = std::size_t(found - file.begin());
  if (std::search(found + 1, file.end(), searcher) != file.end()) return std::nullopt;
  return at + 8;
}

// A CR3 keeps IFD0 (CMT1) and the EXIF directory (CMT2) as TIFF blocks in
// Canon's box; the box walk finds them, each dated in place.
bool Cr3Dates(std::string_view file, std::vector<TDateField>& fields, std::string& problem) {
  const THeifExif blocks = FindCanonRawTiff(THeifBytes(file));
  if (blocks.Outcome == THeifExif::NotHeif) return false;
  if (blocks.Outcome != THeifExif::Found) {
    problem = blocks.Problem.empty() ? "its boxes cannot be read" : blocks.Problem;
    return true;
  }
  const std::optional<std::size_t> ifd0 = BoxContentOffset(file, "CMT1", blocks.Tiff);
  const std::optional<std::size_t> exif =
      blocks.ExifTiff.empty() ? std::nullopt : BoxContentOffset(file, "CMT2", blocks.ExifTiff);
  if (!ifd0 || (!blocks.ExifTiff.empty() && !exif)) {
    problem = "its date blocks cannot be told apart in the file";
    return true;
  }
  BlockDates(file, *ifd0, blocks.Tiff.size(), true, fields);
  if (exif) BlockDates(file, *exif, blocks.ExifTiff.size(), false, fields);
  return true;
}

// Raw files that keep their dates outside EXIF text in a TIFF block
// (Canon's CIFF heap) or wrap the metadata in another file whose rewrite is
// not proven safe here (Fujifilm's RAF, Minolta's MRW).
bool IsUnrewritableRaw(std::string_view file) {
  return file.starts_with("FUJIFILMCCD-RAW") || file.starts_with(std::string_view("\0MRM", 4)) ||
         (file.size() >= 14 && file.substr(6, 8) == "HEAPCCDR");
}

// Where a file's dates are read from.
enum class TDateRoute { None, Tiff, Cr3 };

// The file's date fields, and the route that found them; `problem` says
// why a CR3's could not be read.
TDateRoute CollectDates(std::string_view file, std::vector<TDateField>& fields,
                        std::string& problem) {
  if (Cr3Dates(file, fields, problem)) return TDateRoute::Cr3;
  std::size_t start = 0, length = 0;
  try {
    if (!FindTiffBlock(file, start, length)) return TDateRoute::None;
  } catch (const std::exception&) {
    // A JPEG whose segments break off before its EXIF segment.
    return TDateRoute::None;
  }
  BlockDates(file, start, length, true, fields);
  return TDateRoute::Tiff;
}

}  // namespace

std::vector<TDateField> FindDateFields(std::string_view file) {
  std::vector<TDateField> fields;
  std::string problem;
  CollectDates(file, fields, problem);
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

TMovedDates MoveDates(std::string_view file, std::int64_t offsetMs, std::string_view path,
                      bool subSeconds) {
  TMovedDates result;
  result.Bytes.assign(file);
  std::int64_t seconds = (offsetMs >= 0 ? offsetMs + 500 : offsetMs - 500) / 1000;
  std::vector<TDateField> fields;
  std::string problem;
  const TDateRoute route = CollectDates(file, fields, problem);
  // A raw file is never copied with dates it could not rewrite: a damaged
  // raw file helps nobody. With no move to make, the copy is the file.
  if (!problem.empty() || IsUnrewritableRaw(file) ||
      (route == TDateRoute::None && IsCameraRawExtension(LowerExtension(std::string(path))))) {
    if (seconds == 0) return result;
    result.Refused = true;
    result.Problem = !problem.empty() ? "CR3: " + problem
                                      : "the dates of this kind of raw file cannot be "
                                        "rewritten in place";
    return result;
  }
  if (fields.empty()) {
    result.Problem = "no EXIF date to correct";
    return result;
  }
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
  // A copy of the file's own bytes has nothing to check.
  if (moved.Expected.empty()) return {};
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
