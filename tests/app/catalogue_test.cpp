#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QListView>
#include <QPushButton>
#include <QSet>
#include <filesystem>
#include <map>
#include <string>

#include "DamagedPhotos.h"
#include "ExifBuilder.h"
#include "ImgData.h"
#include "PhotoFacts.h"
#include "PhotoFolder.h"
#include "PhotoKinds.h"
#include "QtDialogs.h"
#include "WindowFixture.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

const QString Question = QStringLiteral("Guess images *.jpg placed in same folder?");

// ---------------------------------------------------------------------------
// The date/time text.

struct DateCase {
  const char* Text;
  int Year, Month, Day, Hour, Minute, Second;  // Year 0: the text gives 0
};

constexpr DateCase DateCases[] = {
    {"2009:03:31 14:22:05", 2009, 3, 31, 14, 22, 5},
    {"2024:02:29 00:00:01", 2024, 2, 29, 0, 0, 1},
    {"9999:12:31 23:59:59", 9999, 12, 31, 23, 59, 59},
    {"0001:01:01 00:00:00", 1, 1, 1, 0, 0, 0},
    // Lenient where a regional date reader is: blanks around, one-digit
    // fields, no seconds, no time.
    {"  2009:03:31 14:22:05  ", 2009, 3, 31, 14, 22, 5},
    {"2009:3:1 4:2:5", 2009, 3, 1, 4, 2, 5},
    {"2009:03:31 14:22", 2009, 3, 31, 14, 22, 0},
    {"2009:03:31", 2009, 3, 31, 0, 0, 0},
    // Written without its terminating zero: the reader loses the last digit.
    {"2009:03:31 14:22:0", 2009, 3, 31, 14, 22, 0},
    // Padded with zero bytes, which the reader writes as dots.
    {"2009:03:31 14:22:05.", 2009, 3, 31, 14, 22, 5},
    // Not a valid date and time.
    {"", 0, 0, 0, 0, 0, 0},
    {"                   ", 0, 0, 0, 0, 0, 0},
    {"    :  :     :  :  ", 0, 0, 0, 0, 0, 0},
    {"0000:00:00 00:00:00", 0, 0, 0, 0, 0, 0},
    {"2009:13:01 10:00:00", 0, 0, 0, 0, 0, 0},
    {"2009:00:10 10:00:00", 0, 0, 0, 0, 0, 0},
    {"2009:04:31 10:00:00", 0, 0, 0, 0, 0, 0},
    {"2009:02:29 10:00:00", 0, 0, 0, 0, 0, 0},
    {"2009:03:31 24:00:00", 0, 0, 0, 0, 0, 0},
    {"2009:03:31 14:60:00", 0, 0, 0, 0, 0, 0},
    {"2009:03:31 14:22:60", 0, 0, 0, 0, 0, 0},
    {"2009-03-31 14:22:05", 0, 0, 0, 0, 0, 0},
    {"2009/03/31 14:22:05", 0, 0, 0, 0, 0, 0},
    {"09:03:31 14:22:05", 0, 0, 0, 0, 0, 0},
    {"20090:03:31 14:22:05", 0, 0, 0, 0, 0, 0},
    {"2009:03:3114:22:05", 0, 0, 0, 0, 0, 0},
    {"2009:03:31 14:22:05 PM", 0, 0, 0, 0, 0, 0},
    {"2009:03:31 14", 0, 0, 0, 0, 0, 0},
    {"2009:03:31 14:22:", 0, 0, 0, 0, 0, 0},
    {"2009:03:31 -1:22:05", 0, 0, 0, 0, 0, 0},
    {"2009:03:31 14.22.05", 0, 0, 0, 0, 0, 0},
};

TEST(ParseExifDateTime, ReadsYearMonthDayHoursMinutesSecondsOrGivesZero) {
  for (const DateCase& c : DateCases) {
    const double expected =
        c.Year == 0 ? 0.0 : At(c.Year, c.Month, c.Day, c.Hour, c.Minute, c.Second);
    EXPECT_EQ(ParseExifDateTime(c.Text), expected) << '"' << c.Text << '"';
  }
  // Whole seconds land on the millisecond, as the list shows them.
  EXPECT_EQ(TRegionalSettings(QLocale(QLocale::English, QLocale::UnitedKingdom))
                .FormatDateTime(ParseExifDateTime("2009:03:31 14:22:05")),
            QStringLiteral("31/03/2009 14:22:05"));
  // A zero byte inside the text does not end it early.
  EXPECT_EQ(ParseExifDateTime(std::string_view("2009:03:31\0 14:22:05", 20)), 0.0);
}

