#pragma once

#include <cstdint>
#include <functional>
#include <memory>

struct AVFormatContext;
struct AVPacket;
struct AVStream;

// The player's samples (16-bit, interleaved, as the decoder gives them)
// encoded as AAC into one stream of a muxer: resampled to a rate AAC takes,
// gathered into whole encoder frames and written interleaved with whatever
// else the muxer holds. The video's sound and the web page's share it.
class TAacEncoder {
 public:
  // Where the packets go instead of the muxer, timed in the stream's time
  // base; it takes what the packet holds.
  using TPacketSink = std::function<void(AVPacket* packet)>;

  // Opens the encoder for `stream` of `output`, before its header is
  // written. Throws TExportError.
  TAacEncoder(AVFormatContext* output, AVStream* stream, int rate, int channels,
              TPacketSink sink = {});
  ~TAacEncoder();
  TAacEncoder(const TAacEncoder&) = delete;
  TAacEncoder& operator=(const TAacEncoder&) = delete;

  void Add(const std::int16_t* samples, std::int64_t frames);
  // What the resampler, the gathering and the encoder still hold.
  void Finish();

 private:
  struct TState;
  std::unique_ptr<TState> m_state;
};
