// A click shows something at once: the camera's small copy, marked as
// loading, until the photo's own picture replaces it; stale work is dropped.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <vector>

#include "ExifBuilder.h"
#include "Fitting.h"
#include "JpegEncoder.h"
#include "PhotoArea.h"
#include "PhotoFixtures.h"
#include "PhotoLoader.h"
#include "QtPrinters.h"
#include "WindowFixture.h"

namespace {

using exiftest::ExifWithThumbnail;

// The camera's small copy of a 3:2 photo, in a 4:3 box with black bars
// above and below the green picture, as many cameras store it.
std::string BarredThumbnail() {
  QImage small(160, 120, QImage::Format_RGB32);
  small.fill(Qt::black);
  for (int y = 7; y < 113; ++y)
    for (int x = 0; x < 160; ++x) small.setPixel(x, y, qRgb(0, 255, 0));
  return EncodeJpeg(small).toStdString();
}

class QuickLookTest : public testing::Test {
 protected:
  QString Write(const QString& name, const QByteArray& bytes) {
    WriteFile(m_dir.filePath(name), bytes);
    return m_dir.filePath(name);
  }
  // A red photo of width x height with the barred small copy.
  QString WriteBarredPhoto(const QString& name, int width, int height) {
    QImage red(width, height, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    return Write(name, CompressJpeg(red, 85, ExifWithThumbnail(1, BarredThumbnail())));
  }
  static std::vector<TPhotoLoader::TOutcome> Outcomes(const QSignalSpy& spy) {
    std::vector<TPhotoLoader::TOutcome> outcomes;
    for (const QList<QVariant>& args : spy)
      outcomes.push_back(args[0].value<TPhotoLoader::TOutcome>());
    return outcomes;
  }
  static void WaitFor(const std::function<bool()>& done) { RunEventsUntil(done, 30000); }
  QTemporaryDir m_dir;
};

TEST_F(QuickLookTest, APhotoNotCachedComesFirstAsItsSmallCopyCutToItsShapeThenAsItsPicture) {
  // Large enough that its decode takes many times the small copy's.
  const QString photo = WriteBarredPhoto("big.jpg", 6000, 4000);
  const QSize area(600, 600);
  TPhotoLoader loader(1);
  QSignalSpy answers(&loader, &TPhotoLoader::shown);
  const quint64 ticket = loader.Show(photo, area);
  WaitFor([&] { return !loader.Pending(); });

  const std::vector<TPhotoLoader::TOutcome> got = Outcomes(answers);
  ASSERT_EQ(got.size(), 2u);
  const TPhotoLoader::TOutcome& quick = got[0];
  EXPECT_TRUE(quick.Placeholder);
  EXPECT_EQ(quick.Ticket, ticket);
  ASSERT_TRUE(quick.Picture.has_value());
  // The photo's own size and shape, scaled to the size it is drawn at.
  EXPECT_EQ(quick.Picture->FullSize, QSize(6000, 4000));
  EXPECT_EQ(quick.Picture->Picture.size(), FitPhoto(QSize(6000, 4000), area));
  // The bars are cut away: green to the edges, nothing of the red photo.
  const QImage& q = quick.Picture->Picture;
  for (const QPoint p : {QPoint(q.width() / 2, 1), QPoint(q.width() / 2, q.height() - 2),
                         QPoint(q.width() / 2, q.height() / 2)})
    EXPECT_GT(qGreen(q.pixel(p)), 200) << p.x() << "," << p.y();

  const TPhotoLoader::TOutcome& sharp = got[1];
  EXPECT_FALSE(sharp.Placeholder);
  EXPECT_EQ(sharp.Ticket, ticket);
  ASSERT_TRUE(sharp.Picture.has_value());
  EXPECT_EQ(sharp.Picture->Picture.size(), FitPhoto(QSize(6000, 4000), area));
  EXPECT_GT(qRed(sharp.Picture->Picture.pixel(10, 10)), 200);

  // Cached now: its picture alone, no small copy first.
  answers.clear();
  loader.Show(photo, area);
  WaitFor([&] { return !loader.Pending(); });
  QCoreApplication::processEvents();
  ASSERT_EQ(answers.count(), 1);
  EXPECT_FALSE(Outcomes(answers)[0].Placeholder);
}

TEST_F(QuickLookTest, APhotoWithoutASmallCopyIsAnsweredOnceWithItsPicture) {
  QImage plain(6000, 4000, QImage::Format_RGB32);
  plain.fill(Qt::blue);
  const QString bare = Write("bare.jpg", EncodeJpeg(plain));
  TPhotoLoader loader(1);
  QSignalSpy answers(&loader, &TPhotoLoader::shown);
  loader.Show(bare, QSize(600, 600));
  WaitFor([&] { return !loader.Pending(); });
  QCoreApplication::processEvents();
  ASSERT_EQ(answers.count(), 1);
  const TPhotoLoader::TOutcome outcome = Outcomes(answers)[0];
  EXPECT_FALSE(outcome.Placeholder);
  ASSERT_TRUE(outcome.Picture.has_value());
  EXPECT_EQ(outcome.Picture->FullSize, QSize(6000, 4000));
}

TEST_F(QuickLookTest, APhotoThatFailsEndsWithItsFailureWhateverCameFirst) {
  // A good small copy in front of image data that is not JPEG at all.
  QImage plain(800, 600, QImage::Format_RGB32);
  plain.fill(Qt::blue);
  QByteArray broken = CompressJpeg(plain, 85, ExifWithThumbnail(1, BarredThumbnail()));
  // The first end of image is the small copy's; the photo's tables follow.
  broken.truncate(broken.indexOf("\xFF\xDB", broken.indexOf("\xFF\xD9")));
  broken += QByteArray(2000, 'x');
  const QString damaged = Write("damaged.jpg", broken);
  TPhotoLoader loader(1);
  QSignalSpy answers(&loader, &TPhotoLoader::shown);
  loader.Show(damaged, QSize(300, 300));
  WaitFor([&] { return !loader.Pending(); });
  QCoreApplication::processEvents();
  const std::vector<TPhotoLoader::TOutcome> got = Outcomes(answers);
  ASSERT_FALSE(got.empty());
  EXPECT_LE(got.size(), 2u);
  EXPECT_FALSE(got.back().Placeholder);
  EXPECT_FALSE(got.back().Picture.has_value());
  EXPECT_FALSE(got.back().Error.isEmpty());
}

TEST_F(QuickLookTest, AClickDropsThePhotosDecodedAheadForTheOneBefore) {
  QStringList ahead;
  for (int i = 0; i < 3; ++i)
    ahead << Write(QStringLiteral("ahead%1.jpg").arg(i),
                   CompressJpeg(TwoColourPicture(3000, 2000), 90));
  const QString first = Write("first.jpg", EncodeJpeg(TwoColourPicture(40, 30)));
  const QString clicked = Write("clicked.jpg", EncodeJpeg(TwoColourPicture(40, 30)));
  // One worker: the first photo ahead is being decoded when the click comes.
  TPhotoLoader loader(1);
  loader.ShowAndPrefetch(first, ahead, {});
  WaitFor([&] { return loader.DecodesStarted() == 2; });
  loader.Show(clicked, {});
  WaitFor([&] { return !loader.Pending(); });
  EXPECT_TRUE(loader.IsCached(clicked, {}));
  // Give a worker that would go on with the stale list the time to do so.
  RunEventsUntil([] { return false; }, 300);
  EXPECT_EQ(loader.DecodesStarted(), 3);
  for (const QString& path : ahead) EXPECT_FALSE(loader.IsCached(path, {})) << path.toStdString();
  EXPECT_GE(loader.DecodesDropped(), 1);
}

TEST_F(QuickLookTest, ACachedPhotoIsAnsweredWhileTheWorkerDecodesAPhotoAhead) {
  const QString small = Write("small.jpg", EncodeJpeg(TwoColourPicture(40, 30)));
  const QString tiny = Write("tiny.jpg", EncodeJpeg(TwoColourPicture(20, 10)));
  QImage red(6000, 4000, QImage::Format_RGB32);
  red.fill(qRgb(255, 0, 0));
  const QString big = Write("big.jpg", EncodeJpeg(red));
  TPhotoLoader loader(1);
  loader.Show(small, {});
  WaitFor([&] { return !loader.Pending(); });
  ASSERT_TRUE(loader.IsCached(small, {}));
  // The one worker starts on the large photo ahead, at full size.
  loader.ShowAndPrefetch(tiny, {big}, {});
  WaitFor([&] { return loader.DecodesStarted() == 3; });
  ASSERT_FALSE(loader.IsCached(big, {}));
  // Back to the cached photo, the large one still wanted ahead: answered
  // before the large decode ends, which goes on.
  QSignalSpy answers(&loader, &TPhotoLoader::shown);
  loader.ShowAndPrefetch(small, {big}, {});
  WaitFor([&] { return !loader.Pending(); });
  EXPECT_FALSE(loader.IsCached(big, {}));
  ASSERT_EQ(answers.count(), 1);
  EXPECT_EQ(Outcomes(answers)[0].Path, small);
  EXPECT_TRUE(Outcomes(answers)[0].Picture.has_value());
  WaitFor([&] { return loader.IsCached(big, {}); });
  EXPECT_TRUE(loader.IsCached(big, {}));
  QCoreApplication::processEvents();
  EXPECT_EQ(answers.count(), 1);  // answered once
}

class QuickLookWindowTest : public WindowTest {};

TEST_F(QuickLookWindowTest, AClickShowsTheSmallCopyMarkedAsLoadingThenThePhotoItself) {
  QImage red(6000, 4000, QImage::Format_RGB32);
  red.fill(qRgb(255, 0, 0));
  const QString big = Path("big.jpg");
  WriteFile(big, CompressJpeg(red, 85, ExifWithThumbnail(1, BarredThumbnail())));
  const QString other = WritePhoto("other.jpg", qRgb(0, 0, 255));
  SetPhotos({{other, At(2020, 1, 1, 10, 0, 0)}, {big, At(2020, 1, 1, 10, 0, 1)}});

  bool sawPlaceholder = false;
  QRgb placeholderColour = 0;
  QObject::connect(m_form->Image1, &TPhotoArea::pictureChanged, [&] {
    if (!m_form->Image1->ShowsPlaceholder()) return;
    sawPlaceholder = true;
    const QImage& p = m_form->Image1->Picture();
    placeholderColour = p.pixel(p.width() / 2, p.height() / 2);
  });
  ClickRow(1);
  EXPECT_TRUE(sawPlaceholder);
  EXPECT_GT(qGreen(placeholderColour), 200);
  // Never left standing: the photo's own picture is what stays.
  EXPECT_FALSE(m_form->Image1->ShowsPlaceholder());
  EXPECT_TRUE(SameColour(ShownColour(), qRgb(255, 0, 0)));
  EXPECT_EQ(m_form->Image1->FullSize(), QSize(6000, 4000));

  // Another photo: its own picture, no stand-in left over.
  ClickRow(0);
  EXPECT_FALSE(m_form->Image1->ShowsPlaceholder());
  EXPECT_TRUE(SameColour(ShownColour(), qRgb(0, 0, 255)));
}

}  // namespace
