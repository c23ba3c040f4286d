// The small pictures beside the photos in the list: the rows in view get
// theirs, and rows scrolled past are not waited for.
#include <QIcon>
#include <QPixmap>
#include <QScrollBar>
#include <filesystem>

#include "ExifBuilder.h"
#include "ListThumbnails.h"
#include "WindowFixture.h"

namespace {

using exiftest::ExifWithThumbnail;

class ListThumbnailsTest : public WindowTest {
 protected:
  // Runs the window's events until the pictures asked for have come.
  void SettleThumbnails() {
    QDeadlineTimer deadline(30000);
    do QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    while (m_form->ListThumbnails().Pending() > 0 && !deadline.hasExpired());
  }
  static QRgb Middle(const QIcon& icon) {
    const QImage small = icon.pixmap(icon.availableSizes().value(0)).toImage();
    return small.pixel(small.width() / 2, small.height() / 2);
  }
};

TEST_F(ListThumbnailsTest, RowsInViewGetTheCamerasThumbnailOrADecodedPictureAndNoOtherRows) {
  // Red photos; the first carries a green thumbnail of its own, the others
  // none. More rows than the list shows.
  QImage red(320, 240, QImage::Format_RGB32);
  red.fill(qRgb(255, 0, 0));
  QImage green(32, 24, QImage::Format_RGB32);
  green.fill(qRgb(0, 255, 0));
  std::vector<std::pair<QString, double>> photos;
  const double t0 = At(2009, 3, 31, 10, 0, 0);
  for (int i = 0; i < 200; ++i) {
    const QString path = Path(QStringLiteral("p%1.jpg").arg(i, 3, 10, QChar(u'0')));
    WriteFile(
        path,
        CompressJpeg(red, 90, i == 0 ? ExifWithThumbnail(1, EncodeJpeg(green).toStdString()) : ""));
    photos.push_back({path, t0 + i * 1000 / MsPerDay});
  }
  SetPhotos(photos);
  TListThumbnails& thumbnails = m_form->ListThumbnails();
  thumbnails.Refill();
  SettleThumbnails();
  const auto icon = [&](int row) {
    return CellData(*m_form, row, 0, Qt::DecorationRole).value<QIcon>();
  };
  const QList<int> visible = thumbnails.VisibleRows();
  ASSERT_GE(visible.size(), 2);
  ASSERT_LT(visible.size(), 200);
  for (const int row : visible) EXPECT_FALSE(icon(row).isNull()) << row;
  EXPECT_TRUE(Near(Middle(icon(0)), qRgb(0, 255, 0)));
  EXPECT_TRUE(Near(Middle(icon(1)), qRgb(255, 0, 0)));
  EXPECT_TRUE(icon(199).isNull());

  // Scrolled to the foot: the rows now in view get theirs.
  m_form->ValueListEditor1->scrollToBottom();
  SettleThumbnails();
  EXPECT_FALSE(icon(199).isNull());
  EXPECT_TRUE(Near(Middle(icon(199)), qRgb(255, 0, 0)));
}

TEST_F(ListThumbnailsTest, RowsScrolledPastBeforeTheirPicturesBeganAreNotWaitedFor) {
  // One photo with detail, slow enough to decode that the list outruns
  // the worker, under 300 names (hard links: one file written).
  QImage detail(1600, 1200, QImage::Format_RGB32);
  for (int y = 0; y < detail.height(); ++y)
    for (int x = 0; x < detail.width(); ++x)
      detail.setPixel(x, y, qRgb((x * 7) ^ y, (y * 3 + x / 5) & 255, (x + y) & 255));
  const QString first = Path(QStringLiteral("p000.jpg"));
  WriteFile(first, CompressJpeg(detail, 90));
  std::vector<std::pair<QString, double>> photos;
  const double t0 = At(2009, 3, 31, 10, 0, 0);
  for (int i = 0; i < 300; ++i) {
    const QString path = Path(QStringLiteral("p%1.jpg").arg(i, 3, 10, QChar(u'0')));
    if (i > 0) std::filesystem::create_hard_link(first.toStdString(), path.toStdString());
    photos.push_back({path, t0 + i * 1000 / MsPerDay});
  }
  SetPhotos(photos);
  TListThumbnails& thumbnails = m_form->ListThumbnails();
  thumbnails.Refill();
  SettleThumbnails();
  const int inView = int(thumbnails.VisibleRows().size());
  ASSERT_GE(inView, 4);

  // Followed through the list faster than its pictures are made: what is
  // asked for is the rows in view and the few already begun, not every row
  // passed.
  QScrollBar* scroll = m_form->ValueListEditor1->verticalScrollBar();
  for (int step = 1; step <= 10; ++step) scroll->setValue(scroll->maximum() * step / 10);
  EXPECT_LT(thumbnails.Pending(), 2 * inView);
  SettleThumbnails();
  const auto icon = [&](int row) {
    return CellData(*m_form, row, 0, Qt::DecorationRole).value<QIcon>();
  };
  for (const int row : thumbnails.VisibleRows()) EXPECT_FALSE(icon(row).isNull()) << row;

  // A row withdrawn on the way gets its picture once back in view.
  scroll->setValue(scroll->maximum() / 2);
  SettleThumbnails();
  for (const int row : thumbnails.VisibleRows()) EXPECT_FALSE(icon(row).isNull()) << row;
}

}  // namespace
