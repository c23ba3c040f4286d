// Photos for the photo area: upright, at the size shown, from phones, off
// the window's thread with a cache and decoding ahead.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <list>
#include <random>
#include <string>

#include "ExifBuilder.h"
#include "ExifWriter.h"
#include "HeifFixtures.h"
#include "ImgData.h"
#include "MpfBuilder.h"
#include "PhotoArea.h"
#include "PhotoDecoder.h"
#include "PhotoFacts.h"
#include "PhotoFixtures.h"
#include "PhotoFolder.h"
#include "PhotoLoader.h"
#include "QtPrinters.h"
#include "Thumbnails.h"
#include "TiffTags.h"
#include "WindowFixture.h"

// libx265, which libheif encodes the phone photos with, keeps one block of
// its own for the life of the program; it is not this program's leak.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libx265.so\n";
}

namespace {

using exiftest::ExifWithThumbnail;
using exifwriter::ExifPayload;
using exifwriter::TiffBuilder;

// The EXIF payload of a photo: its orientation and capture time.
std::string Exif(int orientation, const std::string& shot = "2024:05:17 10:11:12") {
  TiffBuilder t;
  const int exif = t.AddIfd();
  if (orientation > 0) t.Short(0, kOrientation, {std::uint16_t(orientation)});
  t.Pointer(0, kExifOffset, exif).Ascii(exif, kDateTimeOriginal, shot);
  return ExifPayload(t.Build());
}

// Four blocks of colour, no two alike, none a mirror or turn of another:
// red, green / blue, white, in blocks of 16 pixels, 3 blocks wide.
constexpr QRgb Upright[2][3] = {{0xFFFF0000, 0xFF00FF00, 0xFF000000},
                                {0xFF0000FF, 0xFFFFFFFF, 0xFFFFFF00}};
constexpr int Block = 16;

QImage UprightPicture() {
  QImage image(3 * Block, 2 * Block, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, Upright[y / Block][x / Block]);
  return image;
}

// The picture as a camera stores it under EXIF orientation o: the stored
// pixel (sx, sy) is the upright pixel the orientation's table names (its
// row 0 and column 0 lie along the sides it says).
QImage StoredAs(const QImage& upright, int o) {
  const int w = upright.width();
  const int h = upright.height();
  const bool turned = o >= 5;
  QImage stored(turned ? h : w, turned ? w : h, QImage::Format_RGB32);
  for (int sy = 0; sy < stored.height(); ++sy) {
    for (int sx = 0; sx < stored.width(); ++sx) {
      int vx = sx;
      int vy = sy;
      switch (o) {
        case 2:
          vx = w - 1 - sx;
          break;
        case 3:
          vx = w - 1 - sx;
          vy = h - 1 - sy;
          break;
        case 4:
          vy = h - 1 - sy;
          break;
        case 5:
          vx = sy;
          vy = sx;
          break;
        case 6:
          vx = w - 1 - sy;
          vy = sx;
          break;
        case 7:
          vx = w - 1 - sy;
          vy = h - 1 - sx;
          break;
        case 8:
          vx = sy;
          vy = h - 1 - sx;
          break;
        default:
          break;
      }
      stored.setPixel(sx, sy, upright.pixel(vx, vy));
    }
  }
  return stored;
}

class PhotoFileTest : public testing::Test {
 protected:
  QString Write(const QString& name, const QByteArray& bytes) {
    WriteFile(m_dir.filePath(name), bytes);
    return m_dir.filePath(name);
  }
  QTemporaryDir m_dir;
  TPhotoDecoder m_decoder;
};

TEST_F(PhotoFileTest, EveryOrientationIsTurnedUpright) {
  const QImage upright = UprightPicture();
  for (int o = 0; o <= 9; ++o) {
    SCOPED_TRACE(o);
    // 0 and 9 are no orientation: the picture stays as stored.
    const int expected = o >= 1 && o <= 8 ? o : 1;
    const QString path = Write(QStringLiteral("o%1.jpg").arg(o),
                               CompressJpeg(StoredAs(upright, expected), 95, Exif(o)));
    const std::optional<QImage> shown = m_decoder.Load(path);
    ASSERT_TRUE(shown.has_value());
    ASSERT_EQ(shown->size(), upright.size());
    for (int by = 0; by < 2; ++by)
      for (int bx = 0; bx < 3; ++bx)
        EXPECT_TRUE(
            Near(shown->pixel(bx * Block + Block / 2, by * Block + Block / 2), Upright[by][bx]))
            << "block " << bx << "," << by;
  }
}

TEST_F(PhotoFileTest, DecodedAtTheSmallestScaleThatCoversTheFitThenFitted) {
  struct Case {
    QSize Stored;
    int Orientation;
    QSize Area;
    QSize Full;     // upright
    QSize Picture;  // what the area gets
  };
  const Case cases[] = {
      {{1600, 1200}, 1, {400, 400}, {1600, 1200}, {400, 300}},
      {{1600, 1200}, 6, {400, 400}, {1200, 1600}, {300, 400}},
      {{1600, 1200}, 1, {1280, 800}, {1600, 1200}, {1066, 800}},
      // Smaller than the area: decoded whole and not enlarged here.
      {{160, 120}, 1, {1280, 800}, {160, 120}, {160, 120}},
      // No area: the whole photo.
      {{1600, 1200}, 8, {}, {1200, 1600}, {1200, 1600}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.Stored.width() << "x" << c.Stored.height() << " o" << c.Orientation << " in "
                 << c.Area.width() << "x" << c.Area.height());
    const QString path =
        Write("big.jpg", CompressJpeg(TwoColourPicture(c.Stored.width(), c.Stored.height()), 90,
                                      Exif(c.Orientation)));
    const std::optional<TPhotoDecoder::TFitted> fitted = m_decoder.LoadFitted(path, c.Area);
    ASSERT_TRUE(fitted.has_value());
    EXPECT_EQ(fitted->FullSize, c.Full);
    EXPECT_EQ(fitted->Picture.size(), c.Picture);
    EXPECT_TRUE(fitted->Warning.isEmpty());
  }
}

TEST_F(PhotoFileTest, ACameraPreviewThatCoversTheAreaIsDecodedInsteadOfThePrimary) {
  const auto solid = [](int width, int height, QRgb colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return CompressJpeg(image, 90).toStdString();
  };
  const QRgb green = qRgb(0, 255, 0), magenta = qRgb(255, 0, 255), cyan = qRgb(0, 255, 255);
  const std::string large = solid(480, 320, magenta);
  const std::string small = solid(240, 160, cyan);
  // Another shape: a preview with bars, or one left from before a crop.
  const std::string wide = solid(480, 270, qRgb(255, 255, 0));
  const std::string cutLarge = large.substr(0, large.size() * 2 / 3);
  struct Case {
    const char* What;
    std::vector<TMpfPicture> Previews;
    int Orientation;
    QSize Area;
    QSize Picture;
    QRgb Colour;
  };
  const Case cases[] = {
      {"the smallest that covers",
       {{0x010002, large}, {0x010001, small}},
       1,
       {200, 150},
       {200, 133},
       cyan},
      {"too small for the area", {{0x010001, small}}, 1, {300, 200}, {300, 200}, green},
      {"the one that covers",
       {{0x010001, small}, {0x010002, large}},
       1,
       {300, 200},
       {300, 200},
       magenta},
      {"another shape", {{0x010002, wide}}, 1, {300, 200}, {300, 200}, green},
      {"none covers", {{0x010002, large}}, 1, {600, 400}, {600, 400}, green},
      {"the whole photo asked for", {{0x010002, large}}, 1, {}, {960, 640}, green},
      {"turned upright like the primary", {{0x010002, large}}, 6, {200, 300}, {200, 300}, magenta},
      {"a damaged preview", {{0x010002, cutLarge}}, 1, {300, 200}, {300, 200}, green},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string primary = solid(960, 640, green);
    const std::string withExif =
        CompressJpeg(QImage::fromData(QByteArray::fromStdString(primary)), 90, Exif(c.Orientation))
            .toStdString();
    const QString path =
        Write("camera.jpg", QByteArray::fromStdString(WithMpfIndex(withExif, c.Previews)));
    const std::optional<TPhotoDecoder::TFitted> fitted = m_decoder.LoadFitted(path, c.Area);
    ASSERT_TRUE(fitted.has_value());
    EXPECT_EQ(fitted->Picture.size(), c.Picture);
    EXPECT_EQ(fitted->FullSize, c.Orientation >= 5 ? QSize(640, 960) : QSize(960, 640));
    EXPECT_TRUE(
        Near(fitted->Picture.pixel(c.Picture.width() / 2, c.Picture.height() / 2), c.Colour))
        << std::hex << fitted->Picture.pixel(c.Picture.width() / 2, c.Picture.height() / 2);
    EXPECT_TRUE(fitted->Warning.isEmpty()) << fitted->Warning.toStdString();
  }
}

TEST_F(PhotoFileTest, PhonePhotoGivesItsTimeAndItsPicture) {
  const QByteArray heic = heiffixture::EncodeHeic(TwoColourPicture(64, 48), Exif(0));
  for (const char* name : {"phone.heic", "phone.HEIF", "phone.hif"}) {
    SCOPED_TRACE(name);
    const QString path = Write(QString::fromLatin1(name), heic);
    TimgData reader;
    EXPECT_EQ(reader.ReadCaptureTime(QFile::encodeName(path).toStdString()), "2024:05:17 10:11:12");
    const std::optional<QImage> picture = m_decoder.Load(path);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->size(), QSize(64, 48));
    EXPECT_TRUE(Near(picture->pixel(8, 24), qRgb(255, 0, 0)));
    EXPECT_TRUE(Near(picture->pixel(56, 24), qRgb(0, 0, 255)));
    const std::optional<TPhotoDecoder::TFitted> fitted = m_decoder.LoadFitted(path, QSize(32, 32));
    ASSERT_TRUE(fitted.has_value());
    EXPECT_EQ(fitted->Picture.size(), QSize(32, 24));
    EXPECT_EQ(fitted->FullSize, QSize(64, 48));
  }
}

