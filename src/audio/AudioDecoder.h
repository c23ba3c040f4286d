#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

// Reads one audio file with FFmpeg as interleaved signed 16-bit PCM at the
// file's own rate, mono or stereo (more channels are mixed down), from any
// exact frame. Frame 0 is the first sample left after the encoder delay is
// trimmed. It streams: at most one decoded packet is held.
class AudioDecoder {
 public:
  // Opens and measures the file; throws MediaError with FFmpeg's text.
  explicit AudioDecoder(const std::string& path);
  ~AudioDecoder();
  AudioDecoder(const AudioDecoder&) = delete;
  AudioDecoder& operator=(const AudioDecoder&) = delete;

  int sampleRate() const { return m_rate; }
  int channels() const { return m_channels; }
  // Exact number of frames a full decode yields.
  std::int64_t lengthFrames() const { return m_length; }

  // Writes up to maxFrames frames (channels() samples each); returns the
  // number written, 0 at the end.
  std::int64_t read(std::int16_t* out, std::int64_t maxFrames);
  // The next read starts at this frame, clamped to 0..lengthFrames(). Exact:
  // what follows equals a full decode from that frame on.
  void seek(std::int64_t frame);
  // The frame the next read returns first.
  std::int64_t nextFrame() const { return m_next; }
  // True once read() has nothing more to give.
  bool atEnd() const { return m_next >= m_length || m_ended; }

 private:
  enum class Take { Kept, Dropped, Overshot };
  enum class Fill { Ready, Ended, Overshot };

  void openInput();
  void closeInput();
  std::int64_t countFramesFromPackets();
  std::int64_t countFramesByDecoding();
  void rewind();
  void seekInput(std::int64_t frame);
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

  // Decoded samples: frames [m_pendingStart, m_pendingStart + m_pending.size() / channels).
  std::vector<std::int16_t> m_pending;
  std::int64_t m_pendingStart = 0;
  std::int64_t m_next = 0;                   // next frame read() hands out
  std::optional<std::int64_t> m_decodedEnd;  // frame after the last decoded one, when known
};
