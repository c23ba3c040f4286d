/*
 * Collects the parts of a split XMP document in whatever order they come and joins them on
 * request. Add takes the GUID and full length from the first usable part, checks later ones
 * against them and keeps copies of the bytes; Assembled sorts these by offset and joins them. Once
 * a part contradicts the full length, both refuse until Clear.
 */
#include "XmpExtension.h"

#include <algorithm>

#include "XmpPacket.h"

namespace {

constexpr std::size_t GuidBytes = 32;
// 35 + 32 + 8 = 75 bytes, with the full length at byte 67 and the offset at byte 71.
constexpr std::size_t HeaderBytes = XmpExtensionSignature.size() + GuidBytes + 8;
// A 4 MiB document takes 64 full segments; many more parts are crafted.
constexpr std::size_t MaxParts = 1024;

// Needs at least four bytes; Add checks the payload against HeaderBytes first.
std::uint32_t Be32At(std::string_view b) {
  return std::uint32_t(static_cast<unsigned char>(b[0])) << 24 |
         std::uint32_t(static_cast<unsigned char>(b[1])) << 16 |
         std::uint32_t(static_cast<unsigned char>(b[2])) << 8 |
         std::uint32_t(static_cast<unsigned char>(b[3]));
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

}  // namespace

void TExtendedXmp::Add(std::string_view payload) {
  if (m_spoiled || !IsXmpExtensionPayload(payload) || payload.size() < HeaderBytes) return;
  const std::string_view guid = payload.substr(XmpExtensionSignature.size(), GuidBytes);
  if (!std::all_of(guid.begin(), guid.end(), IsHexDigit)) return;
  const std::uint32_t full = Be32At(payload.substr(HeaderBytes - 8));
  const std::uint32_t offset = Be32At(payload.substr(HeaderBytes - 4));
  const std::string_view part = payload.substr(HeaderBytes);
  if (part.empty()) return;  // brings nothing
  if (m_guid.empty()) {
    if (full == 0 || full > MaxXmpPacketBytes) {
      m_spoiled = true;
      return;
    }
    m_guid.assign(guid);
    m_fullLength = full;
  } else if (guid != m_guid) {
    return;
  }
  // Every part's bytes lie in the document, and no byte twice: the held
  // bytes never exceed its length.
  if (full != m_fullLength || offset > full || part.size() > full - offset ||
      part.size() > full - m_held || m_parts.size() >= MaxParts) {
    m_spoiled = true;
    return;
  }
  m_parts.push_back({offset, std::string(part)});
  // Stays at most m_fullLength, so full - m_held in the check above cannot wrap.
  m_held += part.size();
}

std::string TExtendedXmp::Assembled(std::string_view guid) const {
  // Matching totals do not prove a tiling: of 10 bytes, parts 0-5 and 4-7 also add up to 10, and
  // the loop below rejects them.
  if (m_spoiled || m_guid.empty() || guid != m_guid || m_held != m_fullLength) return {};
  std::vector<const TPart*> order;
  order.reserve(m_parts.size());
  for (const TPart& part : m_parts) order.push_back(&part);
  std::stable_sort(order.begin(), order.end(),
                   [](const TPart* a, const TPart* b) { return a->Offset < b->Offset; });
  std::string document;
  document.reserve(m_fullLength);
  for (const TPart* part : order) {
    // A gap or an overlap: the parts do not make the document.
    if (part->Offset != document.size()) return {};
    document += part->Bytes;
  }
  return document;
}

void TExtendedXmp::Clear() {
  // An empty GUID lets the next part Add accepts start a new document.
  m_guid.clear();
  m_fullLength = 0;
  m_held = 0;
  m_spoiled = false;
  m_parts.clear();
}
