#pragma once

// The JPEG previews that camera raw files carry beside their raw data: a
// photo list shows a raw file through the largest of them.

#include <cstdint>
#include <optional>
#include <string_view>

struct TRawPreview {
  std::uint64_t Offset = 0;  // in the file
  std::uint64_t Length = 0;
  int Width = 0;
  int Height = 0;
  // IFD0's orientation (1 to 8) of a TIFF-structured raw, which the preview
  // shares with the raw image; 0 when the file gives none (a RAF's JPEG
  // carries its own).
  int Orientation = 0;
};

// The largest preview of a raw file that a JPEG decoder shows (a baseline
// or progressive frame, lying wholly inside file): for a TIFF-structured
// raw, the JPEGs of IFD0, the directories it links to and their SubIFDs
// (JPEGInterchangeFormat, or one strip of compression 6 or 7); for a RAF,
// the JPEG its header points at. None for any other file or when none is
// sound.
std::optional<TRawPreview> LargestRawPreview(std::string_view file);
