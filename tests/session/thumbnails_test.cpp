// The one thumbnail source of the window: the list and the timeline's hover
// ask it for their sizes, and a photo is read once for both.
#include "Thumbnails.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <set>
#include <vector>

#include "JpegEncoder.h"

namespace {

const QSize ListSize(26, 20);

class ThumbnailSourceTest : public testing::Test {
 protected:
  QString WritePhoto(const QString& name, QRgb colour, QSize size = {640, 480}) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    const QString path = m_dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(CompressJpeg(picture, 90));
    return path;
  }
  // Turns the event loop until `count` pictures have come or 10 s passed.
  bool Arrive(const std::vector<std::pair<QString, QSize>>& arrived, std::size_t count) {
    QElapsedTimer clock;
    clock.start();
    while (arrived.size() < count && clock.elapsed() < 10000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      QThread::msleep(1);
    }
    return arrived.size() >= count;
  }

  QTemporaryDir m_dir;
};

TEST_F(ThumbnailSourceTest, APhotoAskedByTheListAndTheHoverIsReadOnce) {
  // The hover first, the list first, and both asked before either came.
  enum class Order { HoverThenList, ListThenHover, BothAtOnce };
  for (const Order order : {Order::HoverThenList, Order::ListThenHover, Order::BothAtOnce}) {
    SCOPED_TRACE(int(order));
    TThumbnailSource source;
    std::vector<std::pair<QString, QSize>> arrived;
    std::vector<QImage> pictures;
    QObject::connect(&source, &TThumbnailSource::ready,
                     [&](const QString& path, QSize box, const QImage& picture) {
                       EXPECT_EQ(QThread::currentThread(), qApp->thread());
                       arrived.push_back({path, box});
                       pictures.push_back(picture);
                     });
    const QString path = WritePhoto(QStringLiteral("p.jpg"), qRgb(200, 40, 40));
    const QSize first = order == Order::ListThenHover ? ListSize : TThumbnailSource::Box;
    const QSize second = first == ListSize ? TThumbnailSource::Box : ListSize;
    source.Request(path, first);
    if (order != Order::BothAtOnce) {
      ASSERT_TRUE(Arrive(arrived, 1));
    }
    source.Request(path, second);
    // Asked again while in flight or made: no second answer.
    source.Request(path, second);
    ASSERT_TRUE(Arrive(arrived, 2));
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    ASSERT_EQ(arrived.size(), 2u);
    EXPECT_EQ(source.Reads(), 1);

    ASSERT_TRUE(source.Find(path, TThumbnailSource::Box));
    ASSERT_TRUE(source.Find(path, ListSize));
    EXPECT_EQ(source.Find(path, TThumbnailSource::Box)->size(), QSize(160, 120));
    EXPECT_EQ(source.Find(path, ListSize)->size(), QSize(26, 20));
    const QImage small = *source.Find(path, ListSize);
    EXPECT_NEAR(qRed(small.pixel(13, 9)), 200, 12);
    EXPECT_FALSE(source.Find(path, QSize(40, 30)));
  }
}

TEST_F(ThumbnailSourceTest, APhotoThatGivesNoPictureIsKeptAsNoneAndNotReadAgain) {
  TThumbnailSource source;
  std::vector<std::pair<QString, QSize>> arrived;
  std::vector<QImage> pictures;
  QObject::connect(&source, &TThumbnailSource::ready,
                   [&](const QString& path, QSize box, const QImage& picture) {
                     arrived.push_back({path, box});
                     pictures.push_back(picture);
                   });
  const QString broken = m_dir.filePath(QStringLiteral("broken.jpg"));
  QFile file(broken);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a photo");
  file.close();
  const QString good = WritePhoto(QStringLiteral("good.jpg"), qRgb(40, 40, 200));
  source.Request(broken, ListSize);
  source.Request(good, ListSize);
  ASSERT_TRUE(Arrive(arrived, 2));
  EXPECT_TRUE(pictures[0].isNull());
  EXPECT_FALSE(pictures[1].isNull());
  ASSERT_TRUE(source.Find(broken, ListSize));
  EXPECT_TRUE(source.Find(broken, ListSize)->isNull());
  // The hover's size of the broken photo comes from what the read gave.
  source.Request(broken, TThumbnailSource::Box);
  ASSERT_TRUE(Arrive(arrived, 3));
  EXPECT_TRUE(pictures[2].isNull());
  EXPECT_EQ(source.Reads(), 2);
}

