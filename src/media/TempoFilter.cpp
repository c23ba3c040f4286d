/*
 * Runs interleaved 16-bit PCM through an FFmpeg filter graph that changes its tempo by a fixed
 * speed and keeps its rate and layout. push() copies a block into the graph, pull() takes out what
 * is ready, and finish() ends the input so that the remainder can come out. The graph's blocks
 * need not match what the caller asks for, so the surplus waits in m_held, read from m_offset on.
 * One AVFrame serves both directions and is emptied before each use.
 */
#include "TempoFilter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include "MediaError.h"

namespace {

void Check(int err, const char* what) {
  if (err >= 0) return;
  throw MediaError(std::string("Speed filter: ") + what + ": " + FfmpegErrorText(err));
}

}  // namespace

TempoFilter::TempoFilter(int sampleRate, int channels, double speed)
    : m_rate(sampleRate), m_channels(channels), m_speed(speed) {
  // The destructor does not run when a constructor throws, so the catch frees both itself. The
  // free calls accept null, whichever allocation failed.
  try {
    m_graph = avfilter_graph_alloc();
    m_frame = av_frame_alloc();
    if (!m_graph || !m_frame) throw MediaError("Speed filter: out of memory");
    // The decoder gives mono or stereo only.
    const char* layout = channels == 1 ? "mono" : "stereo";
    // With a time base of one sample, push() can give timestamps as plain frame counts.
    const std::string sourceArgs = "time_base=1/" + std::to_string(sampleRate) +
                                   ":sample_rate=" + std::to_string(sampleRate) +
                                   ":sample_fmt=s16:channel_layout=" + layout;
    Check(avfilter_graph_create_filter(&m_source, avfilter_get_by_name("abuffer"), "in",
                                       sourceArgs.c_str(), nullptr, m_graph),
          "source");
    AVFilterContext* tempo = nullptr;
    char tempoArgs[32];
    std::snprintf(tempoArgs, sizeof tempoArgs, "tempo=%.6f", speed);
    Check(avfilter_graph_create_filter(&tempo, avfilter_get_by_name("atempo"), "tempo", tempoArgs,
                                       nullptr, m_graph),
          "atempo");
    // The output must stay what the sink was opened with.
    AVFilterContext* format = nullptr;
    const std::string formatArgs = std::string("sample_fmts=s16:sample_rates=") +
                                   std::to_string(sampleRate) + ":channel_layouts=" + layout;
    Check(avfilter_graph_create_filter(&format, avfilter_get_by_name("aformat"), "format",
                                       formatArgs.c_str(), nullptr, m_graph),
          "format");
    Check(avfilter_graph_create_filter(&m_sink, avfilter_get_by_name("abuffersink"), "out", nullptr,
                                       nullptr, m_graph),
          "sink");
    Check(avfilter_link(m_source, 0, tempo, 0), "link");
    Check(avfilter_link(tempo, 0, format, 0), "link");
    Check(avfilter_link(format, 0, m_sink, 0), "link");
    Check(avfilter_graph_config(m_graph, nullptr), "configure");
  } catch (...) {
    av_frame_free(&m_frame);
    avfilter_graph_free(&m_graph);
    throw;
  }
}

TempoFilter::~TempoFilter() {
  av_frame_free(&m_frame);
  avfilter_graph_free(&m_graph);
}

void TempoFilter::push(const std::int16_t* in, std::int64_t frames) {
  // Blocks after finish() are dropped, since the source has already been told that the input is
  // over.
  if (m_finished || frames <= 0) return;
  av_frame_unref(m_frame);
  m_frame->format = AV_SAMPLE_FMT_S16;
  m_frame->sample_rate = m_rate;
  av_channel_layout_default(&m_frame->ch_layout, m_channels);
  m_frame->nb_samples = int(frames);
  m_frame->pts = m_pts;
  // The buffer's size follows from the format, layout and sample count, so these must be set
  // before this call.
  Check(av_frame_get_buffer(m_frame, 0), "buffer");
  std::memcpy(m_frame->data[0], in, std::size_t(frames * m_channels) * sizeof(std::int16_t));
  m_pts += frames;
  // The source takes the frame's buffers and leaves it empty.
  Check(av_buffersrc_add_frame(m_source, m_frame), "input");
}

void TempoFilter::finish() {
  if (m_finished) return;
  m_finished = true;
  // A null frame marks the end of the stream and makes atempo give out what it still buffers.
  Check(av_buffersrc_add_frame(m_source, nullptr), "end of input");
}

// False means either that the graph wants more input or that it has ended. Only the end is
// remembered, so a call after another push() can succeed.
bool TempoFilter::fetch() {
  if (m_drained) return false;
  av_frame_unref(m_frame);
  const int err = av_buffersink_get_frame(m_sink, m_frame);
  if (err == AVERROR(EAGAIN)) return false;
  if (err == AVERROR_EOF) {
    m_drained = true;
    return false;
  }
  Check(err, "output");
  const auto* samples = reinterpret_cast<const std::int16_t*>(m_frame->data[0]);
  // Drops the samples already read, so m_held does not grow with the length of the stream.
  // m_offset counts samples, not frames.
  m_held.erase(m_held.begin(), m_held.begin() + std::ptrdiff_t(m_offset));
  m_offset = 0;
  m_held.insert(m_held.end(), samples, samples + std::ptrdiff_t(m_frame->nb_samples) * m_channels);
  av_frame_unref(m_frame);
  return true;
}

// Fewer than maxFrames means push() more, or the end after finish(). Asked for 1000 frames with
// 300 held and blocks of 512 arriving, it copies 300, 512 and 188, and 324 stay held.
std::int64_t TempoFilter::pull(std::int16_t* out, std::int64_t maxFrames) {
  std::int64_t got = 0;
  while (got < maxFrames) {
    if (m_offset >= m_held.size() && !fetch()) break;
    const std::int64_t ready = std::int64_t(m_held.size() - m_offset) / m_channels;
    const std::int64_t take = std::min(ready, maxFrames - got);
    std::copy_n(m_held.begin() + std::ptrdiff_t(m_offset), take * m_channels,
                out + got * m_channels);
    m_offset += std::size_t(take * m_channels);
    got += take;
  }
  return got;
}

// Counts only frames already fetched; what the filters still buffer is not included.
std::int64_t TempoFilter::heldFrames() const {
  return std::int64_t(m_held.size() - m_offset) / m_channels;
}
