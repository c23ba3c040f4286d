// A camera raw file and the JPEG of its shot in the window: one photo in the
// list and on the timeline, whichever way the photos come (a folder on the
// command line, a drop, files added later), its raw file named in the
// list's tooltip and the hover; a setting of the main window, kept between
// runs, shows both.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSettings>
#include <QUrl>
#include <filesystem>

#include "MainWindow.h"
#include "RawBuilder.h"
#include "Timeline.h"
#include "WindowFixture.h"

namespace {

using testing::ElementsAre;
using testing::Pair;
using testing::UnorderedElementsAre;

QByteArray Bytes(const std::string& s) {
  return QByteArray(s.data(), qsizetype(s.size()));
}

// A JPEG as a camera writes it beside its raw file: DateTimeOriginal and,
// where given, its sub-seconds.
QByteArray CameraJpeg(const std::string& shot, const std::string& subSeconds) {
  using namespace exiftest;
  TiffBuilder tiff;
  const int exif = tiff.AddIfd();
  tiff.Ascii(0, kMake, "Canon").Ascii(0, kModel, "Canon EOS R5").Pointer(0, kExifOffset, exif);
  tiff.Ascii(exif, kDateTimeOriginal, shot);
  if (!subSeconds.empty()) tiff.Ascii(exif, kSubSecTimeOriginal, subSeconds);
  return Bytes(JpegBuilder().App1Exif(tiff.Build()).Sos().Result());
}

// The raw files of the tests: a TIFF-structured raw taken at RawShot.25.
QByteArray CameraRaw() {
  return Bytes(rawtest::RawFile());
}

std::string NameOf(const std::string& path) {
  return path.empty() ? std::string() : std::filesystem::path(path).filename().string();
}

class RawPairsWindowTest : public WindowTest {
 protected:
  // A folder of a shot in both files, a JPEG alone, a raw file alone, and a
  // JPEG and a raw file of one name taken three seconds apart.
  QString WriteShots() {
    QDir(m_dir.path()).mkdir(QStringLiteral("shots"));
    const auto write = [&](const char* name, const QByteArray& bytes) {
      WriteFile(Path(QStringLiteral("shots/") + QString::fromLatin1(name)), bytes);
    };
    write("IMG_0001.JPG", CameraJpeg(rawtest::RawShot, "25"));
    write("img_0001.cr2", CameraRaw());
    write("IMG_0002.JPG", CameraJpeg("2023:09:30 14:05:08", ""));
    write("IMG_0003.NEF", CameraRaw());
    write("IMG_0004.JPG", CameraJpeg("2023:09:30 14:05:09", "25"));
    write("IMG_0004.CR2", CameraRaw());
    return Path(QStringLiteral("shots"));
  }

  // Each photo's file name and its raw file's, in list order.
  std::vector<std::pair<std::string, std::string>> Listed() const {
    std::vector<std::pair<std::string, std::string>> listed;
    for (const tpic& photo : m_form->Session().Sync().Photos)
      listed.emplace_back(NameOf(photo.FileName), NameOf(photo.RawFile));
    return listed;
  }

