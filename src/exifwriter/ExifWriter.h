#pragma once

// Writes TIFF structures (header, directories, entries, values) in either
// byte order and EXIF APP1 payloads: the demo event's photos carry their
// capture times in one, and the reader's test fixtures are built with it.
//
// Layout written by TiffBuilder::Build (TIFF 6.0, section 2): the 8-byte
// header, then each directory in the order it was added, each followed by its
// out-of-line values (word-aligned). Offsets are counted from the TIFF
// header. Offsets depend only on sizes, so a caller that needs an offset
// before it can write the bytes that hold it (a maker note pointing into
// itself) builds once with a placeholder of the same length, reads the
// offset, and builds again.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "TiffTags.h"

namespace exifwriter {

// Writes numbers in one byte order.
class ByteWriter {
 public:
  explicit ByteWriter(bool bigEndian) : BigEndian(bigEndian) {}
  std::string Word(std::uint16_t word) const {
    const std::uint32_t v = word;
    return BigEndian ? Bytes({v >> 8, v}) : Bytes({v, v >> 8});
  }
  std::string Long(std::uint32_t v) const {
    return BigEndian ? Bytes({v >> 24, v >> 16, v >> 8, v}) : Bytes({v, v >> 8, v >> 16, v >> 24});
  }
  bool BigEndian;

 private:
  static std::string Bytes(std::initializer_list<std::uint32_t> values) {
    std::string s;
    for (std::uint32_t v : values) s += static_cast<char>(v & 0xFF);
    return s;
  }
};

class TiffBuilder {
 public:
  explicit TiffBuilder(bool bigEndian = false) : W(bigEndian) { Ifds.emplace_back(); }

  // Adds an empty directory; returns its id. Directory 0 (IFD0) exists from
  // the start.
  int AddIfd() {
    Ifds.emplace_back();
    return static_cast<int>(Ifds.size()) - 1;
  }

  // An entry whose value bytes (already in file order) are stored inline
  // when they fit in 4 bytes, else out of line. The count is given as is, so
  // it may disagree with the bytes.
  TiffBuilder& Raw(int ifd, std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                   std::string value) {
    Ifds.at(ifd).Entries.push_back({tag, type, count, std::move(value), -1, false, 0});
    return *this;
  }
  // An entry whose 4-byte value field is written verbatim (a crafted offset).
  TiffBuilder& Field(int ifd, std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                     std::uint32_t valueField) {
    Ifds.at(ifd).Entries.push_back({tag, type, count, {}, -1, true, valueField});
    return *this;
  }
  // A LONG entry holding the offset of another directory.
  TiffBuilder& Pointer(int ifd, std::uint16_t tag, int target) {
    Ifds.at(ifd).Entries.push_back({tag, kLong, 1, {}, target, false, 0});
    return *this;
  }
  // ASCII text; the terminating zero is added unless told otherwise.
  TiffBuilder& Ascii(int ifd, std::uint16_t tag, const std::string& text, bool terminate = true) {
    std::string v = terminate ? text + '\0' : text;
    const auto count = static_cast<std::uint32_t>(v.size());
    return Raw(ifd, tag, kAscii, count, std::move(v));
  }
  TiffBuilder& Short(int ifd, std::uint16_t tag, std::vector<std::uint16_t> values) {
    std::string v;
    for (auto x : values) v += W.Word(x);
    return Raw(ifd, tag, kShort, static_cast<std::uint32_t>(values.size()), std::move(v));
  }
  TiffBuilder& Long(int ifd, std::uint16_t tag, std::vector<std::uint32_t> values) {
    std::string v;
    for (auto x : values) v += W.Long(x);
    return Raw(ifd, tag, kLong, static_cast<std::uint32_t>(values.size()), std::move(v));
  }
  TiffBuilder& Rational(int ifd, std::uint16_t tag,
                        std::vector<std::pair<std::uint32_t, std::uint32_t>> values,
                        std::uint16_t type = kRational) {
    std::string v;
    for (auto [n, d] : values) v += W.Long(n) + W.Long(d);
    return Raw(ifd, tag, type, static_cast<std::uint32_t>(values.size()), std::move(v));
  }
  TiffBuilder& Undefined(int ifd, std::uint16_t tag, std::string bytes) {
    const auto count = static_cast<std::uint32_t>(bytes.size());
    return Raw(ifd, tag, kUndefined, count, std::move(bytes));
  }

