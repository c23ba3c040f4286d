#pragma once

// A long event made in code: a recording of many hours (a low-rate WAV whose
// every sample is known from its frame number, and an MP3 that ffmpeg makes
// from it) and thousands of small JPEGs from several cameras, each camera's
// clock off by its own amount. Used by the large-event benchmark and tests.

#include <QColor>
#include <QImage>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ExifWriter.h"
#include "JpegEncoder.h"

namespace largeevent {

// The recording's wall-clock start: 2024-06-15 09:00:00.
inline constexpr int StartHour = 9;

struct TCamera {
  const char* Make;
  const char* Model;
  const char* Prefix;         // of its file names
  std::int64_t ClockAheadMs;  // its clock against the recording's
  bool SubSeconds;            // writes the milliseconds of each shot
};

inline constexpr TCamera Cameras[] = {
    {"Nikon", "D750", "DSC_", 0, false},
    {"Canon", "EOS R6", "IMG_", 61000, false},
    {"Google", "Pixel 8", "PXL_", -83250, true},
    {"Sony", "ILCE-7M4", "SNY_", 4 * 60000 + 500, true},
};
inline constexpr std::size_t CameraCount = std::size(Cameras);

// The sample at `frame` of the WAV: a quiet tone whose loudness rises and
// falls over a minute, so that the waveform has a shape and every frame
// tells where it lies.
inline std::int16_t SampleAt(std::int64_t frame) {
  const int tone = int(frame % 40) - 20;  // 200 Hz at 8 kHz, a saw
  const int swell = int(frame / 8000 % 60);
  return std::int16_t(tone * (40 + 20 * swell) + int(frame % 7));
}

// A mono 16-bit WAV of `seconds` at `rate` Hz, written in pieces.
inline void WriteWav(const std::string& path, std::int64_t seconds, int rate) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::uint64_t frames = std::uint64_t(seconds) * std::uint64_t(rate);
  const std::uint64_t bytes = frames * 2;
  if (bytes + 36 > 0xFFFFFFFFu) throw std::runtime_error("too long for a WAV");
  const auto le32 = [&](std::uint32_t v) {
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    out.write(b, 4);
  };
  const auto le16 = [&](std::uint16_t v) {
    const char b[2] = {char(v), char(v >> 8)};
    out.write(b, 2);
  };
  out.write("RIFF", 4);
  le32(std::uint32_t(36 + bytes));
  out.write("WAVEfmt ", 8);
  le32(16);
  le16(1);
  le16(1);
  le32(std::uint32_t(rate));
  le32(std::uint32_t(rate * 2));
  le16(2);
  le16(16);
  out.write("data", 4);
  le32(std::uint32_t(bytes));
  std::vector<char> block;
  for (std::uint64_t at = 0; at < frames;) {
    const std::uint64_t n = std::min<std::uint64_t>(frames - at, 1 << 16);
    block.resize(n * 2);
    for (std::uint64_t i = 0; i < n; ++i) {
      const auto s = std::uint16_t(SampleAt(std::int64_t(at + i)));
      block[2 * i] = char(s);
      block[2 * i + 1] = char(s >> 8);
    }
    out.write(block.data(), std::streamsize(block.size()));
    at += n;
  }
  if (!out) throw std::runtime_error("cannot write " + path);
}

// An MP3 of the WAV at a low bitrate, made by ffmpeg's LAME encoder.
inline void WriteMp3(const std::string& wav, const std::string& mp3) {
  const std::string command =
      "ffmpeg -nostdin -loglevel error -y -i '" + wav + "' -c:a libmp3lame -b:a 16k '" + mp3 + "'";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("ffmpeg failed: " + command);
}

struct TShot {
  std::string FileName;
  std::size_t Camera;
  std::int64_t AtMs;  // its moment in the recording
};

// `count` shots spread over `lengthMs`, the cameras taking turns, at moments
// a little apart from a steady step; the first is at least two seconds in.
// A camera without sub-seconds shoots on its clock's whole seconds, so that
// its times in the files are its moments; with steps over 1.4 s the shots
// keep the order of their numbers.
inline std::vector<TShot> PlanShots(int count, std::int64_t lengthMs) {
  std::vector<TShot> shots;
  shots.reserve(std::size_t(count));
  const std::int64_t step = (lengthMs - 4000) / count;
  for (int i = 0; i < count; ++i) {
    const std::size_t camera = std::size_t(i) % CameraCount;
    const std::int64_t jitter = std::int64_t((std::uint32_t(i) * 2654435761u) >> 20) % (step / 4);
    std::int64_t at = 2000 + std::int64_t(i) * step + jitter;
    if (!Cameras[camera].SubSeconds) at -= (at + Cameras[camera].ClockAheadMs) % 1000;
    char name[32];
    std::snprintf(name, sizeof name, "%s%05d.JPG", Cameras[camera].Prefix, i / int(CameraCount));
    shots.push_back({name, camera, at});
  }
  return shots;
}

// The EXIF time text of `ms` after the recording's start on the camera's
// clock (before it when negative, down to nine hours), and its milliseconds.
inline std::string ExifTime(std::int64_t ms, int* millis = nullptr) {
  const std::int64_t clock = ms + std::int64_t(StartHour) * 3600000;
  const std::int64_t s = clock / 1000;
  if (millis) *millis = int(clock % 1000);
  char text[32];
  std::snprintf(text, sizeof text, "2024:06:%02d %02d:%02d:%02d", int(15 + s / 86400),
                int(s / 3600 % 24), int(s / 60 % 60), int(s % 60));
  return text;
}

// The JPEG of a shot: a small picture of the camera's colour with the
// camera's make, model and the shot's time on its clock.
inline QByteArray ShotJpeg(const TShot& shot) {
  using namespace exifwriter;
  const TCamera& camera = Cameras[shot.Camera];
  int millis = 0;
  const std::string when = ExifTime(shot.AtMs + camera.ClockAheadMs, &millis);
  TiffBuilder tiff(/*bigEndian=*/false);
  const int exif = tiff.AddIfd();
  tiff.Ascii(0, kMake, camera.Make)
      .Ascii(0, kModel, camera.Model)
      .Ascii(0, kDateTime, when)
      .Pointer(0, kExifOffset, exif);
  tiff.Ascii(exif, kDateTimeOriginal, when);
  if (camera.SubSeconds) {
    char sub[8];
    std::snprintf(sub, sizeof sub, "%03d", millis);
    tiff.Ascii(exif, kSubSecTimeOriginal, sub);
  }
  QImage image(32, 24, QImage::Format_RGB32);
  image.fill(QColor::fromHsv(int(shot.Camera * 90 % 360), 160, 200));
  return CompressJpeg(image, 70, ExifPayload(tiff.Build()));
}

inline void WritePhotos(const std::string& folder, const std::vector<TShot>& shots) {
  for (const TShot& shot : shots) {
    const QByteArray jpeg = ShotJpeg(shot);
    std::ofstream out(folder + "/" + shot.FileName, std::ios::binary | std::ios::trunc);
    out.write(jpeg.constData(), jpeg.size());
    if (!out) throw std::runtime_error("cannot write " + shot.FileName);
  }
}

}  // namespace largeevent