  // The shots as the folder's pairing leaves them, in time order: photos of
  // one time in name order.
  void ExpectPairedShots() const {
    EXPECT_THAT(Listed(), ElementsAre(Pair("IMG_0001.JPG", "img_0001.cr2"),
                                      Pair("IMG_0003.NEF", ""), Pair("IMG_0004.CR2", ""),
                                      Pair("IMG_0002.JPG", ""), Pair("IMG_0004.JPG", "")));
  }
};

TEST_F(RawPairsWindowTest, AFolderOnTheCommandLineJoinsEachShotsRawFileToItsJpeg) {
  const QString shots = WriteShots();
  m_form->OpenArguments({WriteRecording(QStringLiteral("take.wav"), 60000), shots});
  ASSERT_TRUE(m_form->Player().isOpen());
  ExpectPairedShots();
  EXPECT_TRUE(ErrorTexts().empty());
  // The list names the raw file of the pair, and only there.
  ASSERT_EQ(m_form->ValueListEditor1->RowCount(), 5);
  EXPECT_EQ(CellData(*m_form, 0, 0, Qt::ToolTipRole).toString(),
            QStringLiteral("RAW: img_0001.cr2"));
  for (int row = 1; row < 5; ++row)
    EXPECT_EQ(CellData(*m_form, row, 0, Qt::ToolTipRole).toString(), QString()) << row;
}

TEST_F(RawPairsWindowTest, DroppedFilesAndFilesAddedLaterJoinTheirShotsPhoto) {
  const QString shots = WriteShots();
  WriteFile(shots + QStringLiteral("/IMG_0005.JPG"), CameraJpeg(rawtest::RawShot, ""));
  WriteFile(shots + QStringLiteral("/IMG_0005.ARW"), CameraRaw());
  const auto path = [&](const char* name) {
    return (shots + u'/' + QString::fromLatin1(name)).toStdString();
  };
  OpenRecording(60000);
  Drop({shots + QStringLiteral("/img_0001.cr2"), shots + QStringLiteral("/IMG_0002.JPG")});
  EXPECT_THAT(Listed(), ElementsAre(Pair("img_0001.cr2", ""), Pair("IMG_0002.JPG", "")));
  // The JPEG added later takes the raw file's row, so that the rows listed
  // keep their places; the raw file given again is not listed twice.
  m_form->Session().AddPhotos({path("IMG_0001.JPG"), path("img_0001.cr2")});
  EXPECT_THAT(Listed(),
              ElementsAre(Pair("IMG_0001.JPG", "img_0001.cr2"), Pair("IMG_0002.JPG", "")));
  // A raw file added to its JPEG listed already joins it; one of another
  // name, or of the same name and another time, does not.
  m_form->Session().AddPhotos({path("IMG_0005.JPG"), path("IMG_0004.JPG")});
  m_form->Session().AddPhotos({path("IMG_0005.ARW"), path("IMG_0003.NEF"), path("IMG_0004.CR2")});
  EXPECT_THAT(Listed(), ElementsAre(Pair("IMG_0001.JPG", "img_0001.cr2"), Pair("IMG_0002.JPG", ""),
                                    Pair("IMG_0005.JPG", "IMG_0005.ARW"), Pair("IMG_0004.JPG", ""),
                                    Pair("IMG_0003.NEF", ""), Pair("IMG_0004.CR2", "")));
  m_form->Session().AddPhotos({path("IMG_0005.ARW")});
  EXPECT_EQ(Listed().size(), 6u);
}

TEST_F(RawPairsWindowTest, TheTimelineHoverNamesThePairsRawFile) {
  WriteFile(Path(QStringLiteral("IMG_0001.JPG")), CameraJpeg(rawtest::RawShot, "25"));
  WriteFile(Path(QStringLiteral("IMG_0001.CR2")), CameraRaw());
  WriteFile(Path(QStringLiteral("IMG_0002.JPG")), CameraJpeg("2023:09:30 14:05:16", ""));
  m_form->OpenArguments({WriteRecording(QStringLiteral("take.wav"), 60000),
                         Path(QStringLiteral("IMG_0001.CR2")), Path(QStringLiteral("IMG_0001.JPG")),
                         Path(QStringLiteral("IMG_0002.JPG"))});
  ASSERT_EQ(m_form->Session().Sync().Photos.size(), 2u);
  m_form->TrackBar1->setValue(2000);
  ClickRow(0);
  QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);
  ASSERT_TRUE(m_form->CheckBox1->isChecked());
  TTimeline* timeline = m_form->Timeline1;
  const std::vector<TTimelineMark>& marks = timeline->marks();
  ASSERT_EQ(marks.size(), 2u);
  const auto hover = [&](std::size_t mark) {
    QTest::mouseMove(timeline, QPoint(timeline->columnOf(marks[mark].PositionMs) + 1, 30));
    auto* label = timeline->markPreview()->findChild<QLabel*>(QStringLiteral("MarkPreviewText"));
    return label && timeline->markPreview()->isVisible() ? label->text() : QString();
  };
  EXPECT_EQ(marks[0].Name, QStringLiteral("IMG_0001.JPG"));
  const QString paired = hover(0);
  EXPECT_TRUE(paired.contains(QStringLiteral("IMG_0001.JPG"))) << paired.toStdString();
  EXPECT_TRUE(paired.contains(QStringLiteral("RAW: IMG_0001.CR2"))) << paired.toStdString();
  EXPECT_EQ(marks[1].Name, QStringLiteral("IMG_0002.JPG"));
  const QString alone = hover(1);
  EXPECT_TRUE(alone.contains(QStringLiteral("IMG_0002.JPG"))) << alone.toStdString();
  EXPECT_FALSE(alone.contains(QStringLiteral("RAW"))) << alone.toStdString();
}