TEST_F(ThumbnailSourceTest, AWithdrawnRequestIsNeverReadAndCanBeAskedAgain) {
  std::vector<QString> paths;
  for (int i = 0; i < 30; ++i)
    paths.push_back(WritePhoto(QStringLiteral("w%1.jpg").arg(i), qRgb(i, 90, 90), {1600, 1200}));
  TThumbnailSource source;
  std::vector<std::pair<QString, QSize>> arrived;
  QObject::connect(&source, &TThumbnailSource::ready,
                   [&](const QString& path, QSize box, const QImage&) {
                     arrived.push_back({path, box});
                   });
  for (const QString& path : paths) source.Request(path, ListSize);
  // All but the last taken back; those begun already come anyway.
  std::set<QString> coming{paths.back()};
  for (std::size_t i = 0; i + 1 < paths.size(); ++i)
    if (!source.Withdraw(paths[i], ListSize)) coming.insert(paths[i]);
  ASSERT_GE(paths.size() - coming.size(), 10u) << "most were still waiting";
  ASSERT_TRUE(Arrive(arrived, coming.size()));
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  std::set<QString> came;
  for (const auto& [path, box] : arrived) came.insert(path);
  EXPECT_EQ(came, coming);
  EXPECT_EQ(arrived.size(), coming.size());
  EXPECT_EQ(source.Reads(), int(coming.size()));
  // Nothing left to take back: made, or never asked at that size.
  EXPECT_FALSE(source.Withdraw(paths.back(), ListSize));
  EXPECT_FALSE(source.Withdraw(paths.back(), TThumbnailSource::Box));

  // A withdrawn photo asked for again is read then.
  const QString again = *std::find_if(paths.begin(), paths.end(),
                                      [&](const QString& path) { return !coming.count(path); });
  source.Request(again, ListSize);
  ASSERT_TRUE(Arrive(arrived, coming.size() + 1));
  EXPECT_EQ(arrived.back().first, again);
  EXPECT_TRUE(source.Find(again, ListSize).has_value());
}

TEST_F(ThumbnailSourceTest, ManyPicturesAreHandedOverAcrossTurnsOfTheLoopEachOnce) {
  // Missing files give their (empty) pictures at once: the worker is done
  // long before the window takes them.
  constexpr int Count = 400;
  TThumbnailSource source;
  std::vector<std::pair<QString, QSize>> arrived;
  QObject::connect(&source, &TThumbnailSource::ready,
                   [&](const QString& path, QSize box, const QImage& picture) {
                     EXPECT_TRUE(picture.isNull());
                     arrived.push_back({path, box});
                     QThread::usleep(500);  // what the window does with each
                   });
  for (int i = 0; i < Count; ++i) source.Request(m_dir.filePath(QString::number(i)), ListSize);
  QElapsedTimer clock;
  clock.start();
  while (source.Reads() < Count && clock.elapsed() < 10000) QThread::msleep(5);
  QThread::msleep(100);
  // One turn takes a few milliseconds' worth, not all 400 (200 ms).
  QCoreApplication::processEvents();
  EXPECT_GE(arrived.size(), 1u);
  EXPECT_LE(arrived.size(), 20u);
  ASSERT_TRUE(Arrive(arrived, Count));
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  std::set<QString> came;
  for (const auto& [path, box] : arrived) came.insert(path);
  EXPECT_EQ(arrived.size(), std::size_t(Count));
  EXPECT_EQ(came.size(), std::size_t(Count));
}

TEST_F(ThumbnailSourceTest, GoingAwayWithWorkQueuedEndsItsWorker) {
  std::vector<QString> paths;
  for (int i = 0; i < 30; ++i)
    paths.push_back(WritePhoto(QStringLiteral("q%1.jpg").arg(i), qRgb(i, 90, 90), {1600, 1200}));
  int arrived = 0;
  {
    TThumbnailSource source;
    QObject::connect(&source, &TThumbnailSource::ready, [&] { ++arrived; });
    for (const QString& path : paths) source.Request(path, ListSize);
    QThread::msleep(20);
  }
  // The worker ended with the source (under ASan, a worker left running
  // would write into freed memory), and nothing arrives from it.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(arrived, 0);
}

}  // namespace
