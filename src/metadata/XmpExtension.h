#pragma once

// A JPEG's extended XMP (Adobe XMP, "Storage in Files",
// 1.1.3.1): a packet too large for one APP1 segment keeps what does not fit
// as a second XMP document, split over APP1 segments of its own. Each part
// carries the document's GUID (which the main packet names in
// xmpNote:HasExtendedXMP), its full length and the part's offset in it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What stands before a part in its APP1 segment: the namespace and its
// terminating zero byte, then the 32-character GUID, the full length and the
// part's offset (big-endian 32-bit numbers).
inline constexpr std::string_view XmpExtensionSignature("http://ns.adobe.com/xmp/extension/\0", 35);

// Whether an APP1 payload (after the length field) is an extended part.
constexpr bool IsXmpExtensionPayload(std::string_view payload) {
  return payload.substr(0, XmpExtensionSignature.size()) == XmpExtensionSignature;
}

// The parts of one file's extended XMP, gathered as the segments come. Only
// the bytes that parts bring are held: a full length is a claim, checked
// against them, never an allocation.
class TExtendedXmp {
 public:
  // A part: the first one's GUID and full length (at most
  // MaxXmpPacketBytes) are the document's; parts of another GUID (another
  // writer's) are passed over. A part that lies outside the full length,
  // overlaps another or gives another full length spoils the document.
  void Add(std::string_view payload);
  // The whole document when its parts tile its full length exactly, and
  // its GUID is `guid`; "" otherwise.
  std::string Assembled(std::string_view guid) const;
  void Clear();

 private:
  struct TPart {
    std::uint32_t Offset = 0;
    std::string Bytes;
  };
  std::string m_guid;
  std::uint32_t m_fullLength = 0;
  std::size_t m_held = 0;
  bool m_spoiled = false;
  std::vector<TPart> m_parts;
};
