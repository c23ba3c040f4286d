// The window's export refuses outputs over its inputs as the tool does, and
// closing the window during an export cancels it without leaving files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QSettings>
#include <QStatusBar>
#include <map>

#include "DemoEvent.h"
#include "EventFile.h"
#include "MainWindow.h"
#include "PhotoFacts.h"
#include "PhotoFolder.h"
#include "WindowFixture.h"

namespace {

using testing::HasSubstr;

// Every file under `dir`, hidden ones too, with its bytes.
std::map<QString, QByteArray> Snapshot(const QString& dir) {
  // Keyed by path, so comparing two snapshots finds added, removed and changed files alike,
  // whatever order the folder is read in.
  std::map<QString, QByteArray> files;
  QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile file(path);
    // An unreadable file keeps an entry with a fixed text, so it still counts as present.
    files[path] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
  }
  return files;
}

// Each test owns the window that Open returns, while m_dialogs only points into it and is valid as
// long as that window lives.
class ExportSafetyWindowTest : public testing::Test {
 protected:
  // The window over the demo event of a recording `recordingMs` long, saved
  // as demo.chronolux in the test's folder and opened.
  std::unique_ptr<TMainWindow> Open(int recordingMs) {
    auto dialogs = std::make_unique<TScriptedDialogs>();
    m_dialogs = dialogs.get();
    auto form = std::make_unique<TForm1>(
        std::make_unique<MediaPlayer>(std::make_unique<VirtualClockOutput>()), std::move(dialogs));
    auto window = std::make_unique<TMainWindow>(
        std::move(form), std::make_unique<QSettings>(m_habits.filePath(QStringLiteral("h.ini")),
                                                     QSettings::IniFormat));
    // The event is put together directly instead of by clicks: photo three is tied to its moment,
    // and each photo's time is parsed from the EXIF text for its moment.
    TEvent event;
    event.Recording = Path(QStringLiteral("demo.wav"));
    WriteFile(event.Recording, SilentWav(recordingMs));
    for (std::size_t i = 0; i < std::size(DemoPhotos); ++i) {
      const QString path = Path(QString::fromLatin1(DemoPhotos[i].FileName));
      WriteFile(path, DemoPhotoFile(i));
      event.Photos.push_back(
          {path.toStdString(), ParseExifDateTime(DemoExifTime(DemoPhotos[i].AtMs))});
    }
    event.TimeOrigin = event.Photos[2].ShotTime;
    event.TimeShift = DemoPhotos[2].AtMs;
    WriteEventFile(event, Path(QStringLiteral("demo.chronolux")));
    // Opened last, because the event names a recording and photos that have to exist by then.
    window->Form().OpenArguments({Path(QStringLiteral("demo.chronolux"))});
    // The baseline for tests that expect no further error, so that they judge the export alone.
    m_errorsAtOpen = m_dialogs->Errors.size();
    return window;
  }
  QString Path(const QString& name) const { return m_dir.filePath(name); }

  // The settings live in a folder of their own; inside m_dir they would show up in the snapshots.
  QTemporaryDir m_dir, m_habits;
  TScriptedDialogs* m_dialogs = nullptr;
  std::size_t m_errorsAtOpen = 0;
};

TEST_F(ExportSafetyWindowTest, TheDialogsOutputsOverInputsOrEachOtherAreRefused) {
  const auto window = Open(DemoLengthMs);
  window->show();
  // An empty path means that output is not chosen. Message is a part of the one error expected.
  struct TCase {
    QString Video, Labels, Csv, Photos;
    const char* Message;
  };
  const QString dir = m_dir.path();
  // The first paths are spelled in roundabout ways ("/./", "//", "/../" and back into the folder),
  // so comparing them as plain text with the inputs would miss that they are the same files.
  const TCase cases[] = {
      {{}, dir + QStringLiteral("/./demo.wav"), {}, {}, "would go over the recording"},
      {{}, {}, dir + QStringLiteral("//DSC_0103.JPG"), {}, "would go over the photo"},
      {{},
       {},
       dir + QStringLiteral("/../") + QDir(dir).dirName() + QStringLiteral("/demo.chronolux"),
       {},
       "would go over the event file"},
      {dir + QStringLiteral("/v.mp4"),
       dir + QStringLiteral("/v.mp4"),
       {},
       {},
       "name the same file"},
      {dir, {}, {}, {}, "is a folder"},
      {{}, {}, {}, dir, "holds the original photos"},
      {{}, {}, {}, Path(QStringLiteral("demo.wav")), "is a file, not a folder"},
  };
  for (const TCase& c : cases) {
    TExportDialog choice;
    choice.Video = !c.Video.isEmpty();
    choice.VideoPath = c.Video;
    choice.Labels = !c.Labels.isEmpty();
    choice.LabelsPath = c.Labels;
    choice.Csv = !c.Csv.isEmpty();
    choice.CsvPath = c.Csv;
    choice.Photos = !c.Photos.isEmpty();
    choice.PhotosDir = c.Photos;
    m_dialogs->ExportAnswers.push_back(choice);
    const auto before = Snapshot(dir);
    const std::size_t errors = m_dialogs->Errors.size();
    window->ExportFromDialog();
    // The export may go on after the call returns, so events are run until it is over before
    // anything is counted.
    ASSERT_TRUE(RunEventsUntil([&] { return !window->Exporting(); }, 60000));
    // Exactly one error per case. This has to be asserted before back() is used, which needs a
    // list that is not empty.
    ASSERT_EQ(m_dialogs->Errors.size(), errors + 1) << c.Message;
    EXPECT_THAT(m_dialogs->Errors.back().Text.toStdString(), HasSubstr(c.Message));
    // A refusal comes before anything is written: no output, no temporary and no changed input,
    // hidden files included.
    EXPECT_EQ(Snapshot(dir), before) << c.Message;
  }
}

