// The walk of a JPEG stream held in memory.
#include "JpegSegments.h"

TJpegSegments::TJpegSegments(std::string_view jpeg) {
  Bytes.BigEndian = true;
  Bytes.Block = jpeg;
  TCursor cursor{*this};
  Ended = !ReadJpegStart(cursor);
}

bool TJpegSegments::Next(TJpegSegment& segment) {
  if (Ended) return false;
  Ended = true;
  TJpegSegment head;
  TCursor cursor{*this};
  if (!ReadJpegSegmentHead(cursor, TMarkerPrefix::Required, head)) return false;
  if (EndsJpegMetadata(head.Marker) || head.Length < 2) return false;
  // Subtract, never add: the length is checked against the bytes left.
  const std::int64_t left = std::int64_t(Bytes.Block.size()) - (Pos - 1);
  const std::int64_t payload = head.Length - 2;
  if (payload > left) return false;
  head.Offset = Pos - 1;
  head.Payload = Bytes.BytesAt(Pos, payload);
  Pos += payload;
  segment = head;
  Ended = false;
  return true;
}