// ---------------------------------------------------------------------------
// Photo files made in the test.

// The TIFF structure of a photo taken at `dateTime` (IFD0 pointing to an
// EXIF directory holding DateTimeOriginal), or one without any date.
std::string ExifTiff(const std::string& dateTime, bool withDate = true) {
  using namespace exiftest;
  TiffBuilder tiff;
  const int exif = tiff.AddIfd();
  tiff.Ascii(0, kMake, "Test camera").Pointer(0, kExifOffset, exif);
  tiff.Undefined(exif, kExifVersion, "0230");
  if (withDate) tiff.Ascii(exif, kDateTimeOriginal, dateTime);
  return tiff.Build();
}

QByteArray Bytes(const std::string& s) {
  return QByteArray(s.data(), qsizetype(s.size()));
}

// All the reader needs: the EXIF segment and a start of scan.
QByteArray MetadataOnlyPhoto(const std::string& dateTime) {
  return Bytes(exiftest::JpegBuilder().App1Exif(ExifTiff(dateTime)).Sos().Result());
}

// A photo of one colour that can also be shown, with the EXIF segment right
// after SOI.
QByteArray ShowablePhoto(QRgb colour, const std::string& tiff) {
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(colour);
  const QByteArray jpeg = EncodeJpeg(image);
  exiftest::JpegBuilder app1;
  app1.App1Exif(tiff);
  return jpeg.left(2) + Bytes(app1.Result()).mid(2) + jpeg.mid(2);
}

class CatalogueTest : public WindowTest {
 protected:
  QString WriteDated(const QString& name, const std::string& dateTime) {
    WriteFile(Path(name), MetadataOnlyPhoto(dateTime));
    return Path(name);
  }

  std::vector<std::string> PhotoNames() const {
    std::vector<std::string> names;
    for (const tpic& p : m_form->Session().Sync().Photos)
      names.push_back(std::filesystem::path(p.FileName).filename().string());
    return names;
  }

  std::vector<double> PhotoTimes() const {
    std::vector<double> times;
    for (const tpic& p : m_form->Session().Sync().Photos) times.push_back(p.ShotTime);
    return times;
  }

  // The list as "name|time" per row.
  std::vector<QString> Rows() const {
    std::vector<QString> rows;
    for (int r = 0; r < m_form->ValueListEditor1->RowCount(); ++r)
      rows.push_back(CellText(*m_form, r, 0) + u'|' + CellText(*m_form, r, 1));
    return rows;
  }

  QString Shown(double time) const { return m_form->Regional().FormatDateTime(time); }

  // Records, at the first pumping of messages after the question, whether
  // the window is enabled.
  void WatchEnabledAfterTheQuestion() {
    m_dialogs->OnQuestion = [this] {
      QTimer::singleShot(0, m_form.get(), [this] { m_enabledWhileLoading = m_form->isEnabled(); });
    };
  }

  int m_enabledWhileLoading = -1;
};

// ---------------------------------------------------------------------------
// "Open sound...": the photos of the recording's folder.

