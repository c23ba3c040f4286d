#include "VideoExport.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "AudioDecoder.h"
#include "MediaError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

struct TInputCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct TCodecCloser {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct TFrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct TPacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct TSwrFree {
  void operator()(SwrContext* s) const { swr_free(&s); }
};
struct TFifoFree {
  void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
struct TSwsFree {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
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
using TFrame = std::unique_ptr<AVFrame, TFrameFree>;
using TPacket = std::unique_ptr<AVPacket, TPacketFree>;

void Check(int code, const std::string& what) {
  if (code < 0) throw TExportError(what + ": " + AvError(code) + ".");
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
    throw TExportError("Cannot open the recording " + recording + ": " + AvError(opened) + ".");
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
    if (m_audioEncoder)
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
    // No look-ahead: a frame comes out as it goes in, so its packet is
    // written at its moment beside the sound.
    av_dict_set(&options, "tune", "stillimage,zerolatency", 0);
    // Each photo is rated on its own: the complexity of the ones before
    // (other pictures altogether) must not raise its quantiser.
    av_dict_set(&options, "x264-params", "qcomp=1", 0);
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
    if (opened2 < 0) throw TExportError("Cannot write " + path + ": " + AvError(opened2) + ".");
  }

  // The sound as the player hears it (the decoder's 16-bit samples, from
  // its frame 0), encoded as AAC.
  void OpenSoundEncoder() {
    const int rate = m_decoder->sampleRate();
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, m_decoder->channels());

    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!aac) throw TExportError("This FFmpeg has no AAC encoder.");
    m_audioEncoder.reset(avcodec_alloc_context3(aac));
    AVCodecContext* e = m_audioEncoder.get();
    e->sample_fmt = AV_SAMPLE_FMT_FLTP;
    // AAC's own rates; any other is resampled to 48 kHz.
    e->sample_rate = 48000;
    for (const int* supported = aac->supported_samplerates; supported && *supported; ++supported)
      if (*supported == rate) e->sample_rate = rate;
    av_channel_layout_default(&e->ch_layout, m_decoder->channels());
    e->bit_rate = 96000 * e->ch_layout.nb_channels;
    e->time_base = {1, e->sample_rate};
    if (m_output->oformat->flags & AVFMT_GLOBALHEADER) e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    Check(avcodec_open2(e, aac, nullptr), "Cannot start the AAC encoder");
    Check(avcodec_parameters_from_context(m_audioStream->codecpar, e), "Cannot encode the sound");
    m_audioStream->time_base = e->time_base;

    SwrContext* swr = nullptr;
    Check(swr_alloc_set_opts2(&swr, &e->ch_layout, e->sample_fmt, e->sample_rate, &layout,
                              AV_SAMPLE_FMT_S16, rate, 0, nullptr),
          "Cannot convert the sound");
    m_resampler.reset(swr);
    Check(swr_init(swr), "Cannot convert the sound");
    m_fifo.reset(av_audio_fifo_alloc(e->sample_fmt, e->ch_layout.nb_channels, e->frame_size));
    if (!m_fifo) throw std::bad_alloc();
    m_decoded.reset(av_frame_alloc());
    m_converted.reset(av_frame_alloc());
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
    constexpr std::int64_t kChunk = 4096;
    const int channels = m_decoder->channels();
    const int rate = m_decoder->sampleRate();
    std::vector<std::int16_t> samples(std::size_t(kChunk * channels));
    AVFrame* in = m_decoded.get();
    std::int64_t done = 0;
    while (true) {
      if (m_progress.Cancelled()) throw TExportCancelled();
      const std::int64_t ms = FramesToMs(done, rate);
      ShowSlidesUpTo(ms);
      Progress(ms);
      std::int64_t got = 0;
      try {
        got = m_decoder->read(samples.data(), kChunk);
      } catch (const MediaError& error) {
        throw TExportError(std::string("Cannot decode the sound: ") + error.what() + ".");
      }
      if (got == 0) break;
      av_frame_unref(in);
      in->format = AV_SAMPLE_FMT_S16;
      in->sample_rate = rate;
      av_channel_layout_default(&in->ch_layout, channels);
      in->nb_samples = int(got);
      Check(av_frame_get_buffer(in, 0), "Cannot convert the sound");
      std::copy_n(samples.data(), got * channels, reinterpret_cast<std::int16_t*>(in->data[0]));
      Convert(in);
      done += got;
    }
    FinishSound();
  }

