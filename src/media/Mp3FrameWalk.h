#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// The MPEG audio frames of an MP3 counted from their headers, without the
// demuxer: what the open's scan of every packet finds, at the cost of reading
// four bytes a frame.
namespace Mp3FrameWalk {

struct TResult {
  std::int64_t frames = 0;   // audio frames from the first on, the header frame not counted
  std::int64_t endTrim = 0;  // samples the last frame asks to drop (encoder padding)
};

// Walks the Layer III frames of `path` from `firstPos`, where the demuxer
// found the first audio packet, telling `note` where each starts. `startTrim`
// is the encoder delay that packet asked to drop, checked against the LAME
// header. Nullopt where the walk could differ from the demuxer's packets
// (free format, a change of rate or layer, a broken or cut frame, a header
// frame it does not know, a LAME header that disagrees): read the packets.
std::optional<TResult> Walk(const std::string& path, std::int64_t firstPos, std::uint32_t startTrim,
                            const std::function<void(std::int64_t pos)>& note);

}  // namespace Mp3FrameWalk