TEST_F(ExportSafetyWindowTest, TheDialogsSidecarChoiceWritesSidecarsBesideThePhotosInItsNaming) {
  const auto window = Open(DemoLengthMs);
  window->show();
  const QString photo = Path(QString::fromLatin1(DemoPhotos[0].FileName));
  const auto before = Snapshot(m_dir.path());
  TExportDialog choice;
  // Switched off explicitly, so that sidecars are the only output.
  choice.Video = false;
  choice.XmpSidecars = true;
  // Chooses NAME.xmp over NAME.JPG.xmp; the checks at the end look for the first and rule out the
  // second.
  choice.LightroomSidecarNames = true;
  m_dialogs->ExportAnswers.push_back(choice);
  window->ExportFromDialog();
  ASSERT_TRUE(RunEventsUntil([&] { return !window->Exporting(); }, 60000));
  EXPECT_EQ(m_dialogs->Errors.size(), m_errorsAtOpen);
  const auto after = Snapshot(m_dir.path());
  // Every file there before is as it was; one NAME.xmp per photo is new.
  for (const auto& [path, bytes] : before) EXPECT_EQ(after.at(path), bytes) << path.toStdString();
  // Together with the loop above, the count shows that nothing but one sidecar per photo was
  // added.
  EXPECT_EQ(after.size(), before.size() + std::size(DemoPhotos));
  // Cuts at the last dot: DSC_0103.JPG becomes DSC_0103.xmp.
  const QString sidecar = photo.left(photo.lastIndexOf(u'.')) + QStringLiteral(".xmp");
  ASSERT_TRUE(after.count(sidecar));
  EXPECT_TRUE(after.at(sidecar).contains("exif:DateTimeOriginal"));
  EXPECT_FALSE(QFile::exists(photo + QStringLiteral(".xmp")));
}

TEST_F(ExportSafetyWindowTest, ClosingTheWindowDuringAnExportCancelsItAndLeavesNoFile) {
  // Long enough to be still encoding when the window closes.
  const auto window = Open(20 * 60 * 1000);
  window->show();
  // A separate, empty folder, so whatever appears in it comes from the export.
  QTemporaryDir out;
  TExportDialog choice;
  choice.Video = true;
  choice.VideoPath = out.filePath(QStringLiteral("v.mp4"));
  choice.VideoHeight = 720;
  choice.Labels = true;
  choice.LabelsPath = out.filePath(QStringLiteral("l.txt"));
  m_dialogs->ExportAnswers.push_back(choice);
  window->ExportFromDialog();
  // The export has to be running still when ExportFromDialog returns; otherwise closing the window
  // would cancel nothing.
  ASSERT_TRUE(window->Exporting());
  // Under way, its temporaries made.
  ASSERT_TRUE(RunEventsUntil(
      [&] { return !QDir(out.path()).entryList(QDir::Files | QDir::Hidden).isEmpty(); }, 60000));
  // No events are run after this, so close() itself has to stop the export and remove its files
  // before it returns.
  window->close();
  EXPECT_FALSE(window->Exporting());
  EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
  // Cancelling by closing is not reported as an error.
  EXPECT_EQ(m_dialogs->Errors.size(), m_errorsAtOpen);
}

}  // namespace