TEST_F(PhotoFileTest, FolderCollectionTakesPhonePhotosWithTheirTimes) {
  const QByteArray heic =
      heiffixture::EncodeHeic(TwoColourPicture(16, 16), Exif(0, "2021:07:08 09:10:11"));
  for (const char* name : {"a.HEIC", "b.heif", "c.Hif", "d.heics", "e.heic.txt"})
    Write(QString::fromLatin1(name), heic);
  Write("f.jpg", CompressJpeg(TwoColourPicture(16, 16), 90, Exif(1)));
  std::vector<std::string> names;
  for (const std::string& path : ListFolderPhotos(QFile::encodeName(m_dir.path()).toStdString()))
    names.push_back(QFileInfo(QString::fromStdString(path)).fileName().toStdString());
  EXPECT_THAT(names, testing::UnorderedElementsAre("a.HEIC", "b.heif", "c.Hif", "f.jpg"));
  TimgData reader;
  EXPECT_EQ(ReadShotTime(reader, QFile::encodeName(m_dir.filePath("c.Hif")).toStdString()),
            At(2021, 7, 8, 9, 10, 11));
}

TEST_F(PhotoFileTest, DamagedFilesShowWhatDecodesOrSayWhyNot) {
  // A JPEG cut in its scan: the top is shown, with a notice.
  const QByteArray jpeg = EncodeJpeg(TwoColourPicture(256, 256));
  const std::optional<TPhotoDecoder::TFitted> cut =
      m_decoder.LoadFitted(Write("cut.jpg", jpeg.left(jpeg.size() * 2 / 3)), QSize(128, 128));
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(cut->Picture.size(), QSize(128, 128));
  EXPECT_TRUE(Near(cut->Picture.pixel(5, 5), qRgb(255, 0, 0)));
  EXPECT_THAT(cut->Warning.toStdString(), testing::HasSubstr("damaged"));

  const QByteArray heic = heiffixture::EncodeHeic(TwoColourPicture(64, 48), Exif(0));
  // Cut anywhere, a HEIC fails with libheif's words or shows; never a crash.
  for (const qsizetype n : {qsizetype(0), qsizetype(12), heic.size() / 3, heic.size() - 10}) {
    SCOPED_TRACE(n);
    try {
      m_decoder.Load(Write("cut.heic", heic.left(n)));
    } catch (const TPictureError& e) {
      EXPECT_TRUE(e.Message().startsWith(QStringLiteral("HEIF error #")))
          << e.Message().toStdString();
    }
  }
  // Absurd sizes declared in the picture's size box: refused before decoding.
  QByteArray huge = heic;
  const qsizetype ispe = huge.indexOf("ispe");
  ASSERT_GT(ispe, 0);
  for (int i = 0; i < 8; ++i) huge[ispe + 8 + i] = i % 4 == 0 || i % 4 == 1 ? '\0' : '\xFF';
  try {
    m_decoder.Load(Write("huge.heic", huge));
    ADD_FAILURE() << "a picture of 65535 x 65535 pixels was decoded";
  } catch (const TPictureError& e) {
    const QString message = e.Message();
    EXPECT_TRUE(message == TooLargeMessage(65535, 65535) ||
                message.startsWith(QStringLiteral("HEIF error #")))
        << message.toStdString();
  }
}

