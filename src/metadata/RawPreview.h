#pragma once

// The JPEG previews that camera raw files carry beside their raw data: a
// photo list shows a raw file through one of them. They are found by reading
// the file's directories, boxes or heap tables by offset, never the raw data.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "HeifBoxes.h"

struct TRawPreview {
  std::uint64_t Offset = 0;  // in the file
  std::uint64_t Length = 0;
  int Width = 0;
  int Height = 0;
  // The orientation (1 to 8) that the file gives beside the raw image and
  // that the preview shares: IFD0's of a TIFF-structured raw or of an MRW's
  // TIFF block, a CRW's rotation. 0 when the file gives none there (a RAF's
  // JPEG carries its own, a CR3 keeps it in its IFD0 block).
  int Orientation = 0;
};

// No camera stores a preview this large; a frame claiming more is damage and
// is not taken, so that nothing is ever allocated for it.
inline constexpr std::int64_t MaxRawPreviewPixels = std::int64_t(1) << 28;

// The previews of a raw file that a JPEG decoder shows (a baseline or
// progressive frame, lying wholly inside the file), smallest first:
// - TIFF-structured raw: the JPEGs of IFD0, the directories it links to and
//   their SubIFDs (JPEGInterchangeFormat, or one strip of compression 6 or 7);
// - RAF: the JPEG its header points at;
// - CR3: the preview (PRVW) in Canon's preview box, the thumbnail (THMB)
//   in its metadata box and the full-size JPEG of its first track;
// - CRW: the JPEG (record 0x2007) and the thumbnail (0x2008) of its heap;
// - MRW: its TIFF block's thumbnail and the maker note's preview.
// Empty for any other file, or when none is sound.
std::vector<TRawPreview> RawPreviews(const THeifSource& file);

// The largest of them.
std::optional<TRawPreview> LargestRawPreview(const THeifSource& file);
std::optional<TRawPreview> LargestRawPreview(std::string_view file);