TEST_F(CatalogueTest, FolderCollectionTakesEveryPhotoFileInNameOrder) {
  WriteDated(QStringLiteral("b.JPG"), "2009:03:31 10:00:02");
  WriteDated(QStringLiteral("a.jpg"), "2009:03:31 10:00:01");
  WriteDated(QStringLiteral("C.Jpg"), "2009:03:31 10:00:03");
  WriteDated(QStringLiteral(".hidden.jpg"), "2009:03:31 10:00:00");
  const QString readOnly = WriteDated(QStringLiteral("readonly.jpg"), "2009:03:31 10:00:04");
  QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
  // Every ending the photo area shows is collected, as the picture dialog
  // offers them.
  WriteDated(QStringLiteral("d.jpeg"), "2009:03:31 10:00:06");
  WriteDated(QStringLiteral("f.jpe"), "2009:03:31 10:00:08");
  // Not collected: a folder named like a photo, other extensions.
  ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("sub.jpg")));
  WriteDated(QStringLiteral("sub.jpg/inner.jpg"), "2009:03:31 10:00:05");
  WriteDated(QStringLiteral("e.jpg.txt"), "2009:03:31 10:00:07");
  WriteFile(Path(QStringLiteral("notes.txt")), "notes");

  TimgData* const reader = m_form->Session().Reader();
  m_dialogs->QuestionAnswer = true;
  WatchEnabledAfterTheQuestion();
  OpenRecording(30000);

  EXPECT_THAT(m_dialogs->Questions, ElementsAre(Question));
  EXPECT_THAT(PhotoNames(), ElementsAre(".hidden.jpg", "a.jpg", "b.JPG", "C.Jpg", "readonly.jpg",
                                        "d.jpeg", "f.jpe"));
  for (const tpic& p : m_form->Session().Sync().Photos)
    EXPECT_EQ(QFileInfo(QString::fromStdString(p.FileName)).absolutePath(),
              QFileInfo(m_dir.path()).absoluteFilePath())
        << p.FileName;
  std::vector<double> times;
  for (int second : {0, 1, 2, 3, 4, 6, 8}) times.push_back(At(2009, 3, 31, 10, 0, second));
  EXPECT_THAT(PhotoTimes(), ElementsAreArray(times));
  EXPECT_THAT(Rows(), ElementsAre(QStringLiteral(".hidden.jpg|") + Shown(times[0]),
                                  QStringLiteral("a.jpg|") + Shown(times[1]),
                                  QStringLiteral("b.JPG|") + Shown(times[2]),
                                  QStringLiteral("C.Jpg|") + Shown(times[3]),
                                  QStringLiteral("readonly.jpg|") + Shown(times[4]),
                                  QStringLiteral("d.jpeg|") + Shown(times[5]),
                                  QStringLiteral("f.jpe|") + Shown(times[6])));
  // The window was disabled while reading, and is usable again; the one
  // reader of the run did the reading.
  EXPECT_EQ(m_enabledWhileLoading, 0);
  EXPECT_TRUE(m_form->isEnabled());
  EXPECT_EQ(m_form->Session().Reader(), reader);
  // Loading selects nothing and shows nothing.
  EXPECT_EQ(m_form->ValueListEditor1->CurrentRow(), -1);
  EXPECT_TRUE(m_form->Image1->Picture().isNull());
  EXPECT_EQ(m_form->Session().ShownIndex(), -1);
  EXPECT_TRUE(m_dialogs->Errors.empty());
}

TEST_F(CatalogueTest, DamagedPhotosInAFolderOfTwoThousandAreAllListed) {
  const std::vector<exiftest::TPhoto> photos = exiftest::DamagedFolder(2000);
  for (const exiftest::TPhoto& photo : photos)
    WriteFile(Path(QString::fromStdString(photo.Name)),
              QByteArray(photo.Bytes.data(), qsizetype(photo.Bytes.size())));

  m_dialogs->QuestionAnswer = true;
  OpenRecording(30000);

  // Every photo has its row, in time order (ties by name); an intact EXIF
  // segment keeps its time, a damaged one may lose it (time 0) but never
  // the row.
  ASSERT_EQ(m_form->Session().Sync().Photos.size(), photos.size());
  EXPECT_EQ(m_form->ValueListEditor1->RowCount(), int(photos.size()));
  std::map<std::string, const tpic*> listed;
  for (std::size_t i = 0; i < photos.size(); ++i) {
    const tpic& row = m_form->Session().Sync().Photos[i];
    listed[std::filesystem::path(row.FileName).filename().string()] = &row;
    if (i > 0) {
      const tpic& before = m_form->Session().Sync().Photos[i - 1];
      EXPECT_TRUE(before.ShotTime < row.ShotTime ||
                  (before.ShotTime == row.ShotTime && before.FileName < row.FileName))
          << i;
    }
  }
  for (const exiftest::TPhoto& photo : photos) {
    ASSERT_EQ(listed.count(photo.Name), 1u) << photo.Name;
    if (photo.ExifIntact) {
      EXPECT_EQ(listed[photo.Name]->ShotTime, ParseExifDateTime(photo.Shot)) << photo.Name;
    }
  }
  EXPECT_TRUE(m_form->isEnabled());
  EXPECT_TRUE(m_dialogs->Errors.empty());
}

TEST_F(CatalogueTest, FolderWithoutPhotosSaysSoAndClearsThePhotoArea) {
  SetPhotos({{WritePhoto(QStringLiteral("old.jpeg"), 0xFFFF0000), At(2009, 1, 1, 1)}});
  ClickRow(0);
  ASSERT_TRUE(SameColour(ShownColour(), 0xFFFF0000));
  QFile::remove(Path(QStringLiteral("old.jpeg")));
  m_dialogs->QuestionAnswer = true;
  OpenRecording(30000);
  EXPECT_TRUE(m_form->Session().Sync().Photos.empty());
  EXPECT_EQ(m_form->ValueListEditor1->RowCount(), 0);
  EXPECT_TRUE(m_form->Image1->Picture().isNull());
  EXPECT_EQ(m_form->Image1->Notice(),
            QStringLiteral("No photos in \"%1\"").arg(QDir::toNativeSeparators(m_dir.path())));
  EXPECT_TRUE(m_form->isEnabled());
  // Said in the window, not in a box.
  EXPECT_TRUE(m_dialogs->Errors.empty());

  // Photos found later take the notice away.
  WriteDated(QStringLiteral("new.jpg"), "2009:03:31 10:00:02");
  OpenRecording(30000);
  EXPECT_THAT(PhotoNames(), ElementsAre("new.jpg"));
  EXPECT_TRUE(m_form->Image1->Notice().isEmpty());
}

