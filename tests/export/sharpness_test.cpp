// The sharpness of the video's pictures: detailed photos larger than the
// frame, exported as the export decodes them, read back with FFmpeg's
// libraries and compared on luma with a Lanczos resize of each photo, and
// with what the ffmpeg command makes of the same photo at the same quality.
#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>
#include <memory>
#include <random>

#include "ExportFixtures.h"
#include "PhotoDecoder.h"
#include "PhotoFixtures.h"
#include "VideoExport.h"

extern "C" {
#include <libswscale/swscale.h>
}

using namespace exporttest;
using exiftest::TempDir;

namespace {

// Draws three synthetic photos, stores them as JPEG and runs the same bytes down two paths:
// through WriteVideo with the export's own decoder, and through the ffmpeg command. Both videos
// are read back as luma planes and cropped to the rectangle FittedRect computes, so that the black
// borders do not flatter the scores. Psnr and Ssim then compare each crop with a Lanczos resize of
// the same JPEG. The rectangle ties it all together: reference size, crop and ffmpeg's scale and
// pad options come from it, so it must agree with where the export places a picture.
constexpr int FrameW = 1920, FrameH = 1080;

// A luma plane.
struct TPlane {
  int Width = 0, Height = 0;
  std::vector<std::uint8_t> Y;
  std::uint8_t At(int x, int y) const { return Y[std::size_t(y) * std::size_t(Width) + x]; }
};

// Fine detail at every scale: noise in blocks of one to three pixels,
// stripes near the frame's own resolution, and hard-edged shapes.
QImage DetailedPicture(int width, int height, unsigned seed) {
  QImage image(width, height, QImage::Format_RGB32);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> value(0, 255);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Tiles of 200 pixels cycle through the block sizes: x = 450, y = 100 gives 1 + (2 + 0) % 3
      // = 3.
      const int block = 1 + (x / 200 + y / 200) % 3;
      // A hash of the block's coordinates, so that all pixels of a block get the same noise. The
      // arithmetic is unsigned because it is meant to wrap.
      std::uint32_t cell = seed * 7919u + unsigned(x / block) * 104729u + unsigned(y / block);
      cell ^= cell >> 16;
      cell *= 0x45d9f3bu;
      cell ^= cell >> 16;
      const int noise = int(cell % 96);
      // The last factor is 0 or 1 and keeps the stripes to the left half. Their step grows from
      // 0.3 to 0.7 radians a pixel down the picture, a period of about 21 pixels at the top and 9
      // at the bottom.
      const double stripes = 60 * std::sin(x * (0.3 + 0.4 * y / height)) * (x < width / 2);
      const int r = std::clamp(int(80 + noise + stripes + (x * 90) / width), 0, 255);
      const int g = std::clamp(int(70 + noise + stripes + (y * 90) / height), 0, 255);
      const int b = std::clamp(int(60 + noise - stripes / 2), 0, 255);
      image.setPixel(x, y, qRgb(r, g, b));
    }
  QPainter painter(&image);
  for (int i = 0; i < 40; ++i) {
    // Shapes may reach past the right or bottom edge; the painter clips them.
    painter.fillRect(value(random) * width / 256, value(random) * height / 256, 5 + value(random),
                     3 + value(random) / 4, QColor(value(random), value(random), value(random)));
  }
  return image;
}

// The picture's place in the frame: fitted, even sizes and places.
QRect FittedRect(QSize picture) {
  const double scale =
      std::min(double(FrameW) / picture.width(), double(FrameH) / picture.height());
  // Halving, rounding and doubling gives the nearest even size, which 4:2:0 chroma needs.
  const int w = std::clamp(int(picture.width() * scale / 2 + 0.5) * 2, 2, FrameW);
  const int h = std::clamp(int(picture.height() * scale / 2 + 0.5) * 2, 2, FrameH);
  // Dividing by 4 and doubling rounds the centred place down to an even one: 1800x2400 is fitted
  // to 810x1080, and (1920 - 810) / 4 * 2 puts it at x = 554, not 555.
  return {(FrameW - w) / 4 * 2, (FrameH - h) / 4 * 2, w, h};
}

