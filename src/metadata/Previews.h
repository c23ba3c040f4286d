#pragma once

// The screen-sized previews that cameras store after a JPEG's primary
// image, as the Multi-Picture Format index (an APP2 "MPF\0" segment) lists
// them. Decoding one takes a few milliseconds where the primary of a
// 24-megapixel photo takes a hundred.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// MP type codes of the index's entries.
inline constexpr std::uint32_t MpTypeLargeThumbnailVga = 0x010001;
inline constexpr std::uint32_t MpTypeLargeThumbnailFullHd = 0x010002;

struct TMpImage {
  std::uint32_t Type = 0;    // the MP type code (the attribute's low 24 bits)
  std::uint64_t Offset = 0;  // in the file
  std::uint64_t Length = 0;
};

// The pictures after the primary that the index of a JPEG file lists as
// JPEG large thumbnails, each lying wholly inside file and starting as a
// JPEG. Empty for a file without an index or with a damaged one.
std::vector<TMpImage> LargeThumbnails(std::string_view file);

struct TFrameSize {
  int Width = 0;
  int Height = 0;
  int Marker = 0;  // of the frame: 0xC0 baseline, 0xC2 progressive, 0xC3 lossless, ...
};

// The frame size a JPEG stream declares in its start-of-frame segment;
// none when the stream ends or reaches its image data before one.
std::optional<TFrameSize> JpegFrameSize(std::string_view jpeg);
