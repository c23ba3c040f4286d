// A photo's bytes through the date rewrite of the corrected copies, as the
// export moves a camera's dates by its clock offset: the JPEG segment walk
// (or a TIFF-structured file's header), IFD0 and the EXIF directory. Every
// date found must lie wholly inside the file and hold an EXIF date; the
// moved bytes keep the file's length and differ from it only inside those
// dates (and, asked for sub-seconds, inside the SubSecTimeOriginal digits).
// The offset comes from the input's size, so that both directions,
// whole days and a push past the year 9999 are all tried.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "DateTime.h"
#include "PhotoCopies.h"

namespace {

constexpr std::size_t DateLength = 19;

void Require(bool holds) {
  if (!holds) std::abort();
}

std::int64_t OffsetFor(std::size_t size) {
  constexpr std::int64_t Day = 86'400'000;
  switch (size % 4) {
    case 0:
      return 1'499;  // rounds to one second
    case 1:
      return -366 * Day - 500;
    case 2:
      return 45 * Day + 3'600'000;
    default:
      return 4'000'000LL * 365 * Day;  // leaves the years 1 to 9999
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  const std::vector<TDateField> fields = FindDateFields(file);
  std::vector<bool> inDate(size, false);
  for (const TDateField& field : fields) {
    Require(field.Offset <= size && DateLength <= size - field.Offset);
    Require(ExifDateSeconds(file.substr(field.Offset, DateLength)).has_value());
    for (std::size_t i = 0; i < DateLength; ++i) inDate[field.Offset + i] = true;
  }

  const TMovedDates moved = MoveDates(file, OffsetFor(size));
  Require(moved.Bytes.size() == size);
  Require(moved.Problem.empty() == (moved.Moved > 0));
  if (!moved.Problem.empty()) {
    Require(moved.Bytes == file && moved.Expected.empty());
    return 0;
  }
  Require(std::size_t(moved.Moved) == fields.size() && moved.Expected.size() == fields.size());
  for (std::size_t i = 0; i < size; ++i)
    if (!inDate[i]) Require(moved.Bytes[i] == file[i]);
  for (const auto& [tag, text] : moved.Expected)
    Require(text.size() == DateLength && ExifDateSeconds(text).has_value());

  // With sub-seconds: besides the dates, only the digits of the one
  // SubSecTimeOriginal field found may change, and they stay digits.
  const std::optional<TSubSecondField> sub = FindSubSecondField(file);
  if (sub) {
    Require(sub->Width > 0 && sub->Offset <= size && sub->Width <= size - sub->Offset);
    for (std::size_t i = 0; i < sub->Width; ++i) inDate[sub->Offset + i] = true;
  }
  const TMovedDates precise = MoveDates(file, OffsetFor(size), {}, true);
  Require(precise.Bytes.size() == size);
  Require(precise.Note.empty() == sub.has_value() || !precise.Problem.empty());
  if (!precise.Problem.empty()) {
    Require(precise.Bytes == file);
    return 0;
  }
  for (std::size_t i = 0; i < size; ++i)
    if (!inDate[i]) Require(precise.Bytes[i] == file[i]);
  if (sub)
    for (std::size_t i = 0; i < sub->Width; ++i)
      Require(precise.Bytes[sub->Offset + i] >= '0' && precise.Bytes[sub->Offset + i] <= '9');
  return 0;
}
