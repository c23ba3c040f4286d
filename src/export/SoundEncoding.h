#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <thread>

#include "AacEncoder.h"
#include "OrderedQueue.h"

class AudioDecoder;
struct AVFormatContext;
struct AVPacket;
struct AVStream;

struct TAvPacketFree {
  void operator()(AVPacket* packet) const;
};
using TAvPacket = std::unique_ptr<AVPacket, TAvPacketFree>;

// A sound source's samples encoded as AAC on a thread of its own, beside
// whatever the caller does meanwhile; the packets come out in order for the
// caller to mux interleaved with its other streams. The thread runs ahead
// of the caller by a bounded number of packets.
class TSoundEncoding {
 public:
  // Opens the encoder for `stream` of `output`, before its header is
  // written; `source` is then read on the encoding's thread only, from
  // where it stands to its end. Throws TExportError.
  TSoundEncoding(AudioDecoder& source, AVFormatContext* output, AVStream* stream);
  ~TSoundEncoding();
  TSoundEncoding(const TSoundEncoding&) = delete;
  TSoundEncoding& operator=(const TSoundEncoding&) = delete;

  // Starts the encoding's thread.
  void Start();
  // The next packet, in the stream's time base; nothing after the last.
  // Throws TExportError when the sound cannot be decoded or encoded.
  std::optional<TAvPacket> Next();

 private:
  void Encode();
  void Hand(AVPacket* packet);

  AudioDecoder& m_source;
  TOrderedQueue<TAvPacket> m_packets;
  std::size_t m_handed = 0;  // packets put into the queue, on the thread
  std::unique_ptr<TAacEncoder> m_encoder;
  std::jthread m_thread;
};
