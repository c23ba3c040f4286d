#include "VideoExport.h"

#include <QThread>
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "AudioDecoder.h"
#include "MediaError.h"
#include "SlideFrames.h"
#include "SoundEncoding.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace {

struct TInputCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct TCodecCloser {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct TPacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
// The output: the muxer and, once opened, its file.
struct TOutputCloser {
  void operator()(AVFormatContext* c) const {
    if (c->pb) avio_closep(&c->pb);
    avformat_free_context(c);
  }
};
using TInput = std::unique_ptr<AVFormatContext, TInputCloser>;
using TCodec = std::unique_ptr<AVCodecContext, TCodecCloser>;
using TPacket = std::unique_ptr<AVPacket, TPacketFree>;

void Check(int code, const std::string& what) {
  if (code < 0) throw TExportError(what + ": " + FfmpegErrorText(code) + ".");
}

struct TSound {
  TInput Input;
  int Stream = -1;
};

TSound OpenSound(const std::string& recording) {
  // Failures come back as codes and become the export's own messages; the
  // libraries' chatter on standard error says nothing more to a user.
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
  AVFormatContext* raw = nullptr;
  const int opened = avformat_open_input(&raw, recording.c_str(), nullptr, nullptr);
  if (opened < 0)
    throw TExportError("Cannot open the recording " + recording + ": " + FfmpegErrorText(opened) +
                       ".");
  TSound sound{TInput(raw)};
  if (avformat_find_stream_info(raw, nullptr) < 0)
    throw TExportError("Cannot read the recording " + recording + ".");
  sound.Stream = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (sound.Stream < 0) throw TExportError("The recording " + recording + " has no sound stream.");
  return sound;
}

// The player's decoder: the recording's times, its length and its samples
// are the ones the player plays, not the container's own (which a damaged
// granule position or an encoder delay moves).
std::unique_ptr<AudioDecoder> OpenDecoder(const std::string& recording) {
  try {
    return std::make_unique<AudioDecoder>(recording);
  } catch (const MediaError& error) {
    throw TExportError("Cannot read the recording " + recording + ": " + error.what() + ".");
  }
}

std::int64_t DurationMs(const AudioDecoder& decoder) {
  return FramesToMs(decoder.lengthFrames(), decoder.sampleRate());
}

// The sound codecs an MP4 file carries as they are.
bool Mp4Carries(AVCodecID codec) {
  return codec == AV_CODEC_ID_AAC || codec == AV_CODEC_ID_MP3 || codec == AV_CODEC_ID_ALAC;
}

// The H.264 encoder's threads at most: each holds a frame, and the sound
// waits in the muxer for the frames they hold.
constexpr int VideoEncodeThreads = 8;

// The frame size of `height` lines: 16:9.
int FrameWidth(int height) {
  return height == 720 ? 1280 : 1920;
}

class TVideoWriter {
 public:
  TVideoWriter(const std::string& recording, const std::string& path, int height,
               const std::vector<TSlide>& slides, const std::vector<TChapter>& chapters,
               const TPictureSource& pictures, TProgress& progress, double from, double to,
               std::vector<std::string>& problems)
      : m_sound(OpenSound(recording)),
        m_decoder(OpenDecoder(recording)),
        m_slides(slides),
        m_pictures(pictures),
        m_progress(progress),
        m_from(from),
        m_to(to),
        m_problems(problems),
        m_height(height == 720 ? 720 : 1080),
        m_width(FrameWidth(m_height)) {
    m_durationMs = DurationMs(*m_decoder);
    OpenOutput(path, chapters);
  }

  void Run() {
    Check(avformat_write_header(m_output.get(), nullptr), "Cannot write the video");
    // The pictures decode on every core, the sound encodes on a thread of
    // its own; this thread muxes them as their moments come.
    m_frames.emplace(m_slides.size(), m_pictures, m_width, m_height);
    if (m_soundEncoding)
      EncodeSound();
    else
      CopySound();
    ShowSlidesUpTo(INT64_MAX);
    EncodeVideo(nullptr);
    Check(av_write_trailer(m_output.get()), "Cannot write the video");
    AVIOContext* pb = m_output->pb;
    avio_flush(pb);
    if (pb->error < 0) Check(pb->error, "Cannot write the video");
    Check(avio_closep(&m_output->pb), "Cannot write the video");
  }

