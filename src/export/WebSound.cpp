#include "WebSound.h"

#include <QFile>
#include <algorithm>
#include <memory>
#include <vector>

#include "AudioDecoder.h"
#include "ExportJob.h"
#include "MediaError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace {

std::string AvText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

void Check(int code, const std::string& what) {
  if (code < 0) throw TExportError(what + ": " + AvText(code) + ".");
}

struct TInputClose {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct TOutputClose {
  void operator()(AVFormatContext* c) const {
    if (c->pb) avio_closep(&c->pb);
    avformat_free_context(c);
  }
};
struct TCodecFree {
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
using TFrame = std::unique_ptr<AVFrame, TFrameFree>;
using TPacket = std::unique_ptr<AVPacket, TPacketFree>;

std::string LowerExtension(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string extension = path.substr(dot);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return extension;
}

// The recording's sound codec as its container says.
AVCodecID SoundCodec(const std::string& recording) {
  AVFormatContext* raw = nullptr;
  const int opened = avformat_open_input(&raw, recording.c_str(), nullptr, nullptr);
  if (opened < 0)
    throw TExportError("Cannot open the recording " + recording + ": " + AvText(opened) + ".");
  std::unique_ptr<AVFormatContext, TInputClose> input(raw);
  if (avformat_find_stream_info(raw, nullptr) < 0)
    throw TExportError("Cannot read the recording " + recording + ".");
  const int stream = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (stream < 0) throw TExportError("The recording " + recording + " has no sound stream.");
  // A file of more streams than its sound (a video) is not what a page's
  // audio element plays.
  if (raw->nb_streams != 1) return AV_CODEC_ID_NONE;
  return raw->streams[stream]->codecpar->codec_id;
}

// The player's samples encoded as AAC into an M4A file.
class TAacWriter {
 public:
  TAacWriter(const std::string& recording, const std::string& path) {
    try {
      m_decoder = std::make_unique<AudioDecoder>(recording);
    } catch (const MediaError& error) {
      throw TExportError("Cannot read the recording " + recording + ": " + error.what() + ".");
    }
    AVFormatContext* raw = nullptr;
    Check(avformat_alloc_output_context2(&raw, nullptr, "ipod", path.c_str()),
          "Cannot write the sound");
    m_output.reset(raw);
    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!aac) throw TExportError("This FFmpeg has no AAC encoder.");
    m_encoder.reset(avcodec_alloc_context3(aac));
    AVCodecContext* e = m_encoder.get();
    e->sample_fmt = AV_SAMPLE_FMT_FLTP;
    const int rate = m_decoder->sampleRate();
    e->sample_rate = 48000;
    for (const int* supported = aac->supported_samplerates; supported && *supported; ++supported)
      if (*supported == rate) e->sample_rate = rate;
    av_channel_layout_default(&e->ch_layout, m_decoder->channels());
    e->bit_rate = 96000 * e->ch_layout.nb_channels;
    e->time_base = {1, e->sample_rate};
    if (raw->oformat->flags & AVFMT_GLOBALHEADER) e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    Check(avcodec_open2(e, aac, nullptr), "Cannot start the AAC encoder");
    m_stream = avformat_new_stream(raw, nullptr);
    if (!m_stream) throw std::bad_alloc();
    Check(avcodec_parameters_from_context(m_stream->codecpar, e), "Cannot encode the sound");
    m_stream->time_base = e->time_base;

    AVChannelLayout in{};
    av_channel_layout_default(&in, m_decoder->channels());
    SwrContext* swr = nullptr;
    Check(swr_alloc_set_opts2(&swr, &e->ch_layout, e->sample_fmt, e->sample_rate, &in,
                              AV_SAMPLE_FMT_S16, rate, 0, nullptr),
          "Cannot convert the sound");
    m_resampler.reset(swr);
    Check(swr_init(swr), "Cannot convert the sound");
    m_fifo.reset(av_audio_fifo_alloc(e->sample_fmt, e->ch_layout.nb_channels, e->frame_size));
    if (!m_fifo) throw std::bad_alloc();
    Check(avio_open(&raw->pb, path.c_str(), AVIO_FLAG_WRITE), "Cannot write " + path);
  }

