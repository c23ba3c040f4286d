#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A decoded picture: rows of RGB bytes, no padding.
struct TPicture {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Rgb;
};

// Decodes a JPEG at the smallest of libjpeg's scales (1/8 to 8/8) that is
// still at least boxWidth x boxHeight once the EXIF orientation
// (1 to 8, TIFF 6.0 tag 0x0112) is applied, and applies it: the picture
// comes out upright. A photo larger than the box costs a fraction of its
// full decode. Throws std::runtime_error with libjpeg's words.
TPicture DecodeUpright(std::string_view jpeg, int orientation, int boxWidth, int boxHeight);

// The picture turned and mirrored as orientation says (1: as stored).
TPicture Oriented(const TPicture& picture, int orientation);
