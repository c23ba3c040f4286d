#pragma once

// The boxes of a HEIF file (ISO/IEC 14496-12 and 23008-12) as far as the
// reader needs them: from the file type box to the meta box, its item
// information (iinf) and item locations (iloc), to the bytes of the EXIF
// item. Every read is bounds-checked; the walk follows no item references,
// so a loop of them cannot hold it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Where the walk reads the file: any byte range, by offset.
class THeifSource {
 public:
  virtual ~THeifSource() = default;
  virtual std::uint64_t Size() const = 0;
  // Up to n bytes from offset into dst; fewer at the end or on a failure.
  virtual std::size_t ReadAt(std::uint64_t offset, char* dst, std::size_t n) const = 0;
};

// A file held in memory.
class THeifBytes : public THeifSource {
 public:
  explicit THeifBytes(std::string_view bytes) : m_bytes(bytes) {}
  std::uint64_t Size() const override { return m_bytes.size(); }
  std::size_t ReadAt(std::uint64_t offset, char* dst, std::size_t n) const override;

 private:
  std::string_view m_bytes;
};

// An open file, read with pread (no shared position; the size query moves
// the file's position to its end). The walks read many
// small pieces (box headers, directory entries, heap tables), mostly near
// one another: the file's first bytes, when the caller holds them already,
// and the last few KiB read are kept and served again without a system
// call.
class THeifFile : public THeifSource {
 public:
  explicit THeifFile(int fd, std::string_view head = {});
  std::uint64_t Size() const override { return m_size; }
  std::size_t ReadAt(std::uint64_t offset, char* dst, std::size_t n) const override;

 private:
  static constexpr std::size_t WindowBytes = 1024;
  std::size_t Pread(std::uint64_t offset, char* dst, std::size_t n) const;

  int m_fd;
  std::uint64_t m_size = 0;
  std::string_view m_head;  // the file's first bytes, not owned
  mutable char m_window[WindowBytes];
  mutable std::size_t m_windowLength = 0;
  mutable std::uint64_t m_windowAt = 0;
};

// The first bytes of a HEIF file: a box whose type is "ftyp".
bool LooksLikeHeif(std::string_view start);

struct THeifExif {
  enum TOutcome {
    Found,    // Tiff holds the TIFF part of the EXIF item
    NotHeif,  // no file type box of a HEIF brand first
    NoExif,   // a sound file without an EXIF item
    Damaged,  // Problem says what is wrong
  };
  TOutcome Outcome = NotHeif;
  std::string Problem;
  // The EXIF item after its 4-byte offset field and the bytes that field
  // skips: a TIFF header and what follows it.
  std::string Tiff;
  // A CR3 only: its EXIF directory's TIFF block (CMT2), and Canon's maker
  // note as a TIFF block (CMT3), when it has them.
  std::string ExifTiff;
  std::string MakerNoteTiff;
};

// Limits against files that declare absurd sizes: a meta box, and an EXIF
// item, larger than these are refused unread.
inline constexpr std::uint64_t MaxHeifMetaBytes = std::uint64_t(16) << 20;
inline constexpr std::uint64_t MaxHeifExifBytes = std::uint64_t(16) << 20;

// Walks the boxes of source to its EXIF item. Never throws a read error.
THeifExif FindHeifExif(const THeifSource& source);

// The packet of a HEIF file's XMP item; empty when there is none, when it is
// damaged or over MaxXmpPacketBytes. Never throws a read error.
std::string FindHeifXmp(const THeifSource& source);

// Canon's CR3 (ISO base media boxes of brand "crx "): the TIFF blocks of
// IFD0 (CMT1, as Tiff), of the EXIF directory (CMT2, as ExifTiff) and of the
// maker note (CMT3, as MakerNoteTiff) in
// Canon's uuid box of the movie box. NotHeif for a file of another brand.
// Never throws a read error.
THeifExif FindCanonRawTiff(const THeifSource& source);

// The packet of a CR3's XMP uuid box; empty when there is none, when it is
// cut short or over MaxXmpPacketBytes.
std::string FindCanonXmp(const THeifSource& source);

// One box read from a source: its type, and its payload [Begin, End) as
// file offsets.
struct TSourceBox {
  char Type[4] = {};
  std::uint64_t Begin = 0;
  std::uint64_t End = 0;
  bool Is(std::string_view type) const { return std::string_view(Type, 4) == type; }
};

// The boxes from file offset begin up to end, read from source box header by
// box header; the list stops at a header that is cut or a box that runs
// past end, and after maxBoxes.
std::vector<TSourceBox> SourceBoxes(const THeifSource& source, std::uint64_t begin,
                                    std::uint64_t end, int maxBoxes = 4096);
