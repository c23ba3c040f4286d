#include "TimelineReader.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

#include "AudioDecoder.h"
#include "MediaError.h"

namespace {

constexpr std::int64_t kChunk = 4096;

std::string NameOf(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// Same rate, other channel count: mono spread to both, stereo mixed.
void ConvertChannels(const std::int16_t* in, int inChannels, std::int16_t* out, int outChannels,
                     std::int64_t frames) {
  if (inChannels == outChannels) {
    std::memcpy(out, in, std::size_t(frames * inChannels) * sizeof(std::int16_t));
    return;
  }
  for (std::int64_t f = 0; f < frames; ++f) {
    if (inChannels == 1) {
      for (int c = 0; c < outChannels; ++c) out[f * outChannels + c] = in[f];
    } else {
      int sum = 0;
      for (int c = 0; c < inChannels; ++c) sum += in[f * inChannels + c];
      out[f] = std::int16_t(sum / inChannels);
    }
  }
}

std::string Lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Whether an MP3 starts with a Xing, Info or VBRI frame: a file encoded on
// its own, not a piece cut from a longer stream.
bool StartsWithVbrHeader(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string head(8192, '\0');
  in.read(head.data(), std::streamsize(head.size()));
  head.resize(std::size_t(in.gcount()));
  std::size_t at = 0;
  // ID3v2: ten bytes and a size of 7-bit bytes.
  if (head.size() >= 10 && head.compare(0, 3, "ID3") == 0) {
    at = 10;
    for (int i = 6; i < 10; ++i) at += std::size_t(head[std::size_t(i)] & 0x7F) << (7 * (9 - i));
  }
  while (at + 1 < head.size() &&
         !(std::uint8_t(head[at]) == 0xFF && (std::uint8_t(head[at + 1]) & 0xE0) == 0xE0))
    ++at;
  // The tag lies after the side information, at most 36 bytes in.
  const std::string frame = head.substr(std::min(at, head.size()), 64);
  for (const char* tag : {"Xing", "Info", "VBRI"})
    if (frame.find(tag) != std::string::npos) return true;
  return false;
}

// The parts of an MP3 take cut from one encoded stream (only the first has
// the encoder's header) are decoded as that one stream: the bit reservoir and
// the filter's overlap carry across the cuts, as in the unsplit file, where
// decoding each piece alone would lose a frame's worth at every join.
std::string OneStreamOf(const std::vector<std::string>& files) {
  if (files.size() < 2) return {};
  std::string joined = "concat:";
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& file = files[i];
    if (Lower(std::filesystem::path(file).extension().string()) != ".mp3" ||
        file.find('|') != std::string::npos || (i > 0 && StartsWithVbrHeader(file)))
      return {};
    joined += (i ? "|" : "") + file;
  }
  return joined;
}

AVChannelLayout Layout(int channels) {
  AVChannelLayout layout;
  av_channel_layout_default(&layout, channels);
  return layout;
}

}  // namespace

// One file on the timeline, read at the timeline's rate and channels.
class TTimelineReader::TSegment {
 public:
  // `open` is what FFmpeg opens: the file, or the parts of a take as one.
  TSegment(const std::string& file, const std::string& open, std::size_t recording)
      : m_file(file), m_recording(recording) {
    try {
      m_decoder = std::make_unique<AudioDecoder>(open);
    } catch (const MediaError& error) {
      throw MediaError(NameOf(file) + ": " + error.what());
    }
  }
  ~TSegment() { swr_free(&m_swr); }

  // Decoded alone, to learn its rate before the timeline's is chosen.
  int sourceRate() const { return m_decoder->sampleRate(); }
  int sourceChannels() const { return m_decoder->channels(); }
  std::int64_t sourceLength() const { return m_decoder->lengthFrames(); }