TEST_F(CatalogueTest, AnotherRecordingStartsUnsynchronisedAndNoKeepsThePhotos) {
  const double t = At(2009, 3, 31, 10);
  SetPhotos({{WritePhoto(QStringLiteral("x.jpeg"), 0xFFFF0000), t},
             {WritePhoto(QStringLiteral("y.jpeg"), 0xFF00FF00), t + 5000 / MsPerDay}});
  OpenRecording(30000);
  m_form->TrackBar1->setValue(4000);
  ClickRow(1);
  QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);
  ASSERT_TRUE(m_form->CheckBox1->isChecked());
  const std::vector<QString> rows = Rows();
  WriteDated(QStringLiteral("new.jpg"), "2010:01:01 00:00:01");

  m_dialogs->QuestionAnswer = false;
  m_dialogs->OpenAnswers.push_back(WriteRecording(QStringLiteral("second.wav"), 20000));
  QTest::mouseClick(m_form->Button1, Qt::LeftButton);

  EXPECT_EQ(m_dialogs->Questions.size(), 2u);
  EXPECT_EQ(m_form->TrackBar1->maximum(), 20000);
  EXPECT_THAT(PhotoNames(), ElementsAre("x.jpeg", "y.jpeg"));
  EXPECT_THAT(PhotoTimes(), ElementsAre(t, t + 5000 / MsPerDay));
  EXPECT_EQ(Rows(), rows);
  // The first recording's pair would tie this one to another clock.
  EXPECT_EQ(m_form->Session().Sync().TimeOrigin, 0);
  EXPECT_EQ(m_form->Session().Sync().TimeShift, 0);
  EXPECT_FALSE(m_form->CheckBox1->isChecked());
  EXPECT_EQ(m_form->L_torigin->text(), QStringLiteral("<>"));
  EXPECT_TRUE(m_form->isEnabled());
  // The first recording's event stayed beside it; nothing was kept yet for
  // the second.
  EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("take.chronolux"))));
  EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("second.chronolux"))));

  // Yes replaces the photos with the folder's, the .jpeg files among them.
  m_dialogs->QuestionAnswer = true;
  m_dialogs->OpenAnswers.push_back(Path(QStringLiteral("second.wav")));
  QTest::mouseClick(m_form->Button1, Qt::LeftButton);
  EXPECT_THAT(PhotoNames(), ElementsAre("x.jpeg", "y.jpeg", "new.jpg"));
  EXPECT_EQ(m_form->Session().Sync().TimeShift, 0);
  EXPECT_TRUE(m_dialogs->Errors.empty());
}

