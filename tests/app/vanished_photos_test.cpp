// Photo files that vanish or rot after they were listed: the photo area
// says so in each one's place, playback and following go on without a box,
// and the thumbnails and the export pass over them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <random>

#include "Export.h"
#include "ExportJobFromEvent.h"
#include "ListThumbnails.h"
#include "Timeline.h"
#include "WindowFixture.h"

namespace {

// Five photos three seconds apart, tied to a 20 s recording: photo i at
// 1000 + 3000 i ms. Then p1 is deleted, p2 overwritten with noise and p3
// cut to its first third, as a card pulled or a copy gone wrong leaves them.
class VanishedPhotosTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    OpenRecording(20000);
    std::vector<std::pair<QString, double>> photos;
    for (int i = 0; i < 5; ++i)
      photos.push_back(
          {WritePhoto(QStringLiteral("p%1.jpg").arg(i), Colours[i]), T0 + i * 3000 / MsPerDay});
    SetPhotos(photos);
    m_form->TrackBar1->setValue(1000);
    ClickRow(0);
    QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);
    ASSERT_TRUE(m_form->CheckBox1->isChecked());
    ASSERT_TRUE(m_dialogs->Errors.empty());

    Spoil(QStringLiteral("p"));
  }

  // Photos `prefix`1 to 3 as a card pulled or a copy gone wrong leaves them.
  void Spoil(const QString& prefix) {
    const QString cut = Path(prefix + QStringLiteral("3.jpg"));
    const QByteArray sound = ReadAll(cut);
    ASSERT_TRUE(QFile::remove(Path(prefix + QStringLiteral("1.jpg"))));
    const QString garbled = Path(prefix + QStringLiteral("2.jpg"));
    QByteArray noise(ReadAll(garbled).size(), '\0');
    std::mt19937 random(7);
    for (char& c : noise) c = char(random());
    WriteFile(garbled, noise);
    WriteFile(cut, sound.left(sound.size() / 3));
  }

  static QByteArray ReadAll(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
  }

  static constexpr QRgb Colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF};
  const double T0 = At(2009, 3, 31, 10, 0, 0);
};

TEST_F(VanishedPhotosTest, FollowingShowsANoticeInEachPlaceAndGoesOnToTheNextGoodPhoto) {
  struct Step {
    int Photo;
    const char* Notice;  // nullptr: the photo's picture
  };
  const Step steps[] = {
      {0, nullptr},    {1, "p1.jpg\nThe file is no longer there."},
      {2, "p2.jpg\n"},  // the decoder's reason follows
      {3, "p3.jpg\n"}, {4, nullptr},
  };
  for (const Step& step : steps) {
    PlayTo(1000 + 3000 * step.Photo + 500);
    EXPECT_EQ(m_form->Session().ShownIndex(), step.Photo);
    EXPECT_EQ(m_form->ValueListEditor1->CurrentRow(), step.Photo);
    if (step.Notice) {
      EXPECT_TRUE(m_form->Image1->Notice().startsWith(QString::fromUtf8(step.Notice)))
          << m_form->Image1->Notice().toStdString();
      EXPECT_GT(m_form->Image1->Notice().size(), QString::fromUtf8(step.Notice).size() - 1);
    } else {
      EXPECT_TRUE(SameColour(ShownColour(), Colours[step.Photo])) << step.Photo;
      EXPECT_TRUE(m_form->Image1->Notice().isEmpty());
    }
    EXPECT_EQ(m_form->Player().state(), MediaPlayer::State::Playing) << step.Photo;
  }
  EXPECT_TRUE(m_dialogs->Errors.empty());
}

TEST_F(VanishedPhotosTest, AClickOnAVanishedPhotoShowsItsNoticeAndSeeksWithoutABox) {
  m_form->Player().pause();
  ClickRow(1);
  EXPECT_EQ(m_form->Image1->Notice(), QStringLiteral("p1.jpg\nThe file is no longer there."));
  EXPECT_EQ(m_form->Player().position(), 4000);
  EXPECT_TRUE(m_dialogs->Errors.empty());
  // A file there but unreadable is the user asking for that photo: the box
  // says why, and the recording stays where it was.
  ClickRow(2);
  ASSERT_EQ(ErrorTexts().size(), 1u);
  EXPECT_TRUE(m_form->Image1->Notice().startsWith(QStringLiteral("p2.jpg\n")));
  EXPECT_EQ(m_form->Player().position(), 4000);
  // p4 large, so that a larger window asks for a sharper picture of it.
  QImage large(2000, 1500, QImage::Format_RGB32);
  large.fill(Colours[4]);
  WriteFile(Path("p4.jpg"), EncodeJpeg(large));
  ClickRow(4);
  EXPECT_TRUE(SameColour(ShownColour(), Colours[4]));
  EXPECT_EQ(m_form->Player().position(), 13000);
  EXPECT_EQ(m_dialogs->Errors.size(), 1u);
  // The photo clicked rots while on screen; the window grows and asks for
  // a sharper picture: that is a notice, the click long answered.
  WriteFile(Path("p4.jpg"), QByteArray(2000, 'x'));
  m_form->resize(m_form->size() + QSize(300, 200));
  ASSERT_TRUE(RunEventsUntil([&] { return !m_form->Image1->Notice().isEmpty(); }));
  EXPECT_TRUE(m_form->Image1->Notice().startsWith(QStringLiteral("p4.jpg\n")));
  EXPECT_EQ(ErrorTexts().size(), 1u);
}