// The reference: the whole photo resized with swscale's Lanczos to `size`.
TPlane LanczosLuma(const QImage& photo, QSize size) {
  const QImage rgb = photo.convertToFormat(QImage::Format_RGB888);
  SwsContext* sws =
      sws_getContext(rgb.width(), rgb.height(), AV_PIX_FMT_RGB24, size.width(), size.height(),
                     AV_PIX_FMT_YUV420P, SWS_LANCZOS, nullptr, nullptr, nullptr);
  TPlane plane{size.width(), size.height(),
               std::vector<std::uint8_t>(std::size_t(size.width()) * std::size_t(size.height()))};
  // The chroma is written only because the target format has it, and is dropped. Planes of the
  // luma's size are more than it needs.
  std::vector<std::uint8_t> u(plane.Y.size()), v(plane.Y.size());
  const std::uint8_t* source[1] = {rgb.constBits()};
  // QImage pads its rows to four bytes, so the stride cannot be taken as three times the width.
  const int sourceStride[1] = {int(rgb.bytesPerLine())};
  std::uint8_t* target[3] = {plane.Y.data(), u.data(), v.data()};
  const int targetStride[3] = {size.width(), size.width() / 2, size.width() / 2};
  sws_scale(sws, source, sourceStride, 0, rgb.height(), target, targetStride);
  sws_freeContext(sws);
  return plane;
}

// The luma of each picture of a video.
std::vector<TPlane> VideoLuma(const std::string& path) {
  std::vector<TPlane> planes;
  ForEachVideoFrame(path, [&](const AVFrame* frame, const AVStream*) {
    TPlane plane{frame->width, frame->height, {}};
    // Copied row by row, since a decoded frame's linesize may be larger than its width.
    for (int y = 0; y < frame->height; ++y)
      plane.Y.insert(plane.Y.end(), frame->data[0] + std::ptrdiff_t(y) * frame->linesize[0],
                     frame->data[0] + std::ptrdiff_t(y) * frame->linesize[0] + frame->width);
    planes.push_back(std::move(plane));
  });
  return planes;
}

// The part of a frame at `rect`.
TPlane Crop(const TPlane& frame, QRect rect) {
  TPlane part{rect.width(), rect.height(), {}};
  // QRect's bottom() and right() are the last row and column inside it, hence <=.
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x) part.Y.push_back(frame.At(x, y));
  return part;
}

