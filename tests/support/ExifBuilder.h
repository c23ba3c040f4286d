#pragma once

// Small builders for test fixtures: TIFF structures and EXIF APP1 payloads
// (the writer of src/exifwriter), JPEG files made of marker segments, and a
// temporary directory to write them to.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ExifWriter.h"
#include "TiffTags.h"

namespace exiftest {

// The TIFF and EXIF writer of the program's demo photos serves the fixtures
// too.
using exifwriter::ByteWriter;
using exifwriter::ExifPayload;
using exifwriter::TiffBuilder;

// A JPEG file as a sequence of marker segments after SOI.
class JpegBuilder {
 public:
  JpegBuilder() : Data("\xFF\xD8", 2) {}

  // A marker segment whose length field is computed from the payload.
  JpegBuilder& Segment(std::uint8_t marker, const std::string& payload) {
    const auto length = static_cast<std::uint32_t>(payload.size() + 2);
    if (length > 0xFFFF) throw std::length_error("JPEG segment payload too long");
    return Segment(marker, static_cast<std::uint16_t>(length), payload);
  }
  // A marker segment with a length field written verbatim.
  JpegBuilder& Segment(std::uint8_t marker, std::uint16_t length, const std::string& payload) {
    Data += '\xFF';
    Data += static_cast<char>(marker);
    Data += static_cast<char>(length >> 8);
    Data += static_cast<char>(length & 0xFF);
    Data += payload;
    return *this;
  }
  JpegBuilder& App0() { return Segment(0xE0, std::string("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14)); }
  JpegBuilder& App1Exif(const std::string& tiff) { return Segment(0xE1, ExifPayload(tiff)); }
  JpegBuilder& App13(const std::string& payload) { return Segment(0xED, payload); }
  JpegBuilder& Com(const std::string& text) { return Segment(0xFE, text); }
  // Start of scan with a short header, some entropy-coded bytes and EOI.
  JpegBuilder& Sos() {
    Segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6));
    Data += std::string(64, '\x55');
    Data += "\xFF\xD9";
    return *this;
  }
  // Bytes appended as they are (fill bytes, garbage).
  JpegBuilder& Bytes(const std::string& bytes) {
    Data += bytes;
    return *this;
  }
  const std::string& Result() const { return Data; }

 private:
  std::string Data;
};

// A directory under the system's temporary directory, removed with its
// contents when the object goes.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "chronolux-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    Path = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(Path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Writes the bytes to a file of that name in the directory; returns its
  // path.
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::filesystem::path p = Path / name;
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
    return p.string();
  }

  std::filesystem::path Path;
};

// EXIF with an orientation and, in a second directory, a thumbnail.
inline std::string ExifWithThumbnail(int orientation, const std::string& thumbnail) {
  const auto make = [&](std::uint32_t at, std::uint32_t& link, std::uint32_t& ifd1Offset) {
    TiffBuilder t;
    const int ifd1 = t.AddIfd();
    t.Short(0, kOrientation, {std::uint16_t(orientation)});
    t.Long(ifd1, 0x0201, {at}).Long(ifd1, 0x0202, {std::uint32_t(thumbnail.size())});
    link = t.IfdOffset(0) + 2 + 12;
    ifd1Offset = t.IfdOffset(ifd1);
    return t.Build();
  };
  std::uint32_t link = 0;
  std::uint32_t ifd1 = 0;
  const std::uint32_t at = std::uint32_t(make(0, link, ifd1).size());
  std::string tiff = make(at, link, ifd1);
  tiff.replace(link, 4, ByteWriter(false).Long(ifd1));
  return ExifPayload(tiff + thumbnail);
}

}  // namespace exiftest