TEST_F(PhotoFileTest, ThumbnailIsTheCamerasOwnWhenThereIsOneElseAScaledDecode) {
  QImage green(32, 24, QImage::Format_RGB32);
  green.fill(qRgb(0, 255, 0));
  QImage red(320, 240, QImage::Format_RGB32);
  red.fill(qRgb(255, 0, 0));
  TThumbnailWorker worker;
  struct Case {
    const char* Name;
    std::string Exif;
    QSize Size;
    QRgb Colour;
  };
  const Case cases[] = {
      {"own thumbnail",
       ExifWithThumbnail(1, EncodeJpeg(green).toStdString()),
       {32, 24},
       qRgb(0, 255, 0)},
      {"own thumbnail, turned",
       ExifWithThumbnail(6, EncodeJpeg(green).toStdString()),
       {24, 32},
       qRgb(0, 255, 0)},
      {"thumbnail that is no JPEG",
       ExifWithThumbnail(1, std::string(40, 'x')),
       {160, 120},
       qRgb(255, 0, 0)},
      {"none", Exif(8), {90, 120}, qRgb(255, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const QImage small = worker.Thumbnail(Write("t.jpg", CompressJpeg(red, 90, c.Exif)));
    EXPECT_EQ(small.size(), c.Size);
    EXPECT_TRUE(Near(small.pixel(small.width() / 2, small.height() / 2), c.Colour));
  }
  EXPECT_TRUE(worker.Thumbnail(m_dir.filePath("missing.jpg")).isNull());
}

TEST(PictureCache, DropsTheLeastRecentlyUsedBeyondItsBudget) {
  const auto picture = [](int rows) {
    QImage image(100, rows, QImage::Format_RGB32);
    image.fill(Qt::gray);
    return TPhotoDecoder::TFitted{image, image.size(), {}};
  };
  const qint64 each = TPictureCache::BytesOf(picture(10).Picture);
  TPictureCache cache(3 * each);
  const QSize area(100, 100);
  const TPictureCache::TStamp stamp{1, 1};
  cache.Insert("a", area, stamp, picture(10));
  cache.Insert("b", area, stamp, picture(10));
  cache.Insert("c", area, stamp, picture(10));
  ASSERT_TRUE(cache.Find("a", area, stamp).has_value());  // a is now the most recent
  cache.Insert("d", area, stamp, picture(10));
  EXPECT_FALSE(cache.Contains("b", area));
  for (const char* kept : {"a", "c", "d"}) EXPECT_TRUE(cache.Contains(kept, area)) << kept;
  EXPECT_EQ(cache.Bytes(), 3 * each);

  // Two pictures' worth pushes out the two oldest; over the whole budget is
  // not kept at all.
  cache.Insert("e", area, stamp, picture(20));
  EXPECT_EQ(cache.Count(), 2);
  EXPECT_LE(cache.Bytes(), cache.Budget());
  cache.Insert("f", area, stamp, picture(40));
  EXPECT_FALSE(cache.Contains("f", area));
  EXPECT_TRUE(cache.Contains("e", area));

  // Another area, or a file changed since, is another picture.
  EXPECT_FALSE(cache.Find("e", QSize(50, 50), stamp).has_value());
  EXPECT_FALSE(cache.Find("e", area, {2, 1}).has_value());
  EXPECT_TRUE(cache.Find("e", area, stamp).has_value());
}

// Thousands of inserts, finds and replacements of pictures of mixed sizes
// over a few files in two areas, against a plain list kept in use order:
// what is held, in which order it goes, and its bytes never part.
TEST(PictureCache, KeepsUseOrderAndBudgetOverManyChanges) {
  struct TKept {
    QString Path;
    QSize Area;
    TPictureCache::TStamp Stamp;
    qint64 Bytes;
  };
  const QSize areas[] = {{100, 100}, {50, 50}};
  const qint64 row = TPictureCache::BytesOf(QImage(64, 1, QImage::Format_RGB32));
  TPictureCache cache(40 * row);
  std::list<TKept> model;  // most recently used first
  qint64 modelBytes = 0;
  const auto findModel = [&](const QString& path, QSize area) {
    return std::find_if(model.begin(), model.end(),
                        [&](const TKept& k) { return k.Path == path && k.Area == area; });
  };
  std::mt19937 random(17);
  for (int step = 0; step < 4000; ++step) {
    const QString path = QStringLiteral("photo-%1.jpg").arg(random() % 30);
    const QSize area = areas[random() % 2];
    const TPictureCache::TStamp stamp{1, qint64(random() % 2)};
    if (random() % 2) {
      const int rows = 1 + int(random() % 12);
      QImage image(64, rows, QImage::Format_RGB32);
      image.fill(Qt::gray);
      cache.Insert(path, area, stamp, {image, image.size(), {}});
      const qint64 bytes = TPictureCache::BytesOf(image);
      if (const auto it = findModel(path, area); it != model.end()) {
        modelBytes -= it->Bytes;
        model.erase(it);
      }
      while (!model.empty() && modelBytes + bytes > cache.Budget()) {
        modelBytes -= model.back().Bytes;
        model.pop_back();
      }
      model.push_front({path, area, stamp, bytes});
      modelBytes += bytes;
    } else {
      const std::optional<TPhotoDecoder::TFitted> found = cache.Find(path, area, stamp);
      const auto it = findModel(path, area);
      const bool expected = it != model.end() && it->Stamp == stamp;
      ASSERT_EQ(found.has_value(), expected) << step;
      if (expected) {
        EXPECT_EQ(TPictureCache::BytesOf(found->Picture), it->Bytes);
        model.splice(model.begin(), model, it);
      }
    }
    ASSERT_EQ(cache.Count(), int(model.size())) << step;
    ASSERT_EQ(cache.Bytes(), modelBytes) << step;
    ASSERT_LE(cache.Bytes(), cache.Budget());
    ASSERT_EQ(cache.Contains(path, area), findModel(path, area) != model.end()) << step;
  }
  for (const TKept& kept : model) EXPECT_TRUE(cache.Contains(kept.Path, kept.Area));
}

class LoaderTest : public PhotoFileTest {
 protected:
  static void WaitFor(const std::function<bool()>& done) {
    QDeadlineTimer deadline(30000);
    while (!done() && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
};

TEST_F(LoaderTest, OnlyTheLatestRequestIsAnsweredAndOlderOnesAreNotFinished) {
  // One worker: a large photo keeps it busy while the user moves on twice.
  TPhotoLoader loader(1);
  QSignalSpy answers(&loader, &TPhotoLoader::shown);
  const QString big = Write("big.jpg", CompressJpeg(TwoColourPicture(3000, 2000), 90));
  const QString middle = Write("middle.jpg", EncodeJpeg(TwoColourPicture(40, 30)));
  const QString last = Write("last.jpg", EncodeJpeg(TwoColourPicture(40, 30)));
  loader.Show(big, {});
  WaitFor([&] { return loader.DecodesStarted() == 1; });
  loader.Show(middle, {});
  const quint64 ticket = loader.Show(last, {});
  EXPECT_TRUE(loader.Pending());
  WaitFor([&] { return !loader.Pending(); });

  ASSERT_EQ(answers.count(), 1);
  const auto outcome = answers[0][0].value<TPhotoLoader::TOutcome>();
  EXPECT_EQ(outcome.Ticket, ticket);
  EXPECT_EQ(outcome.Path, last);
  ASSERT_TRUE(outcome.Picture.has_value());
  // The large photo's decode was stopped, not finished; the middle one was
  // dropped (unless the worker took it up in the moment between the two
  // requests, and then it was not answered).
  EXPECT_GE(loader.DecodesDropped(), 1);
  EXPECT_FALSE(loader.IsCached(big, {}));
  EXPECT_TRUE(loader.IsCached(last, {}));
}

TEST_F(LoaderTest, ADecodeWhosePhotoIsStillWantedGoesOnWhenTheRequestsMoveOn) {
  // One worker, busy with a large photo when the follower moves to the next
  // one and names the large one among those ahead: it is finished and kept,
  // the new one answered after it, and nothing is decoded twice.
  TPhotoLoader loader(1);
  QSignalSpy answers(&loader, &TPhotoLoader::shown);
  const QString big = Write("big.jpg", CompressJpeg(TwoColourPicture(3000, 2000), 90));
  const QString next = Write("next.jpg", EncodeJpeg(TwoColourPicture(40, 30)));
  const QString after = Write("after.jpg", EncodeJpeg(TwoColourPicture(40, 30)));
  loader.Show(big, {});
  WaitFor([&] { return loader.DecodesStarted() == 1; });
  const quint64 ticket = loader.ShowAndPrefetch(next, {big, after}, {});
  WaitFor([&] { return !loader.Pending() && loader.IsCached(after, {}); });

  ASSERT_EQ(answers.count(), 1);
  const auto outcome = answers[0][0].value<TPhotoLoader::TOutcome>();
  EXPECT_EQ(outcome.Ticket, ticket);
  EXPECT_EQ(outcome.Path, next);
  EXPECT_TRUE(loader.IsCached(big, {}));
  EXPECT_EQ(loader.DecodesDropped(), 0);
  EXPECT_EQ(loader.DecodesStarted(), 3);

  // Back to the large photo: from the cache.
  answers.clear();
  loader.ShowAndPrefetch(big, {next}, {});
  WaitFor([&] { return !loader.Pending(); });
  ASSERT_EQ(answers.count(), 1);
  EXPECT_TRUE(answers[0][0].value<TPhotoLoader::TOutcome>().Picture.has_value());
  EXPECT_EQ(loader.DecodesStarted(), 3);
}

TEST_F(LoaderTest, AnswersFailuresAndMissingFilesAndServesTheCacheUntilTheFileChanges) {
  TPhotoLoader loader(2);
  QSignalSpy answers(&loader, &TPhotoLoader::shown);
  const auto ask = [&](const QString& path) {
    answers.clear();
    loader.Show(path, QSize(20, 20));
    WaitFor([&] { return !loader.Pending(); });
    EXPECT_EQ(answers.count(), 1);
    return answers.isEmpty() ? TPhotoLoader::TOutcome{}
                             : answers[0][0].value<TPhotoLoader::TOutcome>();
  };
  const TPhotoLoader::TOutcome broken = ask(Write("broken.jpg", "not a jpeg"));
  EXPECT_FALSE(broken.Picture.has_value());
  EXPECT_THAT(broken.Error.toStdString(), testing::StartsWith("JPEG error #"));

  const TPhotoLoader::TOutcome gone = ask(m_dir.filePath("gone.jpg"));
  EXPECT_FALSE(gone.Picture.has_value());
  EXPECT_FALSE(gone.Exists);
  EXPECT_TRUE(gone.Error.isEmpty());

  const QString path = Write("photo.jpg", EncodeJpeg(TwoColourPicture(40, 30)));
  ASSERT_TRUE(ask(path).Picture.has_value());
  const int decodes = loader.DecodesStarted();
  ASSERT_TRUE(ask(path).Picture.has_value());
  EXPECT_EQ(loader.DecodesStarted(), decodes);  // from the cache
  // The file replaced by another picture: decoded again, not the old one.
  QImage blue(50, 30, QImage::Format_RGB32);
  blue.fill(Qt::blue);
  Write("photo.jpg", EncodeJpeg(blue));
  const TPhotoLoader::TOutcome again = ask(path);
  ASSERT_TRUE(again.Picture.has_value());
  EXPECT_EQ(again.Picture->FullSize, QSize(50, 30));
  EXPECT_EQ(loader.DecodesStarted(), decodes + 1);
}

TEST_F(LoaderTest, PrefetchedPhotosAreCachedAndShownWithoutASecondDecode) {
  TPhotoLoader loader(2);
  QStringList paths;
  for (int i = 0; i < 3; ++i)
    paths << Write(QStringLiteral("p%1.jpg").arg(i), EncodeJpeg(TwoColourPicture(40 + i, 30)));
  loader.Prefetch(paths, QSize(30, 30));
  WaitFor([&] {
    return std::all_of(paths.begin(), paths.end(),
                       [&](const QString& path) { return loader.IsCached(path, QSize(30, 30)); });
  });
  for (const QString& path : paths)
    EXPECT_TRUE(loader.IsCached(path, QSize(30, 30))) << path.toStdString();
  EXPECT_EQ(loader.DecodesStarted(), 3);
  QSignalSpy answers(&loader, &TPhotoLoader::shown);
  loader.Show(paths[1], QSize(30, 30));
  WaitFor([&] { return !loader.Pending(); });
  EXPECT_EQ(answers.count(), 1);
  EXPECT_EQ(loader.DecodesStarted(), 3);
  EXPECT_LE(loader.CachedBytes(), loader.Budget());
}

class PrefetchOrderTest : public WindowTest {};

TEST_F(PrefetchOrderTest, PhotosAheadInTimeOrderAsFarAsTheCacheHoldsAreDecodedWhileFollowing) {
  std::vector<std::pair<QString, double>> photos;
  const double t0 = At(2009, 3, 31, 10, 0, 0);
  for (int i = 0; i < 5; ++i)
    photos.push_back({WritePhoto(QStringLiteral("p%1.jpg").arg(i), qRgb(50 * i, 0, 0)),
                      t0 + i * 10000 / MsPerDay});
  SetPhotos(photos);
  const QSize small(100, 100);
  EXPECT_THAT(m_form->PrefetchAhead(2, small), testing::ElementsAre(3, 4, 1));
  EXPECT_THAT(m_form->PrefetchAhead(0, small), testing::ElementsAre(1, 2, 3, 4));
  EXPECT_THAT(m_form->PrefetchAhead(4, small), testing::ElementsAre(3));
  // Pictures so large that the cache holds four: two ahead beside the one
  // shown and the one before.
  const qint64 side = qint64(std::sqrt(double(m_form->PhotoLoader().Budget()) / 4 / 4));
  EXPECT_THAT(m_form->PrefetchAhead(1, QSize(int(side), int(side))), testing::ElementsAre(2, 3, 0));
  // Rows shown in another order (4 moved to the top): still time order,
  // which is the order photos come in while following.
  m_form->ValueListEditor1->verticalHeader()->moveSection(4, 0);
  EXPECT_THAT(m_form->PrefetchAhead(2, small), testing::ElementsAre(3, 4, 1));
  m_form->ValueListEditor1->verticalHeader()->moveSection(0, 4);

  // Following: the photo shown and its neighbours end up decoded.
  OpenRecording(60000);  // a new recording starts unsynchronised
  m_form->Session().MutableSync().TimeOrigin = t0;
  m_form->Session().MutableSync().TimeShift = 0;
  m_form->CheckBox1->setChecked(true);
  m_form->Player().play();
  m_clock->advance(20000);
  m_form->Timer1Timer();
  SettlePhotos();
  ASSERT_EQ(m_form->Session().ShownIndex(), 2);
  const QSize area = m_form->Image1->contentsRect().size();
  QDeadlineTimer deadline(30000);
  const auto cached = [&](int i) {
    return m_form->PhotoLoader().IsCached(photos[std::size_t(i)].first, area);
  };
  while (!(cached(1) && cached(3) && cached(4)) && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_TRUE(cached(1));
  EXPECT_TRUE(cached(3));
  EXPECT_TRUE(cached(4));
  // Two steps back is not ahead.
  EXPECT_FALSE(cached(0));
}

}  // namespace
