#include "AudioDecoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/intreadwrite.h>
#include <libswresample/swresample.h>
}

#include "MediaError.h"
#include "Mp3FrameWalk.h"

namespace {

// An MP3 frame may take its main data from up to 511 bytes of the frames
// before it, and the synthesis filter and overlap carry state across frames;
// eight frames of 1152 samples before the target rebuild all of it.
constexpr std::int64_t kPrerollFrames = 9216;
// Timestamp gaps up to this are lost packets, filled with silence; larger
// jumps are taken as broken timestamps and ignored.
constexpr std::int64_t kMaxGapSeconds = 1;
// A stream that keeps failing this many times in a row is treated as ended.
constexpr int kMaxConsecutiveErrors = 64;
// An MP3 frame's main data starts up to 511 bytes before its header, and at
// low bitrates frame headers and side information lie in between: decoding
// from 2 KiB before the first frame of the preroll gives every frame of the
// preroll its whole bit reservoir.
constexpr std::int64_t kReservoirBytes = 2048;
// How much of the end is decoded at open to find where the sound ends.
constexpr std::int64_t kTailCheckFrames = 4096;

bool IsPcm(AVCodecID id) {
  return id >= AV_CODEC_ID_PCM_S16LE && id < AV_CODEC_ID_ADPCM_IMA_QT;
}

// Demuxers of bare elementary streams have no timestamps of their own: after
// a seek they guess (from a table of contents or the bitrate), or count from 0
// again after a seek by byte. Their packets' durations are exact, so counting
// them gives the length.
bool IsRawStream(const AVInputFormat* format) {
  for (const char* name : {"mp3", "aac", "ac3", "eac3", "dts"})
    if (std::strcmp(format->name, name) == 0) return true;
  return false;
}

// Ogg times a page's packets back from the page's end; the last page ends
// where the encoder trimmed, so after a seek into it the times are wrong.
bool IsOgg(const AVInputFormat* format) {
  return std::strcmp(format->name, "ogg") == 0;
}

bool SeeksByIndex(const AVInputFormat* format) {
  return IsRawStream(format) || IsOgg(format);
}

// Ogg times a page's packets from granule positions, so a damaged one moves
// a page or two of packets away from where the packets before them end. A
// jump larger than this is taken as such damage; smaller ones are the slack
// of Vorbis packet durations as the demuxer gives them (up to half of the
// largest block), where the granule positions stay right.
constexpr std::int64_t kOggSlackFrames = 8192;

// A packet's time as the decoder takes it: the presentation time. (Ogg Opus
// gives the first packet a decoding time from the header's pre-skip and a
// presentation time from the granule position.)
std::int64_t PacketTime(const AVPacket* packet) {
  return packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
}

}  // namespace

AudioDecoder::AudioDecoder(const std::string& path, Mp3Scan mp3Scan)
    : m_path(path), m_mp3Scan(mp3Scan) {
  // Damaged frames are expected and handled; FFmpeg's remarks on them are noise on stderr.
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
  try {
    openInput();
    const AVStream* st = m_format->streams[m_stream];
    const AVCodecID id = st->codecpar->codec_id;
    std::int64_t length = -1;
    // PCM and FLAC state their sample count (data size, STREAMINFO), which
    // the end of the file may break; other containers' durations are
    // estimates (an MP3 without a VBR header is off by a large factor), so
    // the packets are counted.
    if ((IsPcm(id) || id == AV_CODEC_ID_FLAC) && st->duration > 0 &&
        m_format->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE) {
      length = av_rescale_q(st->duration, st->time_base, AVRational{1, m_rate});
      const int align = st->codecpar->block_align;
      const std::int64_t size = avio_size(m_format->pb);
      // A data size beyond the end of the file (a truncated or streamed WAV) is not believed.
      if (IsPcm(id) && align > 0 && size >= 0 && length > size / align) length = -1;
    }
    if (length < 0) length = countFramesFromPackets();
    if (length < 0) length = countFramesByDecoding();

    findOrigin();
    if (!m_ended && !IsRawStream(m_format->iformat)) {
      // A header may promise more than the file holds, and a container's
      // packet durations may differ from what the decoder trims at the end
      // (Ogg): the last frames are decoded to see where the sound ends.
      length = decodedEndFrom(length - kTailCheckFrames);
      findOrigin();
    }
    m_length = length;
  } catch (...) {
    closeInput();
    throw;
  }
}