TEST_F(CatalogueTest, FolderThatCannotBeListedIsReportedAndChangesNothing) {
  SetPhotos({{WritePhoto(QStringLiteral("x.jpeg"), 0xFFFF0000), At(2009, 1, 1, 1)}});
  QTemporaryDir elsewhere;
  const QString folder = elsewhere.filePath(QStringLiteral("event"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString recording = folder + QStringLiteral("/take.wav");
  WriteFile(recording, SilentWav(5000));
  m_dialogs->OpenAnswers.push_back(recording);
  m_dialogs->QuestionAnswer = true;
  // The folder goes away while the question is open.
  m_dialogs->OnQuestion = [&] { ASSERT_TRUE(QDir(folder).removeRecursively()); };
  QTest::mouseClick(m_form->Button1, Qt::LeftButton);

  ASSERT_EQ(m_dialogs->Errors.size(), 1u);
  EXPECT_TRUE(m_dialogs->Errors[0].Text.startsWith(QStringLiteral("Cannot list the folder ")))
      << m_dialogs->Errors[0].Text.toStdString();
  EXPECT_THAT(PhotoNames(), ElementsAre("x.jpeg"));
  EXPECT_EQ(m_form->ValueListEditor1->RowCount(), 1);
  EXPECT_TRUE(m_form->isEnabled());
}

// ---------------------------------------------------------------------------
// "open images...": the picture dialog.

TEST_F(CatalogueTest, PickedPhotosReplaceThePhotosInTimeOrder) {
  const double t5 = At(2009, 3, 31, 14, 22, 5);
  const double t7 = At(2009, 3, 31, 14, 22, 7);
  const double t9 = At(2009, 3, 31, 14, 22, 9);
  SetPhotos({{WritePhoto(QStringLiteral("old.jpeg"), 0xFFFF0000), At(2001, 1, 1)}});
  m_form->Session().MutableSync().TimeOrigin = At(2001, 1, 1);
  m_form->Session().MutableSync().TimeShift = 777;
  m_form->Session().SetShownIndex(0);
  const QString later = WriteDated(QStringLiteral("later.jpeg"), "2009:03:31 14:22:09");
  const QString earlier = WriteDated(QStringLiteral("earlier.JPE"), "2009:03:31 14:22:05");
  const QString tiff = Path(QStringLiteral("scan.tif"));
  WriteFile(tiff, Bytes(ExifTiff("2009:03:31 14:22:07")));
  m_dialogs->PictureAnswers.push_back({later, earlier, tiff});
  m_dialogs->OnPictureDialog = [this] { m_enabledWhileLoading = m_form->isEnabled(); };
  QTest::mouseClick(m_form->Button2, Qt::LeftButton);

  EXPECT_THAT(PhotoNames(), ElementsAre("earlier.JPE", "scan.tif", "later.jpeg"));
  EXPECT_THAT(PhotoTimes(), ElementsAre(t5, t7, t9));
  EXPECT_EQ(m_form->Session().Sync().Photos[2].FileName, later.toStdString());
  EXPECT_THAT(Rows(), ElementsAre(QStringLiteral("earlier.JPE|") + Shown(t5),
                                  QStringLiteral("scan.tif|") + Shown(t7),
                                  QStringLiteral("later.jpeg|") + Shown(t9)));
  EXPECT_EQ(m_form->Session().ShownIndex(), -1);
  EXPECT_EQ(m_form->Session().Sync().TimeOrigin, At(2001, 1, 1));
  EXPECT_EQ(m_form->Session().Sync().TimeShift, 777);
  EXPECT_EQ(m_enabledWhileLoading, 0);
  EXPECT_TRUE(m_form->isEnabled());
  EXPECT_TRUE(m_form->Panel3->isHidden());
  EXPECT_TRUE(m_dialogs->Errors.empty());
  EXPECT_TRUE(m_dialogs->Questions.empty());
}

TEST_F(CatalogueTest, PictureDialogStartsInTheRecordingsFolderAndOffersTheLoadableFormats) {
  QTest::mouseClick(m_form->Button2, Qt::LeftButton);  // cancelled, nothing chosen yet
  OpenRecording(10000);
  QTest::mouseClick(m_form->Button2, Qt::LeftButton);
  ASSERT_EQ(m_dialogs->PictureDialogs.size(), 2u);
  EXPECT_EQ(m_dialogs->PictureDialogs[0].InitialDir, QString());
  EXPECT_EQ(QFileInfo(m_dialogs->PictureDialogs[1].InitialDir).canonicalFilePath(),
            QFileInfo(m_dir.path()).canonicalFilePath());

  // An entry for all of them first, then each kind; JPEG and bitmaps among
  // them.
  const QStringList parts = m_dialogs->PictureDialogs[1].Filter.split(u'|');
  ASSERT_EQ(parts.size() % 2, 0);
  ASSERT_GE(parts.size(), 4);
  const QStringList all = parts[1].split(u';');
  QStringList each;
  for (qsizetype i = 3; i < parts.size(); i += 2) each += parts[i].split(u';');
  EXPECT_EQ(QSet<QString>(all.begin(), all.end()), QSet<QString>(each.begin(), each.end()));
  for (const char* pattern : {"*.jpg", "*.jpeg", "*.jpe", "*.bmp"})
    EXPECT_TRUE(all.contains(QString::fromLatin1(pattern))) << pattern;
}

TEST_F(CatalogueTest, PictureDialogAndFolderCollectionTakeTheOneListOfPhotoKinds) {
  // A file of every ending of the list, in upper case too, and others.
  QSet<QString> listed;
  QStringList expected;
  for (const TPhotoKindInfo& kind : PhotoKinds())
    for (const std::string_view ending : kind.Endings) {
      const QString text = QString::fromLatin1(ending.data(), qsizetype(ending.size()));
      listed << u'*' + text;
      for (const QString& name :
           {QStringLiteral("lower") + text, QStringLiteral("UPPER") + text.toUpper()}) {
        WriteFile(Path(name), "x");
        expected << Path(name);
      }
    }
  for (const char* other : {"a.txt", "b.jpg.txt", "c.png", "d.wav", "ejpg"})
    WriteFile(Path(QString::fromLatin1(other)), "x");
  ASSERT_GE(listed.size(), 7);  // .jpg .jpeg .jpe .heic .heif .hif .bmp

  QStringList collected;
  for (const std::string& path : ListFolderPhotos(m_dir.path().toStdString()))
    collected << QString::fromStdString(path);
  collected.sort();
  expected.sort();
  EXPECT_EQ(collected, expected);

  // The dialog's patterns are the list's, no more and no fewer.
  QTest::mouseClick(m_form->Button2, Qt::LeftButton);
  ASSERT_EQ(m_dialogs->PictureDialogs.size(), 1u);
  const QStringList parts = m_dialogs->PictureDialogs[0].Filter.split(u'|');
  ASSERT_GE(parts.size(), 2);
  const QStringList all = parts[1].split(u';');
  EXPECT_EQ(QSet<QString>(all.begin(), all.end()), listed);
}

TEST_F(CatalogueTest, CancelledPictureDialogOnlyPutsTheTipsAway) {
  const double t = At(2009, 3, 31, 10);
  SetPhotos({{WritePhoto(QStringLiteral("x.jpeg"), 0xFFFF0000), t}});
  m_form->Session().SetShownIndex(0);
  m_dialogs->PictureAnswers.push_back({});
  QTest::mouseClick(m_form->Button2, Qt::LeftButton);
  EXPECT_EQ(m_dialogs->PictureDialogs.size(), 1u);
  EXPECT_THAT(PhotoNames(), ElementsAre("x.jpeg"));
  EXPECT_EQ(Rows().size(), 1u);
  EXPECT_EQ(m_form->Session().ShownIndex(), 0);
  EXPECT_TRUE(m_form->Panel3->isHidden());
  EXPECT_FALSE(m_form->SpeedButton1->isHidden());
  EXPECT_TRUE(m_form->isEnabled());
}

TEST_F(CatalogueTest, ErrorInThePictureDialogIsReportedAndTheWindowEnabledAgain) {
  m_dialogs->OnPictureDialog = [] { throw std::runtime_error("Dialog failed"); };
  QTest::mouseClick(m_form->Button2, Qt::LeftButton);
  EXPECT_THAT(ErrorTexts(), ElementsAre(QStringLiteral("Dialog failed.")));
  EXPECT_TRUE(m_form->isEnabled());
}

TEST_F(CatalogueTest, PhotosWithoutAReadableTimeAreListedAtZero) {
  using namespace exiftest;
  const std::pair<const char*, QByteArray> files[] = {
      {"plain.jpg", EncodeJpeg(QImage(8, 8, QImage::Format_RGB32))},  // no EXIF at all
      {"nodate.jpg", Bytes(JpegBuilder().App1Exif(ExifTiff("", false)).Sos().Result())},
      {"blank.jpg", MetadataOnlyPhoto("    :  :     :  :  ")},
      {"zero.jpg", MetadataOnlyPhoto("0000:00:00 00:00:00")},
      {"month13.jpg", MetadataOnlyPhoto("2009:13:01 10:00:00")},
      {"damaged.jpg", QByteArray("not a photo at all")},
      {"badexif.jpg",
       Bytes(JpegBuilder().Segment(0xE1, std::string("Exif\0\0XX*\0garbage", 17)).Sos().Result())},
      {"comment.jpg", Bytes(JpegBuilder().Com("2009:03:31 14:22:05").Sos().Result())},
      {"picture.bmp", QByteArray("BM")},
      {"empty.jpg", QByteArray()},
  };
  QStringList picked;
  for (const auto& [name, bytes] : files) {
    WriteFile(Path(QString::fromLatin1(name)), bytes);
    picked << Path(QString::fromLatin1(name));
  }
  picked << Path(QStringLiteral("missing.jpg"));
  const QString dated = WriteDated(QStringLiteral("dated.jpg"), "2009:03:31 14:22:05");
  picked << dated;
  m_dialogs->PictureAnswers.push_back(picked);
  QTest::mouseClick(m_form->Button2, Qt::LeftButton);

  ASSERT_EQ(m_form->Session().Sync().Photos.size(), std::size(files) + 2);
  for (std::size_t i = 0; i + 1 < m_form->Session().Sync().Photos.size(); ++i) {
    EXPECT_EQ(m_form->Session().Sync().Photos[i].ShotTime, 0.0)
        << m_form->Session().Sync().Photos[i].FileName;
    // Time 0 is no time: the row shows none (it still sorts as 0).
    EXPECT_EQ(CellText(*m_form, int(i), 1), QString());
  }
  // The reader is in a good state after them: the last photo has its time.
  EXPECT_EQ(m_form->Session().Sync().Photos.back().ShotTime, At(2009, 3, 31, 14, 22, 5));
  EXPECT_TRUE(m_dialogs->Errors.empty());
  EXPECT_TRUE(m_form->isEnabled());
}

// Times shown to the second are rounded to it; a time with its milliseconds
// shows its own second before them.
TEST_F(CatalogueTest, SubSecondTimesShowTheirOwnSecondBeforeTheirMilliseconds) {
  const double second = At(2024, 6, 15, 14, 31, 31);
  TSyncState& sync = m_form->Session().MutableSync();
  sync.Photos = {{Path(QStringLiteral("a.jpg")).toStdString(), second + 600 / MsPerDay},
                 {Path(QStringLiteral("b.jpg")).toStdString(), second + 999 / MsPerDay},
                 {Path(QStringLiteral("c.jpg")).toStdString(), second}};
  m_form->FillPhotoList();
  EXPECT_THAT(Rows(), ElementsAre(QStringLiteral("a.jpg|") + Shown(second) + QStringLiteral(".600"),
                                  QStringLiteral("b.jpg|") + Shown(second) + QStringLiteral(".999"),
                                  QStringLiteral("c.jpg|") + Shown(second)));
}

TEST_F(CatalogueTest, NameWithAnEqualsSignSplitsItsRowButKeepsItsPhoto) {
  const QString odd = Path(QStringLiteral("a=b.jpg"));
  WriteFile(odd, ShowablePhoto(0xFF00FF00, ExifTiff("2009:03:31 14:22:05")));
  const QString plain = Path(QStringLiteral("c.jpg"));
  WriteFile(plain, ShowablePhoto(0xFFFF0000, ExifTiff("2009:03:31 14:22:06")));
  m_dialogs->PictureAnswers.push_back({plain, odd});
  QTest::mouseClick(m_form->Button2, Qt::LeftButton);

  // a=b.jpg, a second earlier, comes first.
  ASSERT_EQ(m_form->ValueListEditor1->RowCount(), 2);
  EXPECT_EQ(CellText(*m_form, 0, 0), QStringLiteral("a"));
  EXPECT_EQ(CellText(*m_form, 0, 1), QStringLiteral("b.jpg=") + Shown(At(2009, 3, 31, 14, 22, 5)));
  ClickRow(0);
  EXPECT_TRUE(SameColour(ShownColour(), 0xFF00FF00));
  ClickRow(1);
  EXPECT_TRUE(SameColour(ShownColour(), 0xFFFF0000));
}

TEST_F(CatalogueTest, FollowerShowsTheFirstPhotoOfANewSetAtOnce) {
  // The photo of the previous set at index 0 is on screen; the new set's
  // photo 0 replaces it as soon as the follower finds index 0.
  const double t = At(2009, 3, 31, 14, 22, 5);
  SetPhotos({{WritePhoto(QStringLiteral("old.jpeg"), 0xFF0000FF), t}});
  OpenRecording(30000);
  ClickRow(0);
  QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);
  m_form->Timer1Timer();
  ASSERT_TRUE(SameColour(ShownColour(), 0xFF0000FF));
  WriteFile(Path(QStringLiteral("new.jpg")),
            ShowablePhoto(0xFF00FF00, ExifTiff("2009:03:31 14:22:05")));
  m_dialogs->PictureAnswers.push_back({Path(QStringLiteral("new.jpg"))});
  QTest::mouseClick(m_form->Button2, Qt::LeftButton);
  m_form->TrackBar1->setValue(1000);
  EXPECT_EQ(m_form->Session().ShownIndex(), 0);
  EXPECT_TRUE(SameColour(ShownColour(), 0xFF00FF00));
}

// The dialog of Qt Widgets: several files, a preview of the selected
// picture, the starting folder; usable while the window is disabled.
TEST_F(CatalogueTest, QtPictureDialogPreviewsAndReturnsSeveralFiles) {
  QImage image(300, 200, QImage::Format_RGB32);
  image.fill(0xFF3366CC);
  WriteFile(Path(QStringLiteral("one.jpg")), EncodeJpeg(image));
  WriteFile(Path(QStringLiteral("two.JPG")), EncodeJpeg(image));
  WriteFile(Path(QStringLiteral("notes.txt")), "text");

  m_form->setEnabled(false);
  TQtDialogs dialogs(m_form.get());
  TOpenPictureDialog request = m_form->OpenPictureDialog1;
  request.InitialDir = m_dir.path();
  bool previewed = false, usable = false;
  QString directory;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!box) return;
    usable = box->isEnabled();
    directory = box->directory().absolutePath();
    auto* preview = box->findChild<QLabel*>(QStringLiteral("PicturePreview"));
    // The folder is read in the background; a file is selected once listed.
    auto* model = box->findChild<QFileSystemModel*>();
    for (int i = 0; i < 500 && model && model->rowCount(model->index(m_dir.path())) < 2; ++i)
      QTest::qWait(10);
    // The user clicks one file in the list, then adds the other one.
    auto* view = box->findChild<QListView*>(QStringLiteral("listView"));
    if (!view) return;
    const auto item = [&](const QString& name) {
      const QModelIndexList found =
          view->model()->match(view->model()->index(0, 0, view->rootIndex()), Qt::DisplayRole, name,
                               1, Qt::MatchExactly);
      return found.isEmpty() ? QModelIndex() : found.first();
    };
    view->setCurrentIndex(item(QStringLiteral("one.jpg")));
    for (int i = 0; i < 500 && preview && preview->pixmap().isNull(); ++i) QTest::qWait(10);
    previewed = preview && preview->pixmap().width() == 200 && preview->pixmap().height() <= 200;
    view->selectionModel()->select(item(QStringLiteral("two.JPG")),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    static_cast<QDialog*>(box)->accept();  // QFileDialog::accept, through the public base
  });
  QTimer::singleShot(10000, [] {
    if (QWidget* w = QApplication::activeModalWidget()) w->close();
  });
  const bool chosen = dialogs.ExecuteOpenPictures(request);
  m_form->setEnabled(true);
  ASSERT_TRUE(chosen);
  EXPECT_TRUE(usable);
  EXPECT_TRUE(previewed);
  EXPECT_EQ(QFileInfo(directory).canonicalFilePath(), QFileInfo(m_dir.path()).canonicalFilePath());
  QStringList names;
  for (const QString& f : request.Files) names << QFileInfo(f).fileName();
  names.sort();
  EXPECT_EQ(names, QStringList({QStringLiteral("one.jpg"), QStringLiteral("two.JPG")}));
}