  void place(std::int64_t start, int rate, int channels) {
    m_start = start;
    m_rate = rate;
    m_channels = channels;
    m_length = resampled() ? av_rescale_rnd(sourceLength(), rate, sourceRate(), AV_ROUND_DOWN)
                           : sourceLength();
    if (resampled()) {
      // Channels as at the same rate: FFmpeg's mix would lower mono by 3 dB.
      AVChannelLayout in = Layout(sourceChannels());
      AVChannelLayout out = in;
      const int err = swr_alloc_set_opts2(&m_swr, &out, AV_SAMPLE_FMT_S16, rate, &in,
                                          AV_SAMPLE_FMT_S16, sourceRate(), 0, nullptr);
      if (err < 0 || swr_init(m_swr) < 0)
        throw MediaError(NameOf(m_file) + ": cannot be resampled to " + std::to_string(rate) +
                         " Hz");
    }
  }

  const std::string& file() const { return m_file; }
  std::size_t recording() const { return m_recording; }
  std::int64_t start() const { return m_start; }
  std::int64_t end() const { return m_start + m_length; }
  std::int64_t length() const { return m_length; }

  // Frames [local, local + frames) of this file into out; what the decoder
  // cannot give reads as silence.
  void read(std::int64_t local, std::int64_t frames, std::int16_t* out) {
    const std::int64_t got =
        resampled() ? readResampled(local, frames, out) : readDirect(local, frames, out);
    if (got < frames) std::fill(out + got * m_channels, out + frames * m_channels, std::int16_t(0));
  }

 private:
  bool resampled() const { return sourceRate() != m_rate; }

  std::int64_t readDirect(std::int64_t local, std::int64_t frames, std::int16_t* out) {
    if (m_decoder->nextFrame() != local) m_decoder->seek(local);
    const int inChannels = sourceChannels();
    std::int64_t done = 0;
    while (done < frames) {
      std::int64_t got = 0;
      if (inChannels == m_channels) {
        got = m_decoder->read(out + done * m_channels, frames - done);
      } else {
        m_buffer.resize(std::size_t(std::min(frames - done, kChunk) * inChannels));
        got = m_decoder->read(m_buffer.data(), std::min(frames - done, kChunk));
        ConvertChannels(m_buffer.data(), inChannels, out + done * m_channels, m_channels, got);
      }
      if (got == 0) break;
      done += got;
    }
    return done;
  }

  // A seek starts the resampler afresh at the source frame that lies at
  // `local`; reads that follow each other go on through it unbroken.
  std::int64_t readResampled(std::int64_t local, std::int64_t frames, std::int16_t* out) {
    if (local != m_cursor) {
      m_decoder->seek(av_rescale_rnd(local, sourceRate(), m_rate, AV_ROUND_DOWN));
      swr_close(m_swr);
      if (swr_init(m_swr) < 0) throw MediaError(NameOf(m_file) + ": cannot be resampled");
      m_pending.clear();
      m_flushed = false;
      m_cursor = local;
    }
    // Resampled in the file's channels, spread or mixed afterwards.
    const int inChannels = sourceChannels();
    while (std::int64_t(m_pending.size()) < frames * inChannels && !m_flushed) {
      m_buffer.resize(std::size_t(kChunk * inChannels));
      const std::int64_t got = m_decoder->read(m_buffer.data(), kChunk);
      const std::uint8_t* in[1] = {reinterpret_cast<const std::uint8_t*>(m_buffer.data())};
      const int capacity = swr_get_out_samples(m_swr, int(got));
      if (capacity < 0) throw MediaError(NameOf(m_file) + ": cannot be resampled");
      const std::size_t had = m_pending.size();
      m_pending.resize(had + std::size_t(capacity) * std::size_t(inChannels));
      std::uint8_t* target[1] = {reinterpret_cast<std::uint8_t*>(m_pending.data() + had)};
      // No input left: the resampler gives what it holds back.
      const int made = swr_convert(m_swr, target, capacity, got > 0 ? in : nullptr, int(got));
      if (made < 0) throw MediaError(NameOf(m_file) + ": cannot be resampled");
      m_pending.resize(had + std::size_t(made) * std::size_t(inChannels));
      if (got == 0) m_flushed = true;
    }
    const std::int64_t give =
        std::min<std::int64_t>(frames, std::int64_t(m_pending.size()) / inChannels);
    ConvertChannels(m_pending.data(), inChannels, out, m_channels, give);
    m_pending.erase(m_pending.begin(), m_pending.begin() + give * inChannels);
    m_cursor = local + frames;
    return give;
  }