AudioDecoder::~AudioDecoder() {
  closeInput();
}

void AudioDecoder::openInput() {
  int err = avformat_open_input(&m_format, m_path.c_str(), nullptr, nullptr);
  // A demuxer that cannot make sense of the bytes may say "Invalid
  // argument" (the MP3 probe seeking past the end of a text file); to the
  // user that is data it cannot read. The file system's errors keep their
  // own words.
  if (err == AVERROR(EINVAL)) err = AVERROR_INVALIDDATA;
  if (err < 0) throw MediaError(FfmpegErrorText(err));
  err = avformat_find_stream_info(m_format, nullptr);
  if (err < 0) throw MediaError(FfmpegErrorText(err));
  const AVCodec* codec = nullptr;
  m_stream = av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (m_stream < 0) throw MediaError(FfmpegErrorText(m_stream));
  // Cover art and other streams would only be read to be thrown away.
  for (unsigned i = 0; i < m_format->nb_streams; ++i)
    if (int(i) != m_stream) m_format->streams[i]->discard = AVDISCARD_ALL;

  openCodec();
  if (m_codec->sample_rate <= 0 || m_codec->ch_layout.nb_channels <= 0)
    throw MediaError(FfmpegErrorText(AVERROR_INVALIDDATA));
  if (m_rate == 0) {
    m_rate = m_codec->sample_rate;
    m_channels = std::min(m_codec->ch_layout.nb_channels, 2);
  }
  m_packet = av_packet_alloc();
  m_frame = av_frame_alloc();
  if (!m_packet || !m_frame) throw MediaError(FfmpegErrorText(AVERROR(ENOMEM)));
}

void AudioDecoder::openCodec() {
  avcodec_free_context(&m_codec);
  const AVStream* st = m_format->streams[m_stream];
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  if (!codec) throw MediaError(FfmpegErrorText(AVERROR_DECODER_NOT_FOUND));
  m_codec = avcodec_alloc_context3(codec);
  if (!m_codec) throw MediaError(FfmpegErrorText(AVERROR(ENOMEM)));
  int err = avcodec_parameters_to_context(m_codec, st->codecpar);
  if (err < 0) throw MediaError(FfmpegErrorText(err));
  // Lets the decoder shift timestamps when it trims the encoder delay.
  m_codec->pkt_timebase = st->time_base;
  err = avcodec_open2(m_codec, codec, nullptr);
  if (err < 0) throw MediaError(FfmpegErrorText(err));
}

void AudioDecoder::closeInput() {
  swr_free(&m_swr);
  m_swrInFormat = -1;
  av_frame_free(&m_frame);
  av_packet_free(&m_packet);
  avcodec_free_context(&m_codec);
  avformat_close_input(&m_format);
}