  // Resamples `frame` (null: what the resampler still holds) into the FIFO
  // and encodes every whole encoder frame it then holds.
  void Convert(const AVFrame* frame) {
    AVCodecContext* e = m_audioEncoder.get();
    AVFrame* out = m_converted.get();
    av_frame_unref(out);
    out->format = e->sample_fmt;
    out->sample_rate = e->sample_rate;
    Check(av_channel_layout_copy(&out->ch_layout, &e->ch_layout), "Cannot convert the sound");
    Check(swr_convert_frame(m_resampler.get(), out, frame), "Cannot convert the sound");
    if (out->nb_samples > 0)
      if (av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(out->data), out->nb_samples) <
          out->nb_samples)
        throw std::bad_alloc();
    while (av_audio_fifo_size(m_fifo.get()) >= e->frame_size) EncodeSoundFrame(e->frame_size);
  }

  void EncodeSoundFrame(int samples) {
    AVCodecContext* e = m_audioEncoder.get();
    TFrame frame(av_frame_alloc());
    frame->nb_samples = samples;
    frame->format = e->sample_fmt;
    frame->sample_rate = e->sample_rate;
    Check(av_channel_layout_copy(&frame->ch_layout, &e->ch_layout), "Cannot encode the sound");
    Check(av_frame_get_buffer(frame.get(), 0), "Cannot encode the sound");
    av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(frame->data), samples);
    frame->pts = m_samplesEncoded;
    m_samplesEncoded += samples;
    SendSound(frame.get());
  }

  void SendSound(const AVFrame* frame) {
    Check(avcodec_send_frame(m_audioEncoder.get(), frame), "Cannot encode the sound");
    TPacket packet(av_packet_alloc());
    while (true) {
      const int got = avcodec_receive_packet(m_audioEncoder.get(), packet.get());
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
      Check(got, "Cannot encode the sound");
      av_packet_rescale_ts(packet.get(), m_audioEncoder->time_base, m_audioStream->time_base);
      packet->stream_index = m_audioStream->index;
      Write(packet.get());
    }
  }

  void FinishSound() {
    Convert(nullptr);
    // The encoder takes a short last frame.
    if (const int rest = av_audio_fifo_size(m_fifo.get()); rest > 0) EncodeSoundFrame(rest);
    SendSound(nullptr);
  }

  void ShowSlidesUpTo(std::int64_t ms) {
    while (m_nextSlide < m_slides.size() && m_slides[m_nextSlide].StartMs <= ms) {
      if (m_progress.Cancelled()) throw TExportCancelled();
      ShowSlide(m_nextSlide++);
    }
  }

  void ShowSlide(std::size_t index) {
    const TSlide& slide = m_slides[index];
    std::string problem;
    const QImage* picture = m_pictures(index, problem);
    if (!problem.empty()) m_problems.push_back(problem);
    TFrame frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = m_width;
    frame->height = m_height;
    Check(av_frame_get_buffer(frame.get(), 0), "Cannot make a picture");
    if (picture)
      Draw(*picture, frame.get());
    else if (m_last)
      Check(av_frame_copy(frame.get(), m_last.get()), "Cannot make a picture");
    else
      Blank(frame.get());
    frame->pts = slide.StartMs;
    frame->pict_type = AV_PICTURE_TYPE_I;
    m_frameDurations[slide.StartMs] = slide.EndMs - slide.StartMs;
    m_last.reset(av_frame_clone(frame.get()));
    EncodeVideo(frame.get());
  }

  static void Blank(AVFrame* frame) {
    for (int y = 0; y < frame->height; ++y)
      std::fill_n(frame->data[0] + std::ptrdiff_t(y) * frame->linesize[0], frame->width, 16);
    for (int plane = 1; plane < 3; ++plane)
      for (int y = 0; y < frame->height / 2; ++y)
        std::fill_n(frame->data[plane] + std::ptrdiff_t(y) * frame->linesize[plane],
                    frame->width / 2, 128);
  }

  // The picture fitted into the frame, centred, black around it.
  void Draw(const QImage& image, AVFrame* frame) {
    Blank(frame);
    // The scaler reads RGB bytes; the decoder gives them for the video.
    const QImage picture = image.format() == QImage::Format_RGB888
                               ? image
                               : image.convertToFormat(QImage::Format_RGB888);
    const double scale =
        std::min(double(m_width) / picture.width(), double(m_height) / picture.height());
    // Even sizes and places: the chroma planes have half the lines.
    const int w = std::clamp(int(picture.width() * scale / 2 + 0.5) * 2, 2, m_width);
    const int h = std::clamp(int(picture.height() * scale / 2 + 0.5) * 2, 2, m_height);
    const int x = (m_width - w) / 4 * 2;
    const int y = (m_height - h) / 4 * 2;
    // Lanczos: a filter made for shrinking, which keeps fine detail.
    SwsContext* sws = sws_getCachedContext(m_scaler.release(), picture.width(), picture.height(),
                                           AV_PIX_FMT_RGB24, w, h, AV_PIX_FMT_YUV420P, SWS_LANCZOS,
                                           nullptr, nullptr, nullptr);
    if (!sws) throw TExportError("Cannot scale a picture.");
    m_scaler.reset(sws);
    const std::uint8_t* source[1] = {picture.constBits()};
    const int sourceStride[1] = {int(picture.bytesPerLine())};
    std::uint8_t* target[3] = {
        frame->data[0] + std::ptrdiff_t(y) * frame->linesize[0] + x,
        frame->data[1] + std::ptrdiff_t(y / 2) * frame->linesize[1] + x / 2,
        frame->data[2] + std::ptrdiff_t(y / 2) * frame->linesize[2] + x / 2,
    };
    sws_scale(sws, source, sourceStride, 0, picture.height(), target, frame->linesize);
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
  TCodec m_audioEncoder;
  std::unique_ptr<SwrContext, TSwrFree> m_resampler;
  std::unique_ptr<AVAudioFifo, TFifoFree> m_fifo;
  TFrame m_decoded, m_converted;
  std::int64_t m_samplesEncoded = 0;
  std::unique_ptr<SwsContext, TSwsFree> m_scaler;
  TFrame m_last;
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