// Both planes must have the same size. Identical planes would divide by zero and get 99 dB
// instead; a mean squared error of 1 gives about 48.1 dB.
double Psnr(const TPlane& a, const TPlane& b) {
  double squares = 0;
  for (std::size_t i = 0; i < a.Y.size(); ++i) {
    const double d = double(a.Y[i]) - double(b.Y[i]);
    squares += d * d;
  }
  const double mse = squares / double(a.Y.size());
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The mean SSIM over 8x8 windows, four pixels apart.
double Ssim(const TPlane& a, const TPlane& b) {
  // The usual SSIM constants for 8-bit samples. They keep the quotient defined where a window is
  // black or flat.
  constexpr double C1 = (0.01 * 255) * (0.01 * 255), C2 = (0.03 * 255) * (0.03 * 255);
  double sum = 0;
  int windows = 0;
  // Only whole windows count: at a width of 810 the last starts at 800, and the two rightmost
  // columns go unmeasured. A plane needs at least 8x8 pixels, or there is no window to average.
  for (int y0 = 0; y0 + 8 <= a.Height; y0 += 4)
    for (int x0 = 0; x0 + 8 <= a.Width; x0 += 4) {
      double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
      for (int y = y0; y < y0 + 8; ++y)
        for (int x = x0; x < x0 + 8; ++x) {
          const double p = a.At(x, y), q = b.At(x, y);
          sa += p;
          sb += q;
          saa += p * p;
          sbb += q * q;
          sab += p * q;
        }
      const double n = 64, ma = sa / n, mb = sb / n;
      // Variances and covariance from the running sums, as the mean of the products less the
      // product of the means.
      const double va = saa / n - ma * ma, vb = sbb / n - mb * mb, cov = sab / n - ma * mb;
      sum += (2 * ma * mb + C1) * (2 * cov + C2) / ((ma * ma + mb * mb + C1) * (va + vb + C2));
      ++windows;
    }
  return sum / windows;
}

TEST(VideoSharpness, DetailedPhotosKeepTheirDetailAsTheFfmpegCommandDoes) {
  TempDir dir;
  struct TPhoto {
    QSize Size;
    std::string Name;
  };
  // Wider than the frame, upright, and of the frame's own shape.
  const std::vector<TPhoto> cases = {
      {{3000, 2000}, "wide.jpg"}, {{1800, 2400}, "upright.jpg"}, {{3840, 2160}, "frame.jpg"}};
  std::vector<QImage> originals;
  std::vector<QByteArray> files;
  std::vector<TSlide> slides;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    originals.push_back(DetailedPicture(cases[i].Size.width(), cases[i].Size.height(), 11 + i));
    files.push_back(EncodeJpeg(originals.back(), false, 95));
    dir.Write(cases[i].Name, files.back().toStdString());
    // One second each without gaps, 3000 ms in all, matching the sound made below.
    slides.push_back({i, std::int64_t(i) * 1000, std::int64_t(i + 1) * 1000});
  }
  const std::string recording = dir.Write("sound.wav", WavFile(3000));
  const std::string video = (dir.Path / "out.mp4").string();

  // As the export decodes them: at the DCT scale that still fills the frame.
  TPictureSource pictures;
  // Each call makes a decoder of its own. The shared_ptr keeps the lambda copyable, its copies
  // sharing that decoder. `files` is captured by reference and must stay unchanged while the video
  // is written.
  pictures.MakeDecode = [&files]() -> TPictureDecode {
    auto decoder = std::make_shared<TPhotoDecoder>();
    return [&files, decoder](std::size_t slide) {
      return TSlidePicture{decoder->DecodeForFrame(files[slide], 1, QSize(FrameW, FrameH)), {}};
    };
  };
  TProgress progress;
  std::vector<std::string> problems;
  WriteVideo(recording, video, FrameH, slides, {}, pictures, progress, 0, 1, problems);
  EXPECT_TRUE(problems.empty());
  const std::vector<TPlane> frames = VideoLuma(video);
  // One frame per slide, however long it is shown; the loop below indexes frames by slide.
  ASSERT_EQ(frames.size(), cases.size());

  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].Name);
    // What the photo file holds, decoded in full.
    const QImage photo = QImage::fromData(files[i], "JPEG");
    ASSERT_FALSE(photo.isNull());
    // Taken from the decoded JPEG, not from the drawn original, so that the loss of the JPEG
    // itself is not charged to either video.
    const QRect rect = FittedRect(photo.size());
    const TPlane reference = LanczosLuma(photo, rect.size());
    const TPlane ours = Crop(frames[i], rect);

    const std::string theirs = (dir.Path / ("ffmpeg-" + cases[i].Name + ".mp4")).string();
    // Same size, place and CRF as the export's picture, so the same crop fits and the difference
    // left is in decoding, scaling and encoding.
    RunFfmpeg("-i " + (dir.Path / cases[i].Name).string() +
              " -vf scale=" + std::to_string(rect.width()) + ":" + std::to_string(rect.height()) +
              ":flags=lanczos,pad=" + std::to_string(FrameW) + ":" + std::to_string(FrameH) + ":" +
              std::to_string(rect.x()) + ":" + std::to_string(rect.y()) +
              " -pix_fmt yuv420p -c:v libx264 -tune stillimage -crf " +
              std::to_string(VideoStillCrf) + " -frames:v 1 " + theirs);
    const std::vector<TPlane> command = VideoLuma(theirs);
    ASSERT_EQ(command.size(), 1u);
    const double ourPsnr = Psnr(ours, reference);
    const double commandPsnr = Psnr(Crop(command[0], rect), reference);
    const double ssim = Ssim(ours, reference);
    RecordProperty(cases[i].Name + "_psnr", std::to_string(ourPsnr));
    std::printf("%s: PSNR %.2f dB (ffmpeg %.2f dB), SSIM %.4f (ffmpeg %.4f)\n",
                cases[i].Name.c_str(), ourPsnr, commandPsnr, ssim,
                Ssim(Crop(command[0], rect), reference));
    // A fixed floor for structure, and a relative one for PSNR, which varies with the picture: 2
    // dB allows about 1.6 times the command's mean squared error.
    EXPECT_GE(ssim, 0.9);
    EXPECT_GE(ourPsnr, commandPsnr - 2.0);
  }
}

}  // namespace