  // Writes n as the directory's entry count instead of the real number.
  TiffBuilder& CountOverride(int ifd, std::uint16_t n) {
    Ifds.at(ifd).Count = n;
    return *this;
  }
  // The IFD0 offset written in the header (8 by default, where IFD0 is).
  TiffBuilder& HeaderOffset(std::uint32_t offset) {
    Header = offset;
    HeaderSet = true;
    return *this;
  }

  // The bytes from the TIFF header on.
  std::string Build() const { return Lay().Bytes; }
  // Offset (from the TIFF header) of a directory.
  std::uint32_t IfdOffset(int ifd) const { return Lay().IfdOffsets.at(ifd); }
  // Offset of the out-of-line value of the index-th entry of a directory.
  std::uint32_t ValueOffset(int ifd, std::size_t index) const {
    return Lay().ValueOffsets.at(ifd).at(index);
  }

  ByteWriter W;

 private:
  struct Entry {
    std::uint16_t Tag;
    std::uint16_t Type;
    std::uint32_t Count;
    std::string Value;
    int Target;  // directory whose offset is the value, or -1
    bool Verbatim;
    std::uint32_t ValueField;
  };
  struct Ifd {
    std::vector<Entry> Entries;
    int Count = -1;  // -1: the real number of entries
  };
  struct Layout {
    std::string Bytes;
    std::vector<std::uint32_t> IfdOffsets;
    std::vector<std::vector<std::uint32_t>> ValueOffsets;
  };

  static std::uint32_t Align(std::uint32_t v) { return (v + 1) & ~1u; }

  Layout Lay() const {
    Layout l;
    // First pass: offsets.
    std::uint32_t at = 8;
    l.ValueOffsets.resize(Ifds.size());
    for (const Ifd& d : Ifds) {
      l.IfdOffsets.push_back(at);
      at += 2 + 12 * static_cast<std::uint32_t>(d.Entries.size()) + 4;
      for (const Entry& e : d.Entries) {
        std::uint32_t off = 0;
        if (!e.Verbatim && e.Target < 0 && e.Value.size() > 4) {
          off = at;
          at = Align(at + static_cast<std::uint32_t>(e.Value.size()));
        }
        l.ValueOffsets[&d - Ifds.data()].push_back(off);
      }
    }
    // Second pass: bytes.
    std::string& b = l.Bytes;
    b = W.BigEndian ? "MM" : "II";
    b += W.Word(42);
    b += W.Long(HeaderSet ? Header : l.IfdOffsets[0]);
    for (std::size_t i = 0; i < Ifds.size(); ++i) {
      const Ifd& d = Ifds[i];
      b.resize(l.IfdOffsets[i], '\0');
      b += W.Word(static_cast<std::uint16_t>(d.Count >= 0 ? d.Count : d.Entries.size()));
      std::string values;
      for (std::size_t k = 0; k < d.Entries.size(); ++k) {
        const Entry& e = d.Entries[k];
        b += W.Word(e.Tag) + W.Word(e.Type) + W.Long(e.Count);
        if (e.Verbatim) {
          b += W.Long(e.ValueField);
        } else if (e.Target >= 0) {
          b += W.Long(l.IfdOffsets.at(e.Target));
        } else if (e.Value.size() <= 4) {
          b += e.Value + std::string(4 - e.Value.size(), '\0');
        } else {
          b += W.Long(l.ValueOffsets[i][k]);
        }
      }
      b += W.Long(0);  // next directory: never followed by the reader
      for (std::size_t k = 0; k < d.Entries.size(); ++k) {
        const Entry& e = d.Entries[k];
        if (l.ValueOffsets[i][k] == 0) continue;
        b.resize(l.ValueOffsets[i][k], '\0');
        b += e.Value;
      }
    }
    return l;
  }

  std::vector<Ifd> Ifds;
  std::uint32_t Header = 8;
  bool HeaderSet = false;
};

// The payload of an EXIF APP1 segment: "Exif\0\0" and the TIFF structure.
inline std::string ExifPayload(const std::string& tiff) {
  return std::string("Exif\0\0", 6) + tiff;
}

}  // namespace exifwriter
