#include "Mp3FrameWalk.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace Mp3FrameWalk {

namespace {

// The decoder's own delay, which a LAME header's encoder delay leaves out.
constexpr std::int64_t kDecoderDelay = 529;

struct THeader {
  int version = 0;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
  int rate = 0;
  bool mono = false;
  int samples = 0;  // per frame
  int bytes = 0;    // the whole frame
};

// A Layer III frame header; nullopt for anything else, free format included.
std::optional<THeader> ParseHeader(const unsigned char* p) {
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return std::nullopt;
  THeader h;
  h.version = (p[1] >> 3) & 3;
  const int layer = (p[1] >> 1) & 3;
  const int bitrateIndex = p[2] >> 4;
  const int rateIndex = (p[2] >> 2) & 3;
  if (h.version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
    return std::nullopt;
  static constexpr int kBitratesV1[] = {0,   32,  40,  48,  56,  64,  80, 96,
                                        112, 128, 160, 192, 224, 256, 320};
  static constexpr int kBitratesV2[] = {0,  8,  16, 24,  32,  40,  48, 56,
                                        64, 80, 96, 112, 128, 144, 160};
  static constexpr int kRates[] = {44100, 48000, 32000};
  const bool v1 = h.version == 3;
  const int bitrate = (v1 ? kBitratesV1 : kBitratesV2)[bitrateIndex] * 1000;
  h.rate = kRates[rateIndex] >> (v1 ? 0 : h.version == 2 ? 1 : 2);
  h.mono = (p[3] >> 6) == 3;
  h.samples = v1 ? 1152 : 576;
  const int padding = (p[2] >> 1) & 1;
  h.bytes = (v1 ? 144 : 72) * bitrate / h.rate + padding;
  return h;
}

// Reads the file through a window, so that a frame's header costs no call.
class TReader {
 public:
  explicit TReader(const std::string& path) : m_file(std::fopen(path.c_str(), "rb"), &std::fclose) {
    if (m_file && std::fseek(m_file.get(), 0, SEEK_END) == 0) m_size = std::ftell(m_file.get());
  }
  std::int64_t size() const { return m_size; }
  // `count` bytes at `pos`, or null beyond the end or on a read failure.
  const unsigned char* at(std::int64_t pos, std::int64_t count) {
    if (!m_file || pos < 0 || count > kWindow || pos + count > m_size) return nullptr;
    if (pos < m_start || pos + count > m_start + std::int64_t(m_window.size())) {
      m_window.resize(std::size_t(std::min<std::int64_t>(kWindow, m_size - pos)));
      if (std::fseek(m_file.get(), long(pos), SEEK_SET) != 0 ||
          std::fread(m_window.data(), 1, m_window.size(), m_file.get()) != m_window.size()) {
        m_window.clear();
        return nullptr;
      }
      m_start = pos;
    }
    return m_window.data() + (pos - m_start);
  }

 private:
  static constexpr std::int64_t kWindow = 1 << 20;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> m_file;
  std::int64_t m_size = -1;
  std::vector<unsigned char> m_window;
  std::int64_t m_start = 0;
};

// Where the frames start: after the ID3v2 tag, if there is one.
std::int64_t AfterId3v2(TReader& in) {
  const unsigned char* p = in.at(0, 10);
  if (!p || std::memcmp(p, "ID3", 3) != 0) return 0;
  for (int i = 6; i < 10; ++i)
    if (p[i] & 0x80) return -1;
  const std::int64_t size = (std::int64_t(p[6]) << 21) | (p[7] << 14) | (p[8] << 7) | p[9];
  return 10 + size + ((p[5] & 0x10) ? 10 : 0);
}

// The header frame's say on the length: its frame count (or -1) and the
// LAME header's encoder delay and padding (or -1 without one).
struct TVbrHeader {
  std::int64_t frames = -1;
  int delay = -1;
  int padding = -1;
};

std::optional<TVbrHeader> ParseVbrHeader(TReader& in, std::int64_t pos, const THeader& h) {
  const int sideInfo = h.version == 3 ? (h.mono ? 17 : 32) : (h.mono ? 9 : 17);
  const unsigned char* f = in.at(pos, h.bytes);
  if (!f || h.bytes < 4 + sideInfo + 8) return std::nullopt;
  const unsigned char* x = f + 4 + sideInfo;
  if (std::memcmp(x, "Xing", 4) != 0 && std::memcmp(x, "Info", 4) != 0) return std::nullopt;
  const unsigned flags = (unsigned(x[4]) << 24) | (x[5] << 16) | (x[6] << 8) | x[7];
  TVbrHeader v;
  const unsigned char* next = x + 8;
  const unsigned char* end = f + h.bytes;
  auto take = [&](int n) {
    const unsigned char* at = next;
    next += n;
    return next <= end ? at : nullptr;
  };
  if (flags & 1) {
    const unsigned char* n = take(4);
    if (!n) return std::nullopt;
    v.frames = (std::int64_t(n[0]) << 24) | (n[1] << 16) | (n[2] << 8) | n[3];
  }
  if ((flags & 2) && !take(4)) return std::nullopt;
  if ((flags & 4) && !take(100)) return std::nullopt;
  if ((flags & 8) && !take(4)) return std::nullopt;
  // The LAME header: its version, then delay and padding 21 bytes on.
  if (const unsigned char* lame = take(24)) {
    if (std::memcmp(lame, "LAME", 4) == 0 || std::memcmp(lame, "Lavf", 4) == 0 ||
        std::memcmp(lame, "Lavc", 4) == 0) {
      v.delay = (lame[21] << 4) | (lame[22] >> 4);
      v.padding = ((lame[22] & 0x0F) << 8) | lame[23];
    }
  }
  return v;
}

// What may follow the last frame: ID3v1, APEv2, Lyrics3 tags.
bool IsTrailingTag(TReader& in, std::int64_t pos) {
  const std::int64_t left = in.size() - pos;
  if (left == 0) return true;
  if (const unsigned char* p = in.at(pos, 3); p && left == 128 && std::memcmp(p, "TAG", 3) == 0)
    return true;
  if (const unsigned char* p = in.at(pos, 8); p && std::memcmp(p, "APETAGEX", 8) == 0) return true;
  if (const unsigned char* p = in.at(pos, 11); p && std::memcmp(p, "LYRICSBEGIN", 11) == 0)
    return true;
  return false;
}

}  // namespace

std::optional<TResult> Walk(const std::string& path, std::int64_t firstPos, std::uint32_t startTrim,
                            const std::function<void(std::int64_t pos)>& note) {
  TReader in(path);
  if (in.size() <= 0) return std::nullopt;
  const unsigned char* p = in.at(firstPos, 4);
  if (!p) return std::nullopt;
  const std::optional<THeader> first = ParseHeader(p);
  if (!first) return std::nullopt;

  // Between the tag and the first packet, only a Xing or Info frame.
  TVbrHeader vbr;
  const std::int64_t dataStart = AfterId3v2(in);
  if (dataStart < 0 || dataStart > firstPos) return std::nullopt;
  if (dataStart < firstPos) {
    const unsigned char* q = in.at(dataStart, 4);
    const std::optional<THeader> h = q ? ParseHeader(q) : std::nullopt;
    if (!h || dataStart + h->bytes != firstPos) return std::nullopt;
    const std::optional<TVbrHeader> parsed = ParseVbrHeader(in, dataStart, *h);
    if (!parsed) return std::nullopt;
    vbr = *parsed;
  }
  // The first packet's trim is the LAME delay, or nothing without one.
  if (vbr.delay < 0 ? startTrim != 0 : std::int64_t(startTrim) != vbr.delay + kDecoderDelay)
    return std::nullopt;

  TResult result;
  std::int64_t pos = firstPos;
  while (const unsigned char* h = in.at(pos, 4)) {
    const std::optional<THeader> frame = ParseHeader(h);
    if (!frame) break;
    if (frame->version != first->version || frame->rate != first->rate) return std::nullopt;
    // A frame cut off by the end of the file: the demuxer's handling of it decides.
    if (pos + frame->bytes > in.size()) return std::nullopt;
    note(pos);
    ++result.frames;
    pos += frame->bytes;
  }
  if (!IsTrailingTag(in, pos)) return std::nullopt;

  // The padding is dropped from the last frame when the header's count
  // holds and it fits in that frame.
  if (vbr.padding >= 0) {
    const std::int64_t endTrim = vbr.padding - kDecoderDelay;
    if (vbr.frames != result.frames || endTrim < 0 || endTrim > first->samples) return std::nullopt;
    result.endTrim = endTrim;
  }
  return result;
}

}  // namespace Mp3FrameWalk
