/*
 * Drives a chain of FFmpeg objects: Add copies samples into a frame, the resampler converts them
 * to the encoder's format and rate, a FIFO regroups them into frames of the encoder's size, and
 * the packets go to the sink or the muxer. The constructor opens the encoder first, because the
 * resampler and the FIFO take their settings from it. Finish comes once, after the last Add, and
 * empties the chain in the order the samples pass through it.
 */
#include "AacEncoder.h"

#include <algorithm>
#include <new>
#include <string>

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

// FFmpeg reports errors as negative codes; zero and positive results pass.
void Check(int code, const std::string& what) {
  if (code >= 0) return;
  throw TExportError(what + ": " + FfmpegErrorText(code) + ".");
}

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

}  // namespace

struct TAacEncoder::TState {
  AVFormatContext* Output = nullptr;
  AVStream* Stream = nullptr;
  TPacketSink Sink;
  int Rate = 0;
  int Channels = 0;
  std::unique_ptr<AVCodecContext, TCodecFree> Encoder;
  std::unique_ptr<SwrContext, TSwrFree> Resampler;
  std::unique_ptr<AVAudioFifo, TFifoFree> Fifo;
  TFrame Decoded{av_frame_alloc()};
  TFrame Converted{av_frame_alloc()};
  // Samples per channel handed to the encoder so far, which is the pts of the next frame in units
  // of 1/sample_rate.
  std::int64_t Encoded = 0;

  // Resamples `frame` (null: what the resampler still holds) into the FIFO
  // and encodes every whole encoder frame it then holds.
  void Convert(const AVFrame* frame) {
    AVCodecContext* e = Encoder.get();
    AVFrame* out = Converted.get();
    // The frame is reused: unref drops the last buffer so that swr_convert_frame allocates one of
    // the right size, but it also clears the fields, hence setting them again each time.
    av_frame_unref(out);
    out->format = e->sample_fmt;
    out->sample_rate = e->sample_rate;
    Check(av_channel_layout_copy(&out->ch_layout, &e->ch_layout), "Cannot convert the sound");
    Check(swr_convert_frame(Resampler.get(), out, frame), "Cannot convert the sound");
    // The FIFO grows as needed, so a short write means that it could not get memory.
    if (out->nb_samples > 0 && av_audio_fifo_write(Fifo.get(), reinterpret_cast<void**>(out->data),
                                                   out->nb_samples) < out->nb_samples)
      throw std::bad_alloc();
    while (av_audio_fifo_size(Fifo.get()) >= e->frame_size) EncodeFrame(e->frame_size);
  }

  void EncodeFrame(int samples) {
    AVCodecContext* e = Encoder.get();
    TFrame frame(av_frame_alloc());
    frame->nb_samples = samples;
    frame->format = e->sample_fmt;
    frame->sample_rate = e->sample_rate;
    Check(av_channel_layout_copy(&frame->ch_layout, &e->ch_layout), "Cannot encode the sound");
    Check(av_frame_get_buffer(frame.get(), 0), "Cannot encode the sound");
    // The caller has made sure that the FIFO holds this many samples.
    av_audio_fifo_read(Fifo.get(), reinterpret_cast<void**>(frame->data), samples);
    frame->pts = Encoded;
    Encoded += samples;
    Send(frame.get());
  }

  // A null frame starts draining, after which the encoder takes no more input.
  void Send(const AVFrame* frame) {
    Check(avcodec_send_frame(Encoder.get(), frame), "Cannot encode the sound");
    TPacket packet(av_packet_alloc());
    while (true) {
      const int got = avcodec_receive_packet(Encoder.get(), packet.get());
      // EAGAIN means the encoder wants another frame before it gives more; EOF ends the draining.
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
      Check(got, "Cannot encode the sound");
      // The muxer may change the stream's time base when the header is written, so packets are
      // converted from the encoder's own.
      av_packet_rescale_ts(packet.get(), Encoder->time_base, Stream->time_base);
      packet->stream_index = Stream->index;
      if (Sink)
        Sink(packet.get());
      else
        Check(av_interleaved_write_frame(Output, packet.get()), "Cannot write the sound");
    }
  }
};