  std::string m_file;
  std::size_t m_recording = 0;
  std::unique_ptr<AudioDecoder> m_decoder;
  int m_rate = 0;
  int m_channels = 0;
  std::int64_t m_start = 0;
  std::int64_t m_length = 0;
  SwrContext* m_swr = nullptr;
  std::vector<std::int16_t> m_buffer;
  std::vector<std::int16_t> m_pending;  // resampled frames from m_cursor on
  std::int64_t m_cursor = -1;
  bool m_flushed = false;
};

TTimelineReader::TTimelineReader(const TRecordingTimeline& timeline, int rate, int channels) {
  std::vector<std::size_t> segmentsOf;  // per recording
  for (std::size_t r = 0; r < timeline.Recordings.size(); ++r) {
    const std::vector<std::string>& files = timeline.Recordings[r].Files;
    const std::string stream = OneStreamOf(files);
    if (!stream.empty()) {
      m_segments.push_back(std::make_unique<TSegment>(files.front(), stream, r));
    } else {
      for (const std::string& file : files)
        m_segments.push_back(std::make_unique<TSegment>(file, file, r));
    }
    segmentsOf.push_back(stream.empty() ? files.size() : 1);
  }
  if (m_segments.empty()) throw MediaError(kNoDeviceOpen);
  m_rate = rate;
  m_channels = channels;
  for (const auto& segment : m_segments) {
    if (rate == 0) m_rate = std::max(m_rate, segment->sourceRate());
    if (channels == 0) m_channels = std::max(m_channels, segment->sourceChannels());
  }
  m_channels = std::clamp(m_channels, 1, 2);
  // A take's parts end to end in frames: no rounding at their joins.
  std::size_t s = 0;
  for (std::size_t r = 0; r < timeline.Recordings.size(); ++r) {
    std::int64_t at = MsToFrames(timeline.Recordings[r].StartMs, m_rate);
    for (std::size_t i = 0; i < segmentsOf[r]; ++i, ++s) {
      m_segments[s]->place(at, m_rate, m_channels);
      at = m_segments[s]->end();
    }
  }
  for (const auto& segment : m_segments) m_length = std::max(m_length, segment->end());
}

TTimelineReader::~TTimelineReader() = default;

TTimelineReader::TSegment* TTimelineReader::segmentAt(std::int64_t frame,
                                                      std::int64_t& until) const {
  TSegment* heard = nullptr;
  for (const auto& segment : m_segments) {
    if (segment->start() > frame || segment->end() <= frame) continue;
    // The later start wins; on a tie the one given later.
    if (!heard || segment->start() >= heard->start()) heard = segment.get();
  }
  until = heard ? heard->end() : m_length;
  for (const auto& segment : m_segments)
    if (segment->start() > frame && segment->length() > 0)
      until = std::min(until, segment->start());
  return heard;
}

std::int64_t TTimelineReader::read(std::int16_t* out, std::int64_t maxFrames) {
  std::int64_t done = 0;
  while (done < maxFrames && m_next < m_length) {
    std::int64_t until = 0;
    TSegment* segment = segmentAt(m_next, until);
    const std::int64_t frames = std::min(maxFrames - done, until - m_next);
    std::int16_t* at = out + done * m_channels;
    if (segment)
      segment->read(m_next - segment->start(), frames, at);
    else
      std::fill(at, at + frames * m_channels, std::int16_t(0));
    done += frames;
    m_next += frames;
  }
  return done;
}

void TTimelineReader::seek(std::int64_t frame) {
  m_next = std::clamp<std::int64_t>(frame, 0, m_length);
}

std::vector<TTimelineReader::TPlace> TTimelineReader::places() const {
  std::vector<TPlace> places;
  for (const auto& segment : m_segments)
    places.push_back({segment->file(), segment->recording(), segment->start(), segment->length()});
  return places;
}

std::int64_t TTimelineReader::nextRecordingStart(std::int64_t frame) const {
  std::int64_t next = m_length;
  std::size_t last = SIZE_MAX;
  for (const auto& segment : m_segments) {
    // A take's later parts are not recordings of their own.
    const bool first = segment->recording() != last;
    last = segment->recording();
    if (first && segment->start() > frame) next = std::min(next, segment->start());
  }
  return next;
}
