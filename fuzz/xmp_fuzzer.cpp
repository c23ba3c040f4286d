// The XMP date read on any bytes: as a packet (a sidecar's or a file's),
// as the value of a date property, and as the APP1 parts of a JPEG's
// extended XMP (a part count in the first byte, then parts of one size).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "XmpExtension.h"
#include "XmpPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const TXmpTime time = ReadXmpTime(bytes);
  // A packet that is not read gives no time, whatever it held.
  if (time.Outcome != TXmpOutcome::Read && !time.Time.DateTime.empty()) __builtin_trap();
  if (!time.Time.DateTime.empty() && time.Time.DateTime.size() != 19) __builtin_trap();
  TCaptureTime value;
  if (ParseXmpDate(bytes.substr(0, 64), value) && value.DateTime.size() != 19) __builtin_trap();
  if (size > 0) {
    const std::size_t count = std::size_t(data[0] % 8) + 1;
    const std::string_view rest = bytes.substr(1);
    const std::size_t each = rest.size() / count + (rest.size() % count != 0);
    TExtendedXmp parts;
    for (std::size_t at = 0; each > 0 && at < rest.size(); at += each)
      parts.Add(rest.substr(at, each));
    // The GUID of the first part, as the main packet would name it.
    const std::string_view guid = rest.substr(std::min<std::size_t>(rest.size(), 35), 32);
    const std::string joined = parts.Assembled(guid);
    if (joined.size() > MaxXmpPacketBytes) __builtin_trap();
    if (!joined.empty() && ReadXmpTime(joined).Time.DateTime.size() % 19 != 0) __builtin_trap();
  }
  return 0;
}
