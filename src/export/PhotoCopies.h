#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One date value of a photo's EXIF block: its tag and where its 19
// characters lie in the file (0-based).
struct TDateField {
  std::uint16_t Tag;  // 0x0132 DateTime, 0x9003 DateTimeOriginal, 0x9004 DateTimeDigitized
  std::size_t Offset;
};

// The date values of a JPEG's first EXIF segment, of a TIFF-structured
// file (the camera raw files built on TIFF included) or of a CR3's IFD0 and
// EXIF blocks, that can be rewritten in place: ASCII values of at least 19
// characters that hold an EXIF date and lie wholly inside the block. A
// damaged block gives what was found before the damage.
std::vector<TDateField> FindDateFields(std::string_view file);

// Where the camera wrote the fraction of DateTimeOriginal's second: the
// ASCII SubSecTimeOriginal of the EXIF directory, Width digits at Offset of
// the file (0-based). Its length is fixed, so it is rewritten in place.
struct TSubSecondField {
  std::size_t Offset = 0;
  std::size_t Width = 0;
};
std::optional<TSubSecondField> FindSubSecondField(std::string_view file);

// The outcome of moving one photo's dates.
struct TMovedDates {
  std::string Bytes;    // the copy's bytes
  int Moved = 0;        // date values rewritten
  std::string Problem;  // why the dates were left as they were; empty when moved
  // No copy is to be made: a camera raw file whose dates cannot be
  // rewritten safely, and that a copy with its old dates would misdate.
  bool Refused = false;
  // Said of dates moved: the sub-seconds asked for could not be written.
  std::string Note;
  // The new texts by tag, for reading the copy back.
  std::vector<std::pair<std::uint16_t, std::string>> Expected;
};

// The bytes of `file` with every date value moved by offsetMs (to the
// nearest second; the values hold whole seconds): same length, nothing
// else changed. When no value can be moved, or one would leave the years
// 1 to 9999, the bytes are the file's own and Problem says why. A camera
// raw file (by its bytes, or by the name at `path`) whose dates lie where
// they cannot be rewritten safely (CRW, RAF, MRW, a damaged or unknown
// layout) is Refused, unless there is no second to move.
//
// With `subSeconds`, the moment to the millisecond is kept instead: the
// dates move to the second it lies in and SubSecTimeOriginal takes its
// fraction (as many digits as the field holds). A photo without that field
// has its dates moved as without, and Note says so.
TMovedDates MoveDates(std::string_view file, std::int64_t offsetMs, std::string_view path = {},
                      bool subSeconds = false);

// Reads the copy at `path` with the metadata reader and checks its dates
// are the expected ones; the reason when not, else empty.
std::string CheckCopy(const std::string& path, const TMovedDates& moved);
