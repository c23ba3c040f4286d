/*
 * Builds a small, repeatable test event from the fixed photo tables: JPEG pictures with EXIF
 * times, a list of spoken cues, and a WAV of shutter clicks. The writers loop over a table, and
 * for each photo a picture is drawn, given an EXIF payload and compressed in memory before it
 * reaches the disk. Photo times, cues and clicks all derive from the same AtMs values, so changing
 * one entry moves them together. Nothing reads the system clock or a random source.
 */
#include "DemoEvent.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "ExifWriter.h"
#include "JpegEncoder.h"

namespace {

// Used for the drawing and for the EXIF size tags, so the metadata matches the picture.
constexpr int Width = 640;
constexpr int Height = 480;

QImage DemoPicture(const TDemoPhoto& photo, const QString& title, const QString& time) {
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
  // The title sits at the bottom of the band's upper half (y 130 to 240) and the time at the top
  // of the lower half (from y 250), which keeps the two lines close around the middle.
  painter.drawText(band.adjusted(0, 10, 0, -band.height() / 2), Qt::AlignHCenter | Qt::AlignBottom,
                   title);
  QFont small = big;
  small.setBold(false);
  small.setPixelSize(30);
  painter.setFont(small);
  painter.drawText(
      band.adjusted(0, band.height() / 2 + 10, 0, -10), Qt::AlignHCenter | Qt::AlignTop,
      QStringLiteral("%1   (%2 s into the recording)").arg(time).arg(photo.AtMs / 1000));
  // Painting ends before the image is handed out, so no active painter still refers to it.
  painter.end();
  return image;
}

// IFD0 with camera and date/time, and an EXIF directory with the original
// date/time and the picture's size (EXIF 2.3, sections 4.6.4 and 4.6.5).
// The phone adds its serial number and the milliseconds (EXIF 2.31).
std::string DemoExif(const std::string& when, const char* model, const std::string& subSec = {},
                     const char* serial = nullptr) {
  using namespace exifwriter;
  TiffBuilder tiff(/*bigEndian=*/false);
  const int exif = tiff.AddIfd();
  tiff.Ascii(0, kMake, "Chronolux")
      .Ascii(0, kModel, model)
      .Short(0, kOrientation, {1})
      .Ascii(0, kDateTime, when)
      .Pointer(0, kExifOffset, exif);
  tiff.Undefined(exif, kExifVersion, "0230")
      .Ascii(exif, kDateTimeOriginal, when)
      .Ascii(exif, kDateTimeDigitized, when)
      .Short(exif, kExifImageWidth, {Width})
      .Short(exif, kExifImageLength, {Height});
  // Both tags are left out when their arguments are missing, so the first camera's photos carry
  // whole-second times and no serial number.
  if (!subSec.empty()) tiff.Ascii(exif, kSubSecTimeOriginal, subSec);
  if (serial) tiff.Ascii(exif, kBodySerialNumber, serial);
  return ExifPayload(tiff.Build());
}

// Fractions of a second after each photo's time at which its shutter is
// heard: spread so that the photos' seconds overlap in a narrow band.
constexpr int ShutterFractionMs[] = {50, 940, 430, 100, 390, 710};
// DemoShutterMs uses one index for both arrays, so a photo added without a fraction must fail to
// compile.
static_assert(std::size(ShutterFractionMs) == std::size(DemoPhotos));

constexpr int DemoRate = 16000;

}  // namespace

// Index 1 gives 7000 + 940 = 7940 ms, while that photo's EXIF time is made from 7000 alone. The
// index is not checked and must lie within DemoPhotos.
int DemoShutterMs(std::size_t index) {
  return DemoPhotos[index].AtMs + ShutterFractionMs[index];
}

int DemoPhoneShutterMs(std::size_t index) {
  return DemoPhonePhotos[index].AtMs;
}

std::vector<int> DemoShutterMoments() {
  std::vector<int> moments;
  for (std::size_t i = 0; i < std::size(DemoPhotos); ++i) moments.push_back(DemoShutterMs(i));
  for (std::size_t i = 0; i < std::size(DemoPhonePhotos); ++i)
    moments.push_back(DemoPhoneShutterMs(i));
  // The two cameras' moments interleave (3050, 5000, 7940, 8600, ...). The order also decides
  // which stretch of the noise sequence each click gets, since the WAV draws them all from one
  // running seed.
  std::sort(moments.begin(), moments.end());
  return moments;
}

