#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "PacketIndex.h"
#include "PcmSource.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

// A frame's position in whole ms, as the player shows it: the ms it lies in.
inline std::int64_t FramesToMs(std::int64_t frames, int rate) {
  return frames * 1000 / rate;
}
// Rounded up: the first frame at or after ms, whose position reads ms again.
inline std::int64_t MsToFrames(std::int64_t ms, int rate) {
  return (ms * rate + 999) / 1000;
}

// Reads one audio file with FFmpeg as interleaved signed 16-bit PCM at the
// file's own rate, mono or stereo (more channels are mixed down), from any
// exact frame. Frame 0 is the first sample left after the encoder delay is
// trimmed. It streams: at most one decoded packet is held.
class AudioDecoder : public TPcmSource {
 public:
  // How the open measures an MP3: by its frame headers where that is sure to
  // agree with reading every packet, or always by reading every packet.
  enum class Mp3Scan { Headers, Packets };

  // Opens and measures the file; throws MediaError with FFmpeg's text.
  explicit AudioDecoder(const std::string& path, Mp3Scan mp3Scan = Mp3Scan::Headers);
  ~AudioDecoder() override;
  AudioDecoder(const AudioDecoder&) = delete;
  AudioDecoder& operator=(const AudioDecoder&) = delete;

  int sampleRate() const override { return m_rate; }
  int channels() const override { return m_channels; }
  // Exact number of frames a full decode yields.
  std::int64_t lengthFrames() const override { return m_length; }

  // Writes up to maxFrames frames (channels() samples each); returns the
  // number written, 0 at the end.
  std::int64_t read(std::int16_t* out, std::int64_t maxFrames) override;
  // The next read starts at this frame, clamped to 0..lengthFrames(). Exact:
  // what follows equals a full decode from that frame on.
  void seek(std::int64_t frame) override;
  // The frame the next read returns first.
  std::int64_t nextFrame() const override { return m_next; }
  // True once read() has nothing more to give.
  bool atEnd() const override { return m_next >= m_length || m_ended; }
  // The stream timestamp (in the stream's time base) of frame 0: a copy of
  // the stream's packets less this starts where the player starts.
  std::int64_t originTimestamp() const { return m_originTs; }
  // Memory the seek index holds (none for formats that seek by timestamp).
  std::size_t indexBytes() const { return m_index.memoryBytes(); }
  const PacketIndex& packetIndex() const { return m_index; }
  // FFmpeg's short name of the stream's codec ("mp3", "aac", "pcm_s16le").
  std::string codecName() const;
  // Whether the open measured the file by its MP3 frame headers.
  bool measuredByHeaders() const { return m_measuredByHeaders; }

 private:
  enum class Take { Kept, Dropped, Overshot };
  enum class Fill { Ready, Ended, Overshot };

  void openInput();
  void openCodec();
  void closeInput();
  std::int64_t countFramesFromPackets();
  std::int64_t countFramesByDecoding();
  std::int64_t decodedEndFrom(std::int64_t frame);
  void findOrigin();
  void rewind();
  void startMending(bool on);
  std::int64_t mendTime(std::int64_t ts, std::int64_t duration);
  void seekInput(std::int64_t frame);
  bool seekByIndex(std::int64_t frame);
  void seekExactly(std::int64_t frame);
  int readPacket();
  void resetDecoder();
  bool decodeFrame();
  std::int64_t convertFrame(std::vector<std::int16_t>& samples);
  Take takeFrame();
  Fill fillPending();
  void configureResampler();
  std::int64_t frameToTs(std::int64_t frame) const;
  std::int64_t tsToFrame(std::int64_t ts) const;

  std::string m_path;
  AVFormatContext* m_format = nullptr;
  AVCodecContext* m_codec = nullptr;
  SwrContext* m_swr = nullptr;
  AVPacket* m_packet = nullptr;
  AVFrame* m_frame = nullptr;
  int m_stream = -1;
  int m_rate = 0;
  int m_channels = 0;
  int m_swrInRate = 0;
  int m_swrInFormat = -1;
  int m_swrInChannels = 0;
  std::int64_t m_length = 0;
  std::int64_t m_originTs = 0;  // stream timestamp of frame 0
  bool m_draining = false;      // the demuxer is done; the decoder gives what it holds
  bool m_ended = false;         // the decoder is empty too
  bool m_afterSeek = false;     // the next decoded frame is the first after a seek

  // Raw streams and Ogg: packets are found again by byte, and their
  // timestamps counted from the index instead of taken from the demuxer.
  PacketIndex m_index;
  bool m_stampPackets = false;
  // Ogg timed from a damaged granule position: reads from the start shift
  // the demuxer's times back in line, as the open's scan found them.
  bool m_mendOnRead = false;
  bool m_mending = false;
  std::int64_t m_mendShift = 0;  // added to the demuxer's times from here on
  std::int64_t m_mendNext = 0;   // where the next packet starts, mended
  std::int64_t m_mendSlack = 0;
  std::int64_t m_packetTs = 0;  // timestamp of the next packet read while stamping
  Mp3Scan m_mp3Scan = Mp3Scan::Headers;
  bool m_measuredByHeaders = false;
  std::uint32_t m_startTrim = 0;     // encoder delay the first packet asks to trim
  bool m_nextIsFirstPacket = false;  // the next packet stamped is the file's first

  // Decoded samples: frames [m_pendingStart, m_pendingStart + m_pending.size() / channels).
  std::vector<std::int16_t> m_pending;
  std::int64_t m_pendingStart = 0;
  std::int64_t m_next = 0;                   // next frame read() hands out
  std::optional<std::int64_t> m_decodedEnd;  // frame after the last decoded one, when known
};
