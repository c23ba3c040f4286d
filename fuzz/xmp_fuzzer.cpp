// The XMP date read on any bytes: as a packet (a sidecar's or a file's),
// and as the value of a date property.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "XmpPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const TXmpTime time = ReadXmpTime(bytes);
  // A packet that is not read gives no time, whatever it held.
  if (time.Outcome != TXmpOutcome::Read && !time.Time.DateTime.empty()) __builtin_trap();
  if (!time.Time.DateTime.empty() && time.Time.DateTime.size() != 19) __builtin_trap();
  TCaptureTime value;
  if (ParseXmpDate(bytes.substr(0, 64), value) && value.DateTime.size() != 19) __builtin_trap();
  return 0;
}