std::int64_t AudioDecoder::countFramesFromPackets() {
  // The packet durations add up to the decoded length, less what the
  // container asks the decoder to trim (encoder delay and padding). Raw
  // streams note their packets' places on the way, for exact seeks.
  const AVStream* st = m_format->streams[m_stream];
  bool indexed = SeeksByIndex(m_format->iformat);
  std::int64_t durationTs = 0;
  std::int64_t trimmed = 0;
  std::int64_t lastPos = -1;
  startMending(IsOgg(m_format->iformat));
  bool mended = false;
  while (av_read_frame(m_format, m_packet) >= 0) {
    if (m_packet->stream_index == m_stream) {
      if (m_packet->duration <= 0) {
        av_packet_unref(m_packet);
        m_index.clear();
        return -1;
      }
      const bool first = durationTs == 0;
      const std::int64_t shift = m_mendShift;
      const std::int64_t ts = mendTime(PacketTime(m_packet), m_packet->duration);
      if (m_mendShift != shift) mended = true;
      // A packet without a place in the file cannot be found again: no index.
      if (m_packet->pos < 0) indexed = false;
      // Ogg packets carry the place of their page: the page's first is noted.
      if (indexed && m_packet->pos != lastPos) m_index.add(m_packet->pos, ts);
      lastPos = m_packet->pos;
      durationTs += m_packet->duration;
      std::size_t size = 0;
      const std::uint8_t* skip = av_packet_get_side_data(m_packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
      if (skip && size >= 8) trimmed += std::int64_t(AV_RL32(skip)) + AV_RL32(skip + 4);
      if (skip && size >= 4 && first) m_startTrim = AV_RL32(skip);
      if (first && !mended && m_packet->pos >= 0 && m_mp3Scan == Mp3Scan::Headers &&
          std::strcmp(m_format->iformat->name, "mp3") == 0) {
        // The rest by the frame headers, every frame one packet of the same
        // duration; where the walk cannot be sure, the packets are read on.
        PacketIndex walked;
        std::int64_t frames = 0;
        const std::int64_t duration = m_packet->duration;
        const std::optional<Mp3FrameWalk::TResult> walk = Mp3FrameWalk::Walk(
            m_path, m_packet->pos, m_startTrim,
            [&](std::int64_t pos) { walked.add(pos, ts + frames++ * duration); });
        // A single frame would carry both trims in the packet already counted.
        if (walk && walk->frames >= 2) {
          av_packet_unref(m_packet);
          m_index = std::move(walked);
          m_index.finish();
          m_mendOnRead = false;
          m_measuredByHeaders = true;
          const std::int64_t total =
              av_rescale_q(walk->frames * duration, st->time_base, AVRational{1, m_rate});
          return std::max<std::int64_t>(0, total - trimmed - walk->endTrim);
        }
      }
    }
    av_packet_unref(m_packet);
  }
  if (indexed)
    m_index.finish();
  else
    m_index.clear();
  // Reads from the start mend the times as the scan did, where it had to.
  m_mendOnRead = mended;
  const std::int64_t total = av_rescale_q(durationTs, st->time_base, AVRational{1, m_rate});
  return std::max<std::int64_t>(0, total - trimmed);
}

std::int64_t AudioDecoder::countFramesByDecoding() {
  // Slow but exact, for streams whose packets carry no duration.
  rewind();
  std::int64_t frames = 0;
  std::vector<std::int16_t> samples;
  while (decodeFrame()) frames += convertFrame(samples);
  return frames;
}

std::int64_t AudioDecoder::decodedEndFrom(std::int64_t frame) {
  m_length = std::numeric_limits<std::int64_t>::max();
  seekExactly(std::max<std::int64_t>(frame, 0));
  while (fillPending() == Fill::Ready)
    m_next = m_pendingStart + std::int64_t(m_pending.size()) / m_channels;
  if (m_decodedEnd) return *m_decodedEnd;
  // Nothing decoded after the seek: the sound ends before it.
  return countFramesByDecoding();
}

void AudioDecoder::findOrigin() {
  // Frame 0 is the first frame the decoder gives from the start.
  rewind();
  m_originTs = 0;
  m_next = 0;
  if (!decodeFrame()) {
    m_ended = true;
    return;
  }
  const std::int64_t ts = m_frame->best_effort_timestamp;
  m_originTs = ts == AV_NOPTS_VALUE ? 0 : ts;
  takeFrame();
}

void AudioDecoder::resetDecoder() {
  avcodec_flush_buffers(m_codec);
  if (m_swr) swr_init(m_swr);
  m_draining = false;
  m_ended = false;
  m_stampPackets = false;
  m_mending = false;
  m_nextIsFirstPacket = false;
  m_pending.clear();
  m_pendingStart = 0;
}

void AudioDecoder::rewind() {
  // From the start the decoder must be as new: a flush leaves some state
  // (AC-3's overlap, AAC's noise generator) that shows in the first frames.
  openCodec();
  if (IsRawStream(m_format->iformat) && !m_index.empty()) {
    // Packets read after a seek by byte enter the demuxer's own index with the
    // timestamps it guessed, so its seek to the start would no longer go there.
    const PacketIndex::Entry first = m_index.first();
    if (av_seek_frame(m_format, m_stream, first.pos, AVSEEK_FLAG_BYTE) >= 0) {
      resetDecoder();
      m_stampPackets = true;
      m_packetTs = first.ts;
      m_nextIsFirstPacket = true;
      m_decodedEnd = 0;
      m_afterSeek = false;
      return;
    }
  }
  const AVStream* st = m_format->streams[m_stream];
  const std::int64_t start = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
  // Mended times are the ones a first read gives: the demuxer times the
  // first pages otherwise after a seek, so the file is opened again.
  if (m_mendOnRead || av_seek_frame(m_format, m_stream, start, AVSEEK_FLAG_BACKWARD) < 0) {
    // A stream that cannot go back to its start is opened again.
    closeInput();
    openInput();
  }
  resetDecoder();
  startMending(m_mendOnRead);
  m_decodedEnd = 0;
  m_afterSeek = false;
}

void AudioDecoder::startMending(bool on) {
  m_mending = on;
  m_mendShift = 0;
  m_mendNext = AV_NOPTS_VALUE;
  m_mendSlack = on ? av_rescale_q(kOggSlackFrames, AVRational{1, m_rate},
                                  m_format->streams[m_stream]->time_base)
                   : std::numeric_limits<std::int64_t>::max();
}

std::int64_t AudioDecoder::mendTime(std::int64_t ts, std::int64_t duration) {
  if (ts != AV_NOPTS_VALUE) {
    // A jump beyond the slack: the times go on from the packets before, as
    // the decoder's samples do.
    if (m_mending && m_mendNext != AV_NOPTS_VALUE &&
        std::abs(ts + m_mendShift - m_mendNext) > m_mendSlack)
      m_mendShift = m_mendNext - ts;
    m_mendNext = ts + m_mendShift;
  } else if (m_mendNext == AV_NOPTS_VALUE) {
    m_mendNext = 0;
  }
  const std::int64_t mended = m_mendNext;
  m_mendNext += duration;
  return mended;
}

bool AudioDecoder::seekByIndex(std::int64_t frame) {
  const std::optional<PacketIndex::Entry> start =
      m_index.startFor(frameToTs(frame), kReservoirBytes);
  if (!start) return false;
  if (m_index.isFirst(*start)) {
    // From the first packet, as a read from the start: with the encoder
    // delay trimmed and a decoder as new.
    rewind();
    return true;
  }
  if (av_seek_frame(m_format, m_stream, start->pos, AVSEEK_FLAG_BYTE) < 0) return false;
  resetDecoder();
  m_decodedEnd.reset();
  m_afterSeek = true;
  m_stampPackets = true;
  m_packetTs = start->ts;
  // The demuxer must find the noted packet where the index says it starts;
  // otherwise the count would be off, and the demuxer's own seek is used.
  if (readPacket() < 0 || m_packet->pos != start->pos) {
    av_packet_unref(m_packet);
    return false;
  }
  avcodec_send_packet(m_codec, m_packet);
  av_packet_unref(m_packet);
  return true;
}

void AudioDecoder::seekInput(std::int64_t frame) {
  if (frame <= 0) {
    rewind();
    return;
  }
  if (!m_index.empty() && seekByIndex(frame)) return;
  if (av_seek_frame(m_format, m_stream, frameToTs(frame), AVSEEK_FLAG_BACKWARD) < 0) {
    rewind();
    return;
  }
  resetDecoder();
  m_decodedEnd.reset();
  m_afterSeek = true;
}

std::string AudioDecoder::codecName() const {
  return avcodec_get_name(m_format->streams[m_stream]->codecpar->codec_id);
}

void AudioDecoder::seek(std::int64_t frame) {
  frame = std::clamp<std::int64_t>(frame, 0, m_length);
  // The decoder already stands there: decoding on is exact.
  if (frame == m_next) return;
  seekExactly(frame);
}

void AudioDecoder::seekExactly(std::int64_t frame) {
  std::int64_t preroll = kPrerollFrames;
  for (;;) {
    seekInput(frame - preroll);
    m_next = frame;
    if (fillPending() != Fill::Overshot) return;
    // The demuxer landed after the target: go further back (to the start at worst,
    // where seekInput no longer checks, so this ends).
    preroll *= 4;
  }
}

int AudioDecoder::readPacket() {
  for (;;) {
    const int err = av_read_frame(m_format, m_packet);
    if (err < 0) return err;
    if (m_packet->stream_index == m_stream) break;
    av_packet_unref(m_packet);
  }
  if (m_mending && PacketTime(m_packet) != AV_NOPTS_VALUE)
    m_packet->pts = m_packet->dts = mendTime(PacketTime(m_packet), m_packet->duration);
  if (m_stampPackets) {
    m_packet->pts = m_packet->dts = m_packetTs;
    m_packetTs += m_packet->duration;
    // After a seek by byte a raw stream's demuxer counts from 0 again and
    // takes the packet for the file's first, asking to trim the encoder delay
    // from it: only the first packet is trimmed, as a read from the start
    // trims it. The trim at the end stays: Ogg knows its end from the last page.
    const std::uint32_t startTrim = m_nextIsFirstPacket ? m_startTrim : 0;
    m_nextIsFirstPacket = false;
    std::size_t size = 0;
    std::uint8_t* skip = av_packet_get_side_data(m_packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
    if (!skip && startTrim > 0) {
      skip = av_packet_new_side_data(m_packet, AV_PKT_DATA_SKIP_SAMPLES, 10);
      if (!skip) {
        av_packet_unref(m_packet);
        return AVERROR(ENOMEM);
      }
      std::memset(skip, 0, 10);
      size = 10;
    }
    if (skip && size >= 4) AV_WL32(skip, startTrim);
  }
  return 0;
}

bool AudioDecoder::decodeFrame() {
  int errors = 0;
  for (;;) {
    int err = avcodec_receive_frame(m_codec, m_frame);
    if (err >= 0) return true;
    if (err == AVERROR_EOF) return false;
    if (err != AVERROR(EAGAIN)) {
      // A damaged frame is skipped; the timestamps of the next keep the place.
      if (++errors > kMaxConsecutiveErrors) return false;
      continue;
    }
    if (m_draining) return false;
    if (readPacket() < 0) {
      // End of file, or a read error, which ends the stream where it happens.
      m_draining = true;
      avcodec_send_packet(m_codec, nullptr);
      continue;
    }
    err = avcodec_send_packet(m_codec, m_packet);
    av_packet_unref(m_packet);
    if (err < 0 && err != AVERROR(EAGAIN) && ++errors > kMaxConsecutiveErrors) return false;
  }
}

void AudioDecoder::configureResampler() {
  const AVFrame* f = m_frame;
  if (m_swr && f->format == m_swrInFormat && f->sample_rate == m_swrInRate &&
      f->ch_layout.nb_channels == m_swrInChannels)
    return;
  AVChannelLayout in{};
  if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
    av_channel_layout_default(&in, f->ch_layout.nb_channels);
  else
    av_channel_layout_copy(&in, &f->ch_layout);
  AVChannelLayout out{};
  av_channel_layout_default(&out, m_channels);
  swr_free(&m_swr);
  int err = swr_alloc_set_opts2(&m_swr, &out, AV_SAMPLE_FMT_S16, m_rate, &in,
                                AVSampleFormat(f->format), f->sample_rate, 0, nullptr);
  av_channel_layout_uninit(&in);
  av_channel_layout_uninit(&out);
  if (err < 0 || swr_init(m_swr) < 0)
    throw MediaError(FfmpegErrorText(err < 0 ? err : AVERROR(EINVAL)));
  m_swrInFormat = f->format;
  m_swrInRate = f->sample_rate;
  m_swrInChannels = f->ch_layout.nb_channels;
}

std::int64_t AudioDecoder::convertFrame(std::vector<std::int16_t>& samples) {
  configureResampler();
  const int capacity = std::max(swr_get_out_samples(m_swr, m_frame->nb_samples), 0);
  samples.resize(std::size_t(capacity) * m_channels);
  std::uint8_t* out = reinterpret_cast<std::uint8_t*>(samples.data());
  const int n =
      swr_convert(m_swr, &out, capacity, const_cast<const std::uint8_t**>(m_frame->extended_data),
                  m_frame->nb_samples);
  av_frame_unref(m_frame);
  samples.resize(std::size_t(std::max(n, 0)) * m_channels);
  return std::max(n, 0);
}

AudioDecoder::Take AudioDecoder::takeFrame() {
  const std::int64_t ts = m_frame->best_effort_timestamp;
  std::vector<std::int16_t> samples;
  if (convertFrame(samples) == 0) return Take::Dropped;

  const bool firstAfterSeek = m_afterSeek;
  m_afterSeek = false;
  std::int64_t start = m_next;
  if (ts != AV_NOPTS_VALUE)
    start = tsToFrame(ts);
  else if (m_decodedEnd)
    start = *m_decodedEnd;
  else if (firstAfterSeek)
    return Take::Overshot;  // no timestamp right after a seek: the place is unknown

  if (start > m_next) {
    if (firstAfterSeek) return Take::Overshot;
    const std::int64_t gap = start - m_next;
    if (gap <= kMaxGapSeconds * m_rate)
      samples.insert(samples.begin(), std::size_t(gap) * m_channels, 0);
    start = m_next;  // a larger jump is a broken timestamp: the frame goes on where we are
  }
  const std::int64_t frames = std::int64_t(samples.size()) / m_channels;
  m_decodedEnd = start + frames;
  if (start + frames <= m_next) return Take::Dropped;
  const std::int64_t skip = m_next - start;
  m_pending.assign(samples.begin() + skip * m_channels, samples.end());
  m_pendingStart = m_next;
  return Take::Kept;
}

AudioDecoder::Fill AudioDecoder::fillPending() {
  while (m_pendingStart + std::int64_t(m_pending.size()) / m_channels <= m_next) {
    if (m_ended || !decodeFrame()) {
      m_ended = true;
      return Fill::Ended;
    }
    if (takeFrame() == Take::Overshot) return Fill::Overshot;
  }
  return Fill::Ready;
}

std::int64_t AudioDecoder::read(std::int16_t* out, std::int64_t maxFrames) {
  std::int64_t written = 0;
  while (written < maxFrames && m_next < m_length) {
    const std::int64_t pendingEnd = m_pendingStart + std::int64_t(m_pending.size()) / m_channels;
    if (m_next >= pendingEnd) {
      if (fillPending() != Fill::Ready) break;
      continue;
    }
    const std::int64_t n = std::min({pendingEnd - m_next, maxFrames - written, m_length - m_next});
    std::memcpy(out + written * m_channels,
                m_pending.data() + (m_next - m_pendingStart) * m_channels,
                std::size_t(n * m_channels) * sizeof(std::int16_t));
    written += n;
    m_next += n;
  }
  return written;
}

std::int64_t AudioDecoder::frameToTs(std::int64_t frame) const {
  return m_originTs +
         av_rescale_q(frame, AVRational{1, m_rate}, m_format->streams[m_stream]->time_base);
}

std::int64_t AudioDecoder::tsToFrame(std::int64_t ts) const {
  return av_rescale_q(ts - m_originTs, m_format->streams[m_stream]->time_base,
                      AVRational{1, m_rate});
}