 private:
  void OpenOutput(const std::string& path, const std::vector<TChapter>& chapters) {
    AVFormatContext* raw = nullptr;
    Check(avformat_alloc_output_context2(&raw, nullptr, "mp4", path.c_str()),
          "Cannot make the video");
    m_output.reset(raw);

    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264) throw TExportError("This FFmpeg has no H.264 encoder (libx264).");
    m_videoEncoder.reset(avcodec_alloc_context3(h264));
    AVCodecContext* v = m_videoEncoder.get();
    v->width = m_width;
    v->height = m_height;
    v->pix_fmt = AV_PIX_FMT_YUV420P;
    v->time_base = {1, 1000};
    v->sample_aspect_ratio = {1, 1};
    // Every frame is a photo a player may jump to: all key frames.
    v->gop_size = 1;
    v->max_b_frames = 0;
    v->colorspace = AVCOL_SPC_SMPTE170M;
    v->color_range = AVCOL_RANGE_MPEG;
    if (m_output->oformat->flags & AVFMT_GLOBALHEADER) v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", "veryfast", 0);
    av_dict_set(&options, "tune", "stillimage", 0);
    // Each photo is rated on its own: the complexity of the ones before
    // (other pictures altogether) must not raise its quantiser. No
    // look-ahead (all key frames, nothing to plan): a frame waits in the
    // encoder only for the threads ahead of it.
    av_dict_set(&options, "x264-params", "qcomp=1:rc-lookahead=0:sync-lookahead=0:force-cfr=1", 0);
    // A picture per thread, each a whole frame: far faster than slices of
    // one, and the few frames held stay small beside the decode budget.
    v->thread_count = std::clamp(QThread::idealThreadCount(), 1, VideoEncodeThreads);
    v->thread_type = FF_THREAD_FRAME;
    av_dict_set(&options, "crf", std::to_string(VideoStillCrf).c_str(), 0);
    const int opened = avcodec_open2(v, h264, &options);
    av_dict_free(&options);
    Check(opened, "Cannot start the H.264 encoder");
    m_videoStream = avformat_new_stream(raw, nullptr);
    Check(avcodec_parameters_from_context(m_videoStream->codecpar, v), "Cannot make the video");
    m_videoStream->time_base = v->time_base;

    const AVStream* in = m_sound.Input->streams[m_sound.Stream];
    m_audioStream = avformat_new_stream(raw, nullptr);
    if (Mp4Carries(in->codecpar->codec_id)) {
      Check(avcodec_parameters_copy(m_audioStream->codecpar, in->codecpar),
            "Cannot copy the sound");
      m_audioStream->codecpar->codec_tag = 0;
      m_audioStream->time_base = in->time_base;
    } else {
      OpenSoundEncoder();
    }

    // The chapters, in ms.
    if (!chapters.empty()) {
      raw->chapters = static_cast<AVChapter**>(av_calloc(chapters.size(), sizeof(AVChapter*)));
      if (!raw->chapters) throw std::bad_alloc();
      for (std::size_t i = 0; i < chapters.size(); ++i) {
        auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (!chapter) throw std::bad_alloc();
        raw->chapters[raw->nb_chapters++] = chapter;
        chapter->id = std::int64_t(i);
        chapter->time_base = {1, 1000};
        chapter->start = chapters[i].StartMs;
        chapter->end = chapters[i].EndMs;
        av_dict_set(&chapter->metadata, "title", chapters[i].Title.c_str(), 0);
      }
    }
    const int opened2 = avio_open(&raw->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (opened2 < 0)
      throw TExportError("Cannot write " + path + ": " + FfmpegErrorText(opened2) + ".");
  }

  // The sound as the player hears it (the decoder's 16-bit samples, from
  // its frame 0), encoded as AAC.
  void OpenSoundEncoder() {
    m_soundEncoding = std::make_unique<TSoundEncoding>(*m_decoder, m_output.get(), m_audioStream);
  }

  void Progress(std::int64_t ms) {
    if (m_durationMs <= 0) return;
    const double part = std::clamp(double(ms) / double(m_durationMs), 0.0, 1.0);
    m_progress.Report(m_from + (m_to - m_from) * part, "video");
  }

  void Write(AVPacket* packet) {
    Check(av_interleaved_write_frame(m_output.get(), packet), "Cannot write the video");
  }