// The setting, through the main window's menu and its habits file.
class RawPairSettingTest : public testing::Test {
 protected:
  std::unique_ptr<TMainWindow> Make() {
    auto dialogs = std::make_unique<TScriptedDialogs>();
    auto form = std::make_unique<TForm1>(
        std::make_unique<MediaPlayer>(std::make_unique<VirtualClockOutput>()), std::move(dialogs));
    return std::make_unique<TMainWindow>(
        std::move(form), std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("habits.ini")),
                                                     QSettings::IniFormat));
  }

  static QAction* Setting(const TMainWindow& window) {
    return window.menuBar()->findChild<QAction*>(QStringLiteral("RawBesideJpegAction"));
  }

  static std::vector<std::pair<std::string, std::string>> Listed(TMainWindow& window) {
    std::vector<std::pair<std::string, std::string>> listed;
    for (const tpic& photo : window.Form().Session().Sync().Photos)
      listed.emplace_back(NameOf(photo.FileName), NameOf(photo.RawFile));
    return listed;
  }

  QTemporaryDir m_dir;
};

TEST_F(RawPairSettingTest, ShowingBothPartsThePairsAndIsKeptForTheNextRun) {
  const QString jpeg = m_dir.filePath(QStringLiteral("IMG_0001.JPG"));
  const QString raw = m_dir.filePath(QStringLiteral("IMG_0001.CR2"));
  WriteFile(jpeg, CameraJpeg(rawtest::RawShot, ""));
  WriteFile(raw, CameraRaw());
  {
    const std::unique_ptr<TMainWindow> window = Make();
    QAction* both = Setting(*window);
    ASSERT_NE(both, nullptr);
    EXPECT_TRUE(both->isCheckable());
    EXPECT_FALSE(both->isChecked());
    window->Form().ReplacePhotos({jpeg, raw});
    EXPECT_THAT(Listed(*window), ElementsAre(Pair("IMG_0001.JPG", "IMG_0001.CR2")));
    both->trigger();
    // The raw file comes back with its own facts: its time to the
    // millisecond, as its file holds it.
    EXPECT_THAT(Listed(*window),
                UnorderedElementsAre(Pair("IMG_0001.JPG", ""), Pair("IMG_0001.CR2", "")));
    EXPECT_EQ(window->Form().ValueListEditor1->RowCount(), 2);
    for (const tpic& photo : window->Form().Session().Sync().Photos)
      if (NameOf(photo.FileName) == "IMG_0001.CR2") {
        EXPECT_TRUE(photo.SubSeconds);
        EXPECT_EQ(DateTimeToMs(photo.ShotTime) % 1000, 250);
      }
    // Photos given now stay two.
    window->Form().ReplacePhotos({jpeg, raw});
    EXPECT_EQ(Listed(*window).size(), 2u);
    window->close();
  }
  {
    const std::unique_ptr<TMainWindow> window = Make();
    ASSERT_TRUE(Setting(*window)->isChecked());
    window->Form().ReplacePhotos({jpeg, raw});
    EXPECT_EQ(Listed(*window).size(), 2u);
    // Off again: the two join at once.
    Setting(*window)->trigger();
    EXPECT_THAT(Listed(*window), ElementsAre(Pair("IMG_0001.JPG", "IMG_0001.CR2")));
    EXPECT_EQ(window->Form().ValueListEditor1->RowCount(), 1);
    window->close();
  }
  const std::unique_ptr<TMainWindow> window = Make();
  EXPECT_FALSE(Setting(*window)->isChecked());
}

}  // namespace