QByteArray DemoShutterWav() {
  // Widened before multiplying: at 16000 frames a second an int product would overflow beyond
  // about 134 s. Here 25000 ms gives 400000 frames.
  const qint64 frames = qint64(DemoLengthMs) * DemoRate / 1000;
  std::vector<float> samples(std::size_t(frames), 0.0f);
  // A click: 15 ms of white noise fading out, from a fixed seed.
  std::uint32_t seed = 12345;
  for (const int moment : DemoShutterMoments()) {
    const qint64 first = qint64(moment) * DemoRate / 1000;
    const int length = 15 * DemoRate / 1000;
    for (int n = 0; n < length && first + n < frames; ++n) {
      seed = seed * 1664525u + 1013904223u;
      // The top 24 bits fit a float exactly and map to the range from -1 up to, but not including,
      // 1.
      const float noise = float(seed >> 8) / float(1u << 24) * 2 - 1;
      // Clicks last 240 frames and the closest two start 300 ms apart, so they do not overlap and
      // the peak stays within 0.6 of full scale. Overlapping clicks would add up and could pass
      // the 16-bit range.
      samples[std::size_t(first + n)] += 0.6f * noise * float(1 - double(n) / length);
    }
  }
  QByteArray bytes;
  // Writes the low n bytes of v, lowest first, as WAV requires whatever the host's byte order:
  // 16000 in 4 bytes becomes 80 3E 00 00.
  auto put = [&](std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) bytes.append(char((v >> (8 * i)) & 0xFF));
  };
  const auto data = std::uint32_t(frames * 2);
  bytes.append("RIFF");
  // The RIFF size counts what follows this field: 36 more header bytes plus the samples, 800036 in
  // all.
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
  for (const TDemoPhoto& photo : DemoPhonePhotos)
    if (*photo.Cue) cues.push_back({photo.AtMs, photo.Cue});
  // Stable, so cues at the same moment keep the order they were added in, the first camera's
  // before the phone's.
  std::stable_sort(cues.begin(), cues.end(),
                   [](const TDemoCue& a, const TDemoCue& b) { return a.AtMs < b.AtMs; });
  return cues;
}

std::string DemoExifTime(int atMs) {
  // UTC has no daylight-saving jumps, so the result is the same on any machine. The format drops
  // milliseconds rather than rounding: 91600 ms gives 14:31:31.
  const QDateTime start(QDate(2024, 6, 15), QTime(14, 30, 0), Qt::UTC);
  return start.addMSecs(atMs).toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toStdString();
}

QByteArray DemoPhotoFile(std::size_t index) {
  const TDemoPhoto& photo = DemoPhotos[index];
  // Skips the 11 characters of the date and the space after it, leaving only the time of day.
  const QString time = QString::fromStdString(DemoExifTime(photo.AtMs)).mid(11);
  return CompressJpeg(DemoPicture(photo, QStringLiteral("PHOTO %1").arg(index + 1), time), 85,
                      DemoExif(DemoExifTime(photo.AtMs), "Demo event"));
}

std::string DemoPhoneExifTime(int atMs) {
  return DemoExifTime(atMs + DemoPhoneAheadMs);
}

QByteArray DemoPhonePhotoFile(std::size_t index) {
  const TDemoPhoto& photo = DemoPhonePhotos[index];
  const int clock = photo.AtMs + DemoPhoneAheadMs;
  // Padded to three digits because EXIF reads them as a decimal fraction: 50 ms must be "050", as
  // "50" would mean half a second.
  const std::string subSec =
      QStringLiteral("%1").arg(clock % 1000, 3, 10, QChar(u'0')).toStdString();
  const QString time = QString::fromStdString(DemoPhoneExifTime(photo.AtMs)).mid(11) + u'.' +
                       QString::fromStdString(subSec);
  return CompressJpeg(DemoPicture(photo, QStringLiteral("PHONE %1").arg(index + 1), time), 85,
                      DemoExif(DemoPhoneExifTime(photo.AtMs), "Demo phone", subSec, "PH-0001"));
}

// An existing folder is fine for mkpath, and an existing file of the same name is replaced. A
// short write counts as a failure too.
static void WriteDemoFile(const QString& folder, const char* name, const QByteArray& bytes) {
  if (!QDir().mkpath(folder)) throw std::runtime_error("cannot make " + folder.toStdString());
  const QString path = QDir(folder).filePath(QString::fromLatin1(name));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
    throw std::runtime_error("cannot write " + path.toStdString());
}

void WriteDemoPhonePhotos(const QString& folder) {
  for (std::size_t i = 0; i < std::size(DemoPhonePhotos); ++i)
    WriteDemoFile(folder, DemoPhonePhotos[i].FileName, DemoPhonePhotoFile(i));
}

// The first failure throws and leaves the photos already written in place. The two cameras' file
// names differ, so both sets can share a folder.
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