TAacEncoder::TAacEncoder(AVFormatContext* output, AVStream* stream, int rate, int channels,
                         TPacketSink sink)
    : m_state(std::make_unique<TState>()) {
  TState& s = *m_state;
  s.Output = output;
  s.Stream = stream;
  s.Sink = std::move(sink);
  s.Rate = rate;
  s.Channels = channels;
  if (!s.Decoded || !s.Converted) throw std::bad_alloc();
  const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (!aac) throw TExportError("This FFmpeg has no AAC encoder.");
  s.Encoder.reset(avcodec_alloc_context3(aac));
  AVCodecContext* e = s.Encoder.get();
  if (!e) throw std::bad_alloc();
  e->sample_fmt = AV_SAMPLE_FMT_FLTP;
  // AAC's own rates; any other is resampled to 48 kHz.
  e->sample_rate = 48000;
  // The list ends with 0. A rate of 44100 found in it is kept; with no list, 48000 stands.
  for (const int* supported = aac->supported_samplerates; supported && *supported; ++supported)
    if (*supported == rate) e->sample_rate = rate;
  av_channel_layout_default(&e->ch_layout, channels);
  // Bits per second for all channels together: stereo gets 192000.
  e->bit_rate = 96000 * e->ch_layout.nb_channels;
  e->time_base = {1, e->sample_rate};
  // Must be set before the encoder opens: its setup data then goes to extradata, which the next
  // calls copy into the stream's parameters.
  if (output->oformat->flags & AVFMT_GLOBALHEADER) e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  Check(avcodec_open2(e, aac, nullptr), "Cannot start the AAC encoder");
  Check(avcodec_parameters_from_context(stream->codecpar, e), "Cannot encode the sound");
  stream->time_base = e->time_base;

  AVChannelLayout in{};
  av_channel_layout_default(&in, channels);
  SwrContext* swr = nullptr;
  Check(swr_alloc_set_opts2(&swr, &e->ch_layout, e->sample_fmt, e->sample_rate, &in,
                            AV_SAMPLE_FMT_S16, rate, 0, nullptr),
        "Cannot convert the sound");
  // Owned before swr_init, so a failure there still frees it.
  s.Resampler.reset(swr);
  Check(swr_init(swr), "Cannot convert the sound");
  // The encoder's frame_size is known only once it is open.
  s.Fifo.reset(av_audio_fifo_alloc(e->sample_fmt, e->ch_layout.nb_channels, e->frame_size));
  if (!s.Fifo) throw std::bad_alloc();
}

TAacEncoder::~TAacEncoder() = default;

// One frame here is one sample for each channel, so the array holds frames * Channels values. They
// are copied, and the array need not outlive the call.
void TAacEncoder::Add(const std::int16_t* samples, std::int64_t frames) {
  TState& s = *m_state;
  AVFrame* in = s.Decoded.get();
  av_frame_unref(in);
  in->format = AV_SAMPLE_FMT_S16;
  in->sample_rate = s.Rate;
  av_channel_layout_default(&in->ch_layout, s.Channels);
  in->nb_samples = int(frames);
  Check(av_frame_get_buffer(in, 0), "Cannot convert the sound");
  std::copy_n(samples, frames * s.Channels, reinterpret_cast<std::int16_t*>(in->data[0]));
  s.Convert(in);
}

void TAacEncoder::Finish() {
  TState& s = *m_state;
  s.Convert(nullptr);
  // The encoder takes a short last frame.
  if (const int rest = av_audio_fifo_size(s.Fifo.get()); rest > 0) s.EncodeFrame(rest);
  s.Send(nullptr);
}
