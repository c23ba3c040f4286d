#include "DemoEvent.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "ExifWriter.h"
#include "JpegEncoder.h"

namespace {

constexpr int Width = 640;
constexpr int Height = 480;

QImage DemoPicture(const TDemoPhoto& photo, int number) {
  QImage image(Width, Height, QImage::Format_RGB32);
  image.fill(photo.Colour);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // A lighter band in the middle carries the lettering; the corners keep
  // the photo's own colour, which tells the photos apart at a glance.
  const QRect band(40, 120, Width - 80, Height - 240);
  painter.fillRect(band, QColor(photo.Colour).lighter(170));
  painter.setPen(Qt::black);
  QFont big;
  big.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
  big.setBold(true);
  big.setPixelSize(72);
  painter.setFont(big);
  painter.drawText(band.adjusted(0, 10, 0, -band.height() / 2), Qt::AlignHCenter | Qt::AlignBottom,
                   QStringLiteral("PHOTO %1").arg(number));
  QFont small = big;
  small.setBold(false);
  small.setPixelSize(30);
  painter.setFont(small);
  const QString time = QString::fromStdString(DemoExifTime(photo.AtMs)).mid(11);
  painter.drawText(
      band.adjusted(0, band.height() / 2 + 10, 0, -10), Qt::AlignHCenter | Qt::AlignTop,
      QStringLiteral("%1   (%2 s into the recording)").arg(time).arg(photo.AtMs / 1000));
  painter.end();
  return image;
}

// IFD0 with camera and date/time, and an EXIF directory with the original
// date/time and the picture's size (EXIF 2.3, sections 4.6.4 and 4.6.5).
std::string DemoExif(const TDemoPhoto& photo) {
  using namespace exifwriter;
  TiffBuilder tiff(/*bigEndian=*/false);
  const int exif = tiff.AddIfd();
  const std::string when = DemoExifTime(photo.AtMs);
  tiff.Ascii(0, kMake, "Chronolux")
      .Ascii(0, kModel, "Demo event")
      .Short(0, kOrientation, {1})
      .Ascii(0, kDateTime, when)
      .Pointer(0, kExifOffset, exif);
  tiff.Undefined(exif, kExifVersion, "0230")
      .Ascii(exif, kDateTimeOriginal, when)
      .Ascii(exif, kDateTimeDigitized, when)
      .Short(exif, kExifImageWidth, {Width})
      .Short(exif, kExifImageLength, {Height});
  return ExifPayload(tiff.Build());
}

// Fractions of a second after each photo's time at which its shutter is
// heard: spread so that the photos' seconds overlap in a narrow band.
constexpr int ShutterFractionMs[] = {50, 940, 430, 100, 390, 710};
static_assert(std::size(ShutterFractionMs) == std::size(DemoPhotos));

constexpr int DemoRate = 16000;

}  // namespace

int DemoShutterMs(std::size_t index) {
  return DemoPhotos[index].AtMs + ShutterFractionMs[index];
}

QByteArray DemoShutterWav() {
  const qint64 frames = qint64(DemoLengthMs) * DemoRate / 1000;
  std::vector<float> samples(std::size_t(frames), 0.0f);
  // A click: 15 ms of white noise fading out, from a fixed seed.
  std::uint32_t seed = 12345;
  for (std::size_t i = 0; i < std::size(DemoPhotos); ++i) {
    const qint64 first = qint64(DemoShutterMs(i)) * DemoRate / 1000;
    const int length = 15 * DemoRate / 1000;
    for (int n = 0; n < length && first + n < frames; ++n) {
      seed = seed * 1664525u + 1013904223u;
      const float noise = float(seed >> 8) / float(1u << 24) * 2 - 1;
      samples[std::size_t(first + n)] += 0.6f * noise * float(1 - double(n) / length);
    }
  }
  QByteArray bytes;
  auto put = [&](std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) bytes.append(char((v >> (8 * i)) & 0xFF));
  };
  const auto data = std::uint32_t(frames * 2);
  bytes.append("RIFF");
  put(36 + data, 4);
  bytes.append("WAVEfmt ");
  put(16, 4);
  put(1, 2);  // PCM
  put(1, 2);  // mono
  put(DemoRate, 4);
  put(DemoRate * 2, 4);
  put(2, 2);
  put(16, 2);
  bytes.append("data");
  put(data, 4);
  for (float sample : samples) put(std::uint16_t(std::int16_t(std::lround(sample * 32767))), 2);
  return bytes;
}

std::vector<TDemoCue> DemoCues() {
  std::vector<TDemoCue> cues{{200, "Chronolux demo."}};
  for (const TDemoPhoto& photo : DemoPhotos) cues.push_back({photo.AtMs, photo.Cue});
  return cues;
}

std::string DemoExifTime(int atMs) {
  const QDateTime start(QDate(2024, 6, 15), QTime(14, 30, 0), Qt::UTC);
  return start.addMSecs(atMs).toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toStdString();
}

QByteArray DemoPhotoFile(std::size_t index) {
  const TDemoPhoto& photo = DemoPhotos[index];
  return CompressJpeg(DemoPicture(photo, int(index) + 1), 85, DemoExif(photo));
}

void WriteDemoPhotos(const QString& folder) {
  if (!QDir().mkpath(folder)) throw std::runtime_error("cannot make " + folder.toStdString());
  for (std::size_t i = 0; i < std::size(DemoPhotos); ++i) {
    const QString path = QDir(folder).filePath(QString::fromLatin1(DemoPhotos[i].FileName));
    const QByteArray bytes = DemoPhotoFile(i);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
      throw std::runtime_error("cannot write " + path.toStdString());
  }
}
