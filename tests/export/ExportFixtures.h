#pragma once

// What the export tests build and read back: recordings written in the test,
// the demo photos, and a reading of an exported video through FFmpeg's
// libraries (its streams, frame times, chapters and a pixel of each picture).

#include <sys/wait.h>

#include <QByteArray>
#include <QColor>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "DemoEvent.h"
#include "EventFile.h"
#include "ExifBuilder.h"
#include "Marks.h"
#include "PhotoFacts.h"
#include "PhotoFolder.h"

namespace exporttest {

// A mono 16-bit PCM WAV of `ms` milliseconds: a quiet 440 Hz tone.
inline std::string WavFile(std::int64_t ms, int rate = 22050) {
  const std::uint32_t samples = std::uint32_t(ms * rate / 1000);
  const std::uint32_t data = samples * 2;
  std::string wav;
  auto u32 = [&wav](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) wav += char(v >> (8 * i));
  };
  auto u16 = [&wav](std::uint16_t v) {
    wav += char(v);
    wav += char(v >> 8);
  };
  wav += "RIFF";
  u32(36 + data);
  wav += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(std::uint32_t(rate));
  u32(std::uint32_t(rate) * 2);
  u16(2);
  u16(16);
  wav += "data";
  u32(data);
  for (std::uint32_t i = 0; i < samples; ++i)
    u16(std::uint16_t(std::int16_t(3000 * std::sin(2 * M_PI * 440.0 * i / rate))));
  return wav;
}

// Runs ffmpeg to make a test recording; throws when it fails.
inline void RunFfmpeg(const std::string& arguments) {
  const std::string command = "ffmpeg -nostdin -loglevel error -y " + arguments;
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// The demo photos written into `dir`, with their date-time values.
inline std::vector<tpic> WriteDemo(const exiftest::TempDir& dir) {
  std::vector<tpic> photos;
  for (std::size_t i = 0; i < std::size(DemoPhotos); ++i) {
    const QByteArray bytes = DemoPhotoFile(i);
    const std::string path = dir.Write(DemoPhotos[i].FileName, bytes.toStdString());
    photos.push_back({path, ParseExifDateTime(DemoExifTime(DemoPhotos[i].AtMs))});
  }
  return photos;
}

// The demo event over `recording`, photo three tied to its moment.
inline TEvent DemoEventOver(const std::string& recording, std::vector<tpic> photos) {
  TEvent event;
  event.Recording = QString::fromStdString(recording);
  event.Photos = std::move(photos);
  event.TimeOrigin = event.Photos[2].ShotTime;
  event.TimeShift = DemoPhotos[2].AtMs;
  return event;
}

// What an exported video holds, read back with libavformat and libavcodec;
// its chapters as the export's own chapter record.
struct TVideoReading {
  std::int64_t DurationMs = 0;
  int Width = 0, Height = 0;
  AVCodecID Video = AV_CODEC_ID_NONE, Sound = AV_CODEC_ID_NONE;
  std::vector<std::int64_t> FrameMs;  // presentation times of the pictures
  bool AllKeyFrames = true;
  std::vector<std::array<int, 3>> FrameYuv;  // Y, U, V of each picture at the probe point
  std::vector<TChapter> Chapters;
};

// Reads the video at `path`; the probe point is (x, y) of the frame.
// Decodes every picture of the video of `input` and hands it to
// visit(frame, stream) in order; see(packet) first sees each video packet.
template <typename Visit, typename See>
void DecodeVideoFrames(AVFormatContext* input, int index, Visit visit, See see) {
  const AVStream* stream = input->streams[index];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  AVCodecContext* decoder = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(decoder, stream->codecpar);
  avcodec_open2(decoder, codec, nullptr);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  const auto drain = [&] {
    while (avcodec_receive_frame(decoder, frame) == 0) {
      visit(static_cast<const AVFrame*>(frame), stream);
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(input, packet) >= 0) {
    if (packet->stream_index == index) {
      see(static_cast<const AVPacket*>(packet));
      avcodec_send_packet(decoder, packet);
      drain();
    }
    av_packet_unref(packet);
  }
  avcodec_send_packet(decoder, nullptr);
  drain();
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
}

// The same for the video of the file at `path`, which must have one.
template <typename Visit>
void ForEachVideoFrame(const std::string& path, Visit visit) {
  AVFormatContext* input = nullptr;
  if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0)
    throw std::runtime_error("cannot open " + path);
  avformat_find_stream_info(input, nullptr);
  const int index = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0) {
    avformat_close_input(&input);
    throw std::runtime_error("no video in " + path);
  }
  DecodeVideoFrames(input, index, visit, [](const AVPacket*) {});
  avformat_close_input(&input);
}