  // The recording's packets as they are, moved so that the player's frame 0
  // (after the encoder delay it trims) is at video time 0: what comes before
  // it gets negative times, which the MP4 muxer turns into an edit list.
  void CopySound() {
    const AVStream* in = m_sound.Input->streams[m_sound.Stream];
    const std::int64_t origin = m_decoder->originTimestamp();
    const AVRational frames{1, m_decoder->sampleRate()};
    TPacket packet(av_packet_alloc());
    while (true) {
      if (m_progress.Cancelled()) throw TExportCancelled();
      const int read = av_read_frame(m_sound.Input.get(), packet.get());
      if (read == AVERROR_EOF) break;
      Check(read, "Cannot read the recording");
      if (packet->stream_index != m_sound.Stream) {
        av_packet_unref(packet.get());
        continue;
      }
      if (packet->pts != AV_NOPTS_VALUE) packet->pts -= origin;
      if (packet->dts != AV_NOPTS_VALUE) packet->dts -= origin;
      if (packet->pts != AV_NOPTS_VALUE) {
        const std::int64_t frame = av_rescale_q(packet->pts, in->time_base, frames);
        const std::int64_t ms = FramesToMs(std::max<std::int64_t>(frame, 0), frames.den);
        ShowSlidesUpTo(ms);
        Progress(ms);
      }
      av_packet_rescale_ts(packet.get(), in->time_base, m_audioStream->time_base);
      packet->stream_index = m_audioStream->index;
      packet->pos = -1;
      Write(packet.get());
    }
  }

  void EncodeSound() {
    m_soundEncoding->Start();
    while (std::optional<TAvPacket> packet = m_soundEncoding->Next()) {
      if (m_progress.Cancelled()) throw TExportCancelled();
      AVPacket* p = packet->get();
      if (p->pts != AV_NOPTS_VALUE) {
        const std::int64_t ms =
            std::max<std::int64_t>(av_rescale_q(p->pts, m_audioStream->time_base, {1, 1000}), 0);
        ShowSlidesUpTo(ms);
        Progress(ms);
      }
      Write(p);
    }
  }

  void ShowSlidesUpTo(std::int64_t ms) {
    while (m_nextSlide < m_slides.size() && m_slides[m_nextSlide].StartMs <= ms) {
      if (m_progress.Cancelled()) throw TExportCancelled();
      ShowSlide(m_nextSlide++);
    }
  }

  void ShowSlide(std::size_t index) {
    const TSlide& slide = m_slides[index];
    TSlideFrames::TFrame made = m_frames->Next();
    if (!made.Problem.empty()) m_problems.push_back(made.Problem);
    // Without a picture of its own the slide repeats the one before.
    TAvFrame frame = made.Frame ? std::move(made.Frame)
                     : m_last   ? TAvFrame(av_frame_clone(m_last.get()))
                                : BlankFrame(m_width, m_height);
    if (!frame) throw std::bad_alloc();
    frame->pts = slide.StartMs;
    frame->pict_type = AV_PICTURE_TYPE_I;
    m_frameDurations[slide.StartMs] = slide.EndMs - slide.StartMs;
    EncodeVideo(frame.get());
    m_last = std::move(frame);
  }

  void EncodeVideo(const AVFrame* frame) {
    Check(avcodec_send_frame(m_videoEncoder.get(), frame), "Cannot encode the video");
    TPacket packet(av_packet_alloc());
    while (true) {
      const int got = avcodec_receive_packet(m_videoEncoder.get(), packet.get());
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
      Check(got, "Cannot encode the video");
      // Each picture lasts until the next one; the last until the end.
      const auto duration = m_frameDurations.find(packet->pts);
      if (duration != m_frameDurations.end()) {
        packet->duration = duration->second;
        m_frameDurations.erase(duration);
      }
      av_packet_rescale_ts(packet.get(), m_videoEncoder->time_base, m_videoStream->time_base);
      packet->stream_index = m_videoStream->index;
      Write(packet.get());
    }
  }

  TSound m_sound;
  std::unique_ptr<AudioDecoder> m_decoder;
  const std::vector<TSlide>& m_slides;
  const TPictureSource& m_pictures;
  TProgress& m_progress;
  double m_from, m_to;
  std::vector<std::string>& m_problems;
  int m_height, m_width;
  std::int64_t m_durationMs = 0;

  std::unique_ptr<AVFormatContext, TOutputCloser> m_output;
  TCodec m_videoEncoder;
  AVStream* m_videoStream = nullptr;
  AVStream* m_audioStream = nullptr;
  std::unique_ptr<TSoundEncoding> m_soundEncoding;
  std::optional<TSlideFrames> m_frames;
  TAvFrame m_last;
  std::size_t m_nextSlide = 0;
  std::map<std::int64_t, std::int64_t> m_frameDurations;
};

}  // namespace

std::int64_t RecordingDurationMs(const std::string& recording) {
  // The container first: its failures name what is wrong with the file.
  OpenSound(recording);
  return DurationMs(*OpenDecoder(recording));
}

void WriteVideo(const std::string& recording, const std::string& path, int height,
                const std::vector<TSlide>& slides, const std::vector<TChapter>& chapters,
                const TPictureSource& pictures, TProgress& progress, double from, double to,
                std::vector<std::string>& problems) {
  TVideoWriter writer(recording, path, height, slides, chapters, pictures, progress, from, to,
                      problems);
  writer.Run();
}