TEST_F(VanishedPhotosTest, ThumbnailsAndHoverPassOverTheDamagedPhotos) {
  TTimeline* timeline = m_form->Timeline1;
  auto* picture = timeline->markPreview()->findChild<QLabel*>(QStringLiteral("MarkPreviewPicture"));
  auto* text = timeline->markPreview()->findChild<QLabel*>(QStringLiteral("MarkPreviewText"));
  ASSERT_TRUE(picture && text);
  for (const int photo : {1, 2, 3, 0}) {
    QTest::mouseMove(timeline, QPoint(timeline->columnOf(1000 + 3000 * photo) + 1, 30));
    ASSERT_TRUE(timeline->markPreview()->isVisible()) << photo;
    EXPECT_TRUE(text->text().contains(QStringLiteral("p%1.jpg").arg(photo)));
  }
  // The good photo's thumbnail comes; the broken ones before it did no harm.
  ASSERT_TRUE(RunEventsUntil([&] { return !picture->pixmap().isNull(); }));

  // A new list whose files rot before its thumbnails are made: the good
  // rows get theirs, the others none.
  std::vector<std::pair<QString, double>> photos;
  for (int i = 0; i < 5; ++i)
    photos.push_back({WritePhoto(QStringLiteral("t%1.jpg").arg(i), Colours[i]), T0});
  SetPhotos(photos);
  Spoil(QStringLiteral("t"));
  m_form->FillPhotoList();
  TListThumbnails& thumbnails = m_form->ListThumbnails();
  ASSERT_TRUE(RunEventsUntil([&] {
    return thumbnails.Pending() == 0 && !CellData(*m_form, 4, 0, Qt::DecorationRole).isNull();
  }));
  for (int row = 0; row < 5; ++row) {
    const bool sound = row == 0 || row == 4;
    const QVariant icon = CellData(*m_form, row, 0, Qt::DecorationRole);
    EXPECT_EQ(!icon.isNull(), sound) << row;
  }
  EXPECT_TRUE(m_dialogs->Errors.empty());
}

TEST_F(VanishedPhotosTest, ExportWritesTheGoodPhotosAndNamesTheOthers) {
  ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("corrected")));
  TExportOptions options;
  options.PhotosDir = Path("corrected").toStdString();
  options.CsvPath = Path("photos.csv").toStdString();
  options.VideoPath = Path("event.mp4").toStdString();
  options.VideoHeight = 720;
  const TExportReport report = RunExport(JobFromEvent(m_form->Session().CurrentEvent()), options);
  // Each damaged photo is named for the video, and the vanished one for
  // the copies; the good ones are in the video.
  std::string video;
  std::string copies;
  for (const std::string& problem : report.Problems)
    (problem.find("video") != std::string::npos ? video : copies) += problem + '\n';
  for (const char* name : {"p1.jpg", "p2.jpg", "p3.jpg"})
    EXPECT_THAT(video, testing::HasSubstr(name));
  for (const char* name : {"p0.jpg", "p4.jpg"})
    EXPECT_THAT(video, testing::Not(testing::HasSubstr(name)));
  EXPECT_THAT(copies, testing::HasSubstr("p1.jpg: cannot be read"));
  EXPECT_TRUE(QFile::exists(Path("corrected/p0.jpg")));
  EXPECT_TRUE(QFile::exists(Path("corrected/p4.jpg")));
  EXPECT_FALSE(QFile::exists(Path("corrected/p1.jpg")));
  EXPECT_GT(QFileInfo(Path("event.mp4")).size(), 0);
  EXPECT_GT(QFileInfo(Path("photos.csv")).size(), 0);
}

}  // namespace
