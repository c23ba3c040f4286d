// ParseIptcData on an APP13 segment as the container stores it (the two
// length bytes, then the payload), then the lookups and edits by name on the
// entries it made.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ImgData.h"
#include "Iptc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TimgData container(255);
  TIPTCdata iptc(&container);
  iptc.ParseIptcData(std::string_view(reinterpret_cast<const char*>(data), size));
  std::size_t sum = 0;
  for (std::int32_t i = 0; i < iptc.EntryCount; ++i) sum += iptc.GetEntry(i).DisplayText.size();
  sum += iptc.EntryTextOrDefault("Keywords", "").size();
  iptc.StoreEntryText("Keywords", "k");
  iptc.StoreEntryText("City", "c");
  if (iptc.EntryCount > 0) iptc.RemoveEntry(iptc.GetEntry(0).Name);
  return sum == std::size_t(-1);  // keeps the reads from being optimised away
}
