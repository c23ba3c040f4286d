#pragma once

// Builds a JPEG file as cameras write it with their previews: an APP2
// "MPF\0" index after the start of the primary image, and the previews
// appended after the primary's end.

#include <cstdint>
#include <string>
#include <vector>

struct TMpfPicture {
  std::uint32_t Type = 0x010002;  // large thumbnail, full-HD class
  std::string Jpeg;
  // Where the index says the picture lies, relative to where it does.
  std::int64_t OffsetError = 0;
  std::int64_t LengthError = 0;
};

inline std::string WithMpfIndex(const std::string& primary,
                                const std::vector<TMpfPicture>& pictures, bool bigEndian = false) {
  std::string index;
  const auto put16 = [&](std::uint32_t v) {
    if (bigEndian) {
      index += char(v >> 8);
      index += char(v);
    } else {
      index += char(v);
      index += char(v >> 8);
    }
  };
  const auto put32 = [&](std::uint32_t v) {
    if (bigEndian) {
      put16(v >> 16);
      put16(v & 0xFFFF);
    } else {
      put16(v & 0xFFFF);
      put16(v >> 16);
    }
  };
  const std::uint32_t count = std::uint32_t(pictures.size()) + 1;
  index += bigEndian ? "MM" : "II";
  put16(42);
  put32(8);
  // Version, number of images, entries.
  put16(3);
  put16(0xB000);
  put16(7);
  put32(4);
  index += "0100";
  put16(0xB001);
  put16(4);
  put32(1);
  put32(count);
  put16(0xB002);
  put16(7);
  put32(16 * count);
  put32(8 + 2 + 3 * 12 + 4);
  put32(0);  // no next directory
  const std::size_t segmentBytes = 2 + 4 + index.size() + 16 * count;
  const std::size_t primaryBytes = primary.size() + 2 + segmentBytes;
  // The primary.
  put32(0x20030000);
  put32(std::uint32_t(primaryBytes));
  put32(0);
  put32(0);
  // Offsets count from the byte order mark: SOI, marker, length, "MPF\0".
  std::size_t at = primaryBytes - (2 + 2 + 2 + 4);
  for (const TMpfPicture& picture : pictures) {
    put32(picture.Type);
    put32(std::uint32_t(std::int64_t(picture.Jpeg.size()) + picture.LengthError));
    put32(std::uint32_t(std::int64_t(at) + picture.OffsetError));
    put32(0);
    at += picture.Jpeg.size();
  }
  std::string file = primary.substr(0, 2);
  file += "\xFF\xE2";
  file += char(segmentBytes >> 8);
  file += char(segmentBytes & 0xFF);
  file += std::string("MPF\0", 4);
  file += index;
  file += primary.substr(2);
  for (const TMpfPicture& picture : pictures) file += picture.Jpeg;
  return file;
}