  void Run(TProgress& progress, double from, double to) {
    Check(avformat_write_header(m_output.get(), nullptr), "Cannot write the sound");
    constexpr std::int64_t kChunk = 4096;
    const int channels = m_decoder->channels();
    const std::int64_t length = std::max<std::int64_t>(m_decoder->lengthFrames(), 1);
    std::vector<std::int16_t> samples(std::size_t(kChunk * channels));
    TFrame in(av_frame_alloc());
    std::int64_t done = 0;
    while (true) {
      if (progress.Cancelled()) throw TExportCancelled();
      progress.Report(from + (to - from) * std::min(1.0, double(done) / double(length)), "sound");
      std::int64_t got = 0;
      try {
        got = m_decoder->read(samples.data(), kChunk);
      } catch (const MediaError& error) {
        throw TExportError(std::string("Cannot decode the sound: ") + error.what() + ".");
      }
      if (got == 0) break;
      av_frame_unref(in.get());
      in->format = AV_SAMPLE_FMT_S16;
      in->sample_rate = m_decoder->sampleRate();
      av_channel_layout_default(&in->ch_layout, channels);
      in->nb_samples = int(got);
      Check(av_frame_get_buffer(in.get(), 0), "Cannot convert the sound");
      std::copy_n(samples.data(), got * channels, reinterpret_cast<std::int16_t*>(in->data[0]));
      Convert(in.get());
      done += got;
    }
    Convert(nullptr);
    // The encoder takes a short last frame.
    if (const int rest = av_audio_fifo_size(m_fifo.get()); rest > 0) EncodeFrame(rest);
    Send(nullptr);
    Check(av_write_trailer(m_output.get()), "Cannot write the sound");
  }

 private:
  // Resamples `frame` (null: what the resampler still holds) into the FIFO
  // and encodes every whole encoder frame it then holds.
  void Convert(const AVFrame* frame) {
    AVCodecContext* e = m_encoder.get();
    TFrame out(av_frame_alloc());
    out->format = e->sample_fmt;
    out->sample_rate = e->sample_rate;
    Check(av_channel_layout_copy(&out->ch_layout, &e->ch_layout), "Cannot convert the sound");
    Check(swr_convert_frame(m_resampler.get(), out.get(), frame), "Cannot convert the sound");
    if (out->nb_samples > 0 &&
        av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(out->data), out->nb_samples) <
            out->nb_samples)
      throw std::bad_alloc();
    while (av_audio_fifo_size(m_fifo.get()) >= e->frame_size) EncodeFrame(e->frame_size);
  }

  void EncodeFrame(int samples) {
    AVCodecContext* e = m_encoder.get();
    TFrame frame(av_frame_alloc());
    frame->nb_samples = samples;
    frame->format = e->sample_fmt;
    frame->sample_rate = e->sample_rate;
    Check(av_channel_layout_copy(&frame->ch_layout, &e->ch_layout), "Cannot encode the sound");
    Check(av_frame_get_buffer(frame.get(), 0), "Cannot encode the sound");
    av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(frame->data), samples);
    frame->pts = m_encoded;
    m_encoded += samples;
    Send(frame.get());
  }

  void Send(const AVFrame* frame) {
    Check(avcodec_send_frame(m_encoder.get(), frame), "Cannot encode the sound");
    TPacket packet(av_packet_alloc());
    while (true) {
      const int got = avcodec_receive_packet(m_encoder.get(), packet.get());
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
      Check(got, "Cannot encode the sound");
      av_packet_rescale_ts(packet.get(), m_encoder->time_base, m_stream->time_base);
      packet->stream_index = m_stream->index;
      Check(av_interleaved_write_frame(m_output.get(), packet.get()), "Cannot write the sound");
    }
  }

  std::unique_ptr<AudioDecoder> m_decoder;
  std::unique_ptr<AVFormatContext, TOutputClose> m_output;
  std::unique_ptr<AVCodecContext, TCodecFree> m_encoder;
  std::unique_ptr<SwrContext, TSwrFree> m_resampler;
  std::unique_ptr<AVAudioFifo, TFifoFree> m_fifo;
  AVStream* m_stream = nullptr;
  std::int64_t m_encoded = 0;
};

}  // namespace

TWebSound WebSoundOf(const std::string& recording) {
  const AVCodecID codec = SoundCodec(recording);
  const std::string extension = LowerExtension(recording);
  const bool mp4 = extension == ".m4a" || extension == ".mp4";
  const bool ogg = extension == ".ogg" || extension == ".opus" || extension == ".webm";
  const bool plays = (codec == AV_CODEC_ID_MP3 && extension == ".mp3") ||
                     (codec == AV_CODEC_ID_AAC && mp4) || (codec == AV_CODEC_ID_OPUS && ogg);
  if (plays) return {"sound" + extension, true};
  return {"sound.m4a", false};
}

void WriteWebSound(const std::string& recording, const TWebSound& sound, const std::string& path,
                   TProgress& progress, double from, double to) {
  if (progress.Cancelled()) throw TExportCancelled();
  if (sound.Copied) {
    QFile::remove(QFile::decodeName(QByteArray::fromStdString(path)));
    if (!QFile::copy(QFile::decodeName(QByteArray::fromStdString(recording)),
                     QFile::decodeName(QByteArray::fromStdString(path))))
      throw TExportError("Cannot copy the recording " + recording + " to " + path + ".");
    progress.Report(to, "sound");
    return;
  }
  TAacWriter(recording, path).Run(progress, from, to);
}