// ---------------------------------------------------------------------------
// The player without a sound output says so in the window, once.

TEST_F(WindowTest, MissingSoundOutputIsShownInTheWindowOnce) {
  EXPECT_TRUE(m_form->SoundStatus->isHidden());
  m_clock->failNextStart();
  OpenRecording(5000);
  m_form->Player().play();
  ASSERT_FALSE(m_form->Player().hasSoundOutput());
  EXPECT_FALSE(m_form->SoundStatus->isHidden());
  EXPECT_EQ(m_form->SoundStatus->text(),
            QStringLiteral("No sound output: the recording plays silently"));
  EXPECT_TRUE(m_form->SoundStatus->isVisibleTo(m_form.get()));
  // In the strip under the track bar, clear of the caption and the toggle.
  EXPECT_EQ(m_form->SoundStatus->parentWidget(), m_form->Panel2);
  const QFontMetrics metrics(m_form->SoundStatus->font());
  const int textRight =
      m_form->SoundStatus->x() + metrics.horizontalAdvance(m_form->SoundStatus->text());
  const int captionLeft =
      (m_form->Panel2->width() - QFontMetrics(m_form->Panel2Caption->font())
                                     .horizontalAdvance(m_form->Panel2Caption->text())) /
      2;
  EXPECT_LT(textRight, captionLeft);
  EXPECT_LE(textRight, m_form->SoundStatus->geometry().right());
  m_form->Player().stop();
  m_form->Player().play();
  m_form->Player().stop();
  EXPECT_EQ(m_form->SoundStatus->text(),
            QStringLiteral("No sound output: the recording plays silently"));
  EXPECT_TRUE(m_dialogs->Errors.empty());
}

TEST_F(WindowTest, SoundOutputThatWorksSaysNothing) {
  OpenRecording(5000);
  m_form->Player().play();
  m_clock->advance(500);
  m_form->Player().stop();
  EXPECT_TRUE(m_form->SoundStatus->isHidden());
}

}  // namespace
