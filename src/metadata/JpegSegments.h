#pragma once

// The segments of a JPEG stream before its image data (ITU T.81, B.1.1.4):
// a marker (0xFF and a code), then a big-endian length that counts its own
// two bytes, then the payload. One walk reads them from a file, forward, and
// from a stream held in memory.

#include <cstdint>
#include <string_view>

#include "ImgData.h"

inline constexpr std::string_view JpegStartBytes("\xFF\xD8", 2);  // SOI

// Whether bytes start as a JPEG stream (with SOI).
constexpr bool StartsAsJpeg(std::string_view bytes) {
  return bytes.substr(0, 2) == JpegStartBytes;
}

// Start of scan and end of image: no segment of metadata follows either.
constexpr bool EndsJpegMetadata(int marker) {
  return marker == 0xDA || marker == 0xD9;
}

struct TJpegSegment {
  int Marker = 0;           // the code after 0xFF
  std::int32_t Length = 0;  // the length field: the payload's bytes and 2
  // Of a stream held in memory: where the payload starts in it (0-based), and
  // the payload, wholly inside the stream.
  std::int64_t Offset = 0;
  std::string_view Payload;
};

// What may stand where a marker is due.
enum class TMarkerPrefix {
  // 0xFF, then any number of fill bytes (0xFF) before the code.
  Required,
  // As Required, but a byte other than 0xFF is the code itself: the reader's
  // scan is lenient with writers that drop the 0xFF.
  Optional,
};

// Reads SOI from bytes (anything with `int ReadByte()` that gives -1 at
// its end); false when the stream does not start with it.
template <class TBytes>
bool ReadJpegStart(TBytes& bytes) {
  return bytes.ReadByte() == 0xFF && bytes.ReadByte() == 0xD8;
}

// Reads the marker and the length field of the next segment from bytes and
// leaves them before its payload. False at the end of the bytes or, with
// TMarkerPrefix::Required, at a byte where no marker stands. The length is
// as read: the caller checks it against what it holds.
template <class TBytes>
bool ReadJpegSegmentHead(TBytes& bytes, TMarkerPrefix prefix, TJpegSegment& head) {
  int c = bytes.ReadByte();
  if (c != 0xFF && prefix == TMarkerPrefix::Required) return false;
  while (c == 0xFF) c = bytes.ReadByte();
  if (c < 0) return false;
  const int hi = bytes.ReadByte();
  const int lo = hi < 0 ? -1 : bytes.ReadByte();
  if (lo < 0) return false;
  head.Marker = c;
  head.Length = hi << 8 | lo;
  head.Offset = 0;
  head.Payload = {};
  return true;
}

// The segments of a JPEG stream held in memory, read through the byte-order
// reader. Ends at SOS or EOI, at the end of the stream, at a byte where a
// marker should stand, and at a length below 2 or beyond the stream: the
// segments before stand.
class TJpegSegments {
 public:
  // Nothing to walk when jpeg does not start with SOI.
  explicit TJpegSegments(std::string_view jpeg);

  // The next segment; false once the walk has ended.
  bool Next(TJpegSegment& segment);

 private:
  // The stream's bytes from Pos on, one at a time; -1 past its end.
  struct TCursor {
    TJpegSegments& Walk;
    int ReadByte() {
      return Walk.Pos <= std::int64_t(Walk.Bytes.Block.size()) ? Walk.Bytes.ReadByteAt(Walk.Pos++)
                                                               : -1;
    }
  };
  tEndInd Bytes;
  std::int64_t Pos = 1;  // of the next byte, 1-based
  bool Ended = false;
};