inline TVideoReading ReadVideo(const std::string& path, int x, int y) {
  TVideoReading reading;
  AVFormatContext* input = nullptr;
  if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0)
    throw std::runtime_error("cannot open " + path);
  avformat_find_stream_info(input, nullptr);
  reading.DurationMs = av_rescale(input->duration, 1000, AV_TIME_BASE);
  for (unsigned i = 0; i < input->nb_chapters; ++i) {
    const AVChapter* c = input->chapters[i];
    const AVDictionaryEntry* title = av_dict_get(c->metadata, "title", nullptr, 0);
    reading.Chapters.push_back({title ? title->value : "",
                                av_rescale_q(c->start, c->time_base, {1, 1000}),
                                av_rescale_q(c->end, c->time_base, {1, 1000})});
  }
  const int videoIndex = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const int soundIndex = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (soundIndex >= 0) reading.Sound = input->streams[soundIndex]->codecpar->codec_id;
  if (videoIndex >= 0) {
    const AVStream* stream = input->streams[videoIndex];
    reading.Video = stream->codecpar->codec_id;
    reading.Width = stream->codecpar->width;
    reading.Height = stream->codecpar->height;
    DecodeVideoFrames(
        input, videoIndex,
        [&](const AVFrame* frame, const AVStream* from) {
          reading.FrameMs.push_back(av_rescale_q(frame->pts, from->time_base, {1, 1000}));
          reading.FrameYuv.push_back({frame->data[0][y * frame->linesize[0] + x],
                                      frame->data[1][y / 2 * frame->linesize[1] + x / 2],
                                      frame->data[2][y / 2 * frame->linesize[2] + x / 2]});
        },
        [&](const AVPacket* packet) {
          if (!(packet->flags & AV_PKT_FLAG_KEY)) reading.AllKeyFrames = false;
        });
  }
  avformat_close_input(&input);
  return reading;
}

// The demo photo whose colour is nearest to a pixel of the video (BT.601,
// limited range, as the export writes it), and how far it lies.
inline std::size_t NearestDemoPhoto(const std::array<int, 3>& yuv, double* distance = nullptr) {
  std::size_t best = 0;
  double bestDistance = 1e9;
  for (std::size_t i = 0; i < std::size(DemoPhotos); ++i) {
    const double r = qRed(DemoPhotos[i].Colour), g = qGreen(DemoPhotos[i].Colour),
                 b = qBlue(DemoPhotos[i].Colour);
    const double ey = 16 + 0.257 * r + 0.504 * g + 0.098 * b;
    const double eu = 128 - 0.148 * r - 0.291 * g + 0.439 * b;
    const double ev = 128 + 0.439 * r - 0.368 * g - 0.071 * b;
    const double d = std::hypot(yuv[0] - ey, yuv[1] - eu, yuv[2] - ev);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  if (distance) *distance = bestDistance;
  return best;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The lines of a text.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

#ifdef CHRONOLUX_EXPORT_TOOL
// Runs the command-line tool in `dir`; its exit status, and its standard
// error in `errors`. For the tests built with the tool's path.
inline int RunTool(const exiftest::TempDir& dir, const std::string& arguments,
                   std::string& errors) {
  const std::string log = (dir.Path / "tool.log").string();
  const std::string command = "cd '" + dir.Path.string() + "' && " CHRONOLUX_EXPORT_TOOL " " +
                              arguments + " >/dev/null 2>'" + log + "'";
  const int status = std::system(command.c_str());
  errors = ReadFile(log);
  std::filesystem::remove(log);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

}  // namespace exporttest
