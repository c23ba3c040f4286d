// A ten-hour recording with 2,000 photos from four cameras whose clocks are
// off by their own amounts: the open and the collection (read off the
// window's thread), the list and the marks in time order after each
// camera is synchronised and dragged, the follower at random places, and
// the event file of that size written and restored.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QImage>
#include <QThread>
#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <stdexcept>
#include <thread>

#include "BackgroundTask.h"
#include "EventFile.h"
#include "FileFaults.h"
#include "LargeEvent.h"
#include "Timeline.h"
#include "WindowFixture.h"

namespace {

using namespace largeevent;

constexpr int PhotoCount = 2000;
constexpr std::int64_t LengthMs = 10 * 3600 * 1000;
// A low rate keeps ten hours to 72 MB; a frame is a millisecond.
constexpr int Rate = 1000;

// Waits, the events turning, until no save of the event goes on.
void WaitForSaves(TSession& session) {
  QDeadlineTimer deadline(60000);
  while (session.Saving() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  ASSERT_FALSE(session.Saving());
}

class LargeEventTest : public WindowTest {
 protected:
  static void SetUpTestSuite() {
    s_dir = new QTemporaryDir;
    s_shots = new std::vector<TShot>(PlanShots(PhotoCount, LengthMs));
    WriteWav(s_dir->filePath(QStringLiteral("event.wav")).toStdString(), LengthMs / 1000, Rate);
    WritePhotos(s_dir->path().toStdString(), *s_shots);
  }
  static void TearDownTestSuite() {
    delete s_shots;
    delete s_dir;
  }
  void TearDown() override {
    QFile::remove(EventPathBeside(Recording()));
    WindowTest::TearDown();
  }

  static QString Recording() { return s_dir->filePath(QStringLiteral("event.wav")); }
  static std::string NameOf(const tpic& photo) {
    return photo.FileName.substr(photo.FileName.rfind('/') + 1);
  }

  // "Open sound..." and Yes to the folder's photos.
  void OpenEvent(TForm1& form, TScriptedDialogs& dialogs) {
    dialogs.OpenAnswers.push_back(Recording());
    dialogs.QuestionAnswer = true;
    form.Button1Click();
  }

  // Each camera synchronised on its first photo, at that photo's moment.
  void SynchroniseEveryCamera() {
    for (std::size_t camera = 0; camera < CameraCount; ++camera) {
      const TShot& shot = (*s_shots)[camera];
      const std::size_t row = RowOf(shot.FileName);
      ASSERT_LT(row, m_form->Session().Sync().Photos.size()) << shot.FileName;
      m_form->ApplySynchronisation(row, std::int32_t(shot.AtMs));
    }
  }

  // The event opened, every camera synchronised and that saved; false
  // when the second camera has no mapping to put in `mapping`.
  [[nodiscard]] bool OpenSynchronisedAndSaved(TCameraSet::TMapping& mapping) {
    OpenEvent(*m_form, *m_dialogs);
    SynchroniseEveryCamera();
    WaitForSaves(m_form->Session());
    return m_form->Session().Sync().Cameras.MappingOf(1, mapping);
  }

  std::size_t RowOf(const std::string& name) const {
    for (std::size_t row = 0; row < m_form->Session().Sync().Photos.size(); ++row)
      if (NameOf(m_form->Session().Sync().Photos[row]) == name) return row;
    return m_form->Session().Sync().Photos.size();
  }

  // Every photo at its planned moment (plus `movedMs` for the photos of
  // `moved`) in time order, the rows naming their photos, and a mark per
  // photo at the same place with the photo's name and time.
  void ExpectPhotosAtTheirMoments(int moved = -1, std::int64_t movedMs = 0) const {
    std::map<std::string, const TShot*> plan;
    for (const TShot& shot : *s_shots) plan[shot.FileName] = &shot;
    const TSyncState& sync = m_form->Session().Sync();
    const std::vector<TTimelineMark>& marks = m_form->Timeline1->marks();
    ASSERT_EQ(sync.Photos.size(), s_shots->size());
    ASSERT_EQ(marks.size(), sync.Photos.size());
    int wrong = 0;
    for (std::size_t i = 0; i < sync.Photos.size() && wrong < 5; ++i) {
      const tpic& photo = sync.Photos[i];
      const TShot& shot = *plan.at(NameOf(photo));
      const std::int64_t expected = shot.AtMs + (int(shot.Camera) == moved ? movedMs : 0);
      const QString name = QString::fromStdString(NameOf(photo));
      // In time order: the follower's search relies on it.
      const bool inOrder = i == 0 || sync.PhotoPosition(i - 1) <= sync.PhotoPosition(i);
      const bool right = inOrder && sync.PhotoPosition(i) == expected &&
                         marks[i].PositionMs == expected && marks[i].Name == name &&
                         marks[i].Time == m_form->Regional().FormatDateTime(photo.ShotTime) &&
                         CellText(*m_form, int(i), 0) == name;
      if (!right) {
        ++wrong;
        ADD_FAILURE() << "row " << i << " " << NameOf(photo) << ": at " << sync.PhotoPosition(i)
                      << ", mark at " << marks[i].PositionMs << " named "
                      << marks[i].Name.toStdString() << ", planned " << expected;
      }
    }
  }

  static QTemporaryDir* s_dir;
  static std::vector<TShot>* s_shots;
};

QTemporaryDir* LargeEventTest::s_dir = nullptr;
std::vector<TShot>* LargeEventTest::s_shots = nullptr;

// The shot the follower shows at `position`: the last one whose moment,
// less the wall-clock lead, is reached; by the plan alone.
std::string ExpectedShotAt(const std::vector<TShot>& shots, std::int64_t position) {
  const TShot* best = nullptr;
  for (const TShot& shot : shots)
    if (shot.AtMs <= position + TSyncState::WorldTimeLeadMs &&
        (!best || shot.AtMs > best->AtMs ||
         (shot.AtMs == best->AtMs && shot.FileName > best->FileName)))
      best = &shot;
  if (best) return best->FileName;
  return std::min_element(shots.begin(), shots.end(),
                          [](const TShot& a, const TShot& b) { return a.AtMs < b.AtMs; })
      ->FileName;
}

TEST_F(LargeEventTest, EveryCameraSynchronisedTheListMarksAndFollowerAgreeWithThePlan) {
  OpenEvent(*m_form, *m_dialogs);
  ASSERT_TRUE(m_dialogs->Errors.empty()) << m_dialogs->Errors.front().Text.toStdString();
  ASSERT_TRUE(m_form->Player().isOpen());
  EXPECT_EQ(m_form->Player().length(), LengthMs);
  EXPECT_EQ(m_form->TrackBar1->maximum(), LengthMs);
  ASSERT_EQ(m_form->ValueListEditor1->RowCount(), PhotoCount);
  EXPECT_TRUE(m_form->isEnabled());

  SynchroniseEveryCamera();
  ExpectPhotosAtTheirMoments();

  // A camera dragged on the timeline moves its marks at once; the rows
  // wait for the end of the drag, and then everything is in order again.
  const int dragged = 2;
  m_form->CameraDragStarted(dragged);
  m_form->CameraDragged(dragged, 90000);
  for (std::size_t i = 0; i < m_form->Session().Sync().Photos.size(); ++i) {
    const TTimelineMark& mark = m_form->Timeline1->marks()[i];
    ASSERT_EQ(mark.Name.toStdString(), NameOf(m_form->Session().Sync().Photos[i])) << i;
    ASSERT_EQ(mark.PositionMs, m_form->Session().Sync().PhotoPosition(i)) << i;
  }
  m_form->CameraDragFinished(dragged, 90000);
  ExpectPhotosAtTheirMoments(dragged, 90000);
  m_form->CameraDragStarted(dragged);
  m_form->CameraDragFinished(dragged, -90000);
  ExpectPhotosAtTheirMoments();

  // The follower at random places: the seek lands on its millisecond and
  // the row is the photo of that moment.
  m_form->CheckBox1->setChecked(true);
  std::mt19937 random(11);
  std::uniform_int_distribution<int> anywhere(0, int(LengthMs));
  for (int i = 0; i < 150; ++i) {
    const int ms = anywhere(random);
    m_form->TrackBar1->setValue(ms);
    ASSERT_EQ(m_form->Player().position(), ms);
    const int row = m_form->ValueListEditor1->CurrentRow();
    ASSERT_GE(row, 0) << ms;
    ASSERT_EQ(NameOf(m_form->Session().Sync().Photos[std::size_t(row)]),
              ExpectedShotAt(*s_shots, ms))
        << "at " << ms << " ms";
  }
}

TEST_F(LargeEventTest, TheEventOfThousandsOfPhotosIsSavedAndRestoredWhole) {
  OpenEvent(*m_form, *m_dialogs);
  SynchroniseEveryCamera();
  m_form->TrackBar1->setValue(int(LengthMs / 3));
  m_form->Session().SaveEvent();

  const TEvent saved = ReadEventFile(EventPathBeside(Recording()));
  ASSERT_EQ(saved.Photos.size(), std::size_t(PhotoCount));
  EXPECT_EQ(saved.Position, LengthMs / 3);

  // Another window opens the recording and finds the event beside it.
  auto dialogs = std::make_unique<TScriptedDialogs>();
  TScriptedDialogs& answers = *dialogs;
  TForm1 other(std::make_unique<MediaPlayer>(std::make_unique<VirtualClockOutput>()),
               std::move(dialogs));
  OpenEvent(other, answers);
  EXPECT_TRUE(answers.Questions.empty());  // restored, not collected again
  ASSERT_EQ(other.Session().Sync().Photos.size(), m_form->Session().Sync().Photos.size());
  for (std::size_t i = 0; i < other.Session().Sync().Photos.size(); ++i) {
    ASSERT_EQ(other.Session().Sync().Photos[i].FileName,
              m_form->Session().Sync().Photos[i].FileName)
        << i;
    ASSERT_EQ(other.Session().Sync().PhotoPosition(i), m_form->Session().Sync().PhotoPosition(i))
        << i;
  }
  EXPECT_EQ(other.Player().position(), LengthMs / 3);
  EXPECT_EQ(other.Timeline1->marks().size(), std::size_t(PhotoCount));
}

std::int64_t SavedOffset(const QString& path, std::size_t camera) {
  TCameraSet::TMapping mapping;
  if (!ReadEventFile(path).Cameras.MappingOf(camera, mapping)) return -1;
  return mapping.OffsetMs;
}

// A burst of typed offsets: each is saved off the window's thread, one at a
// time, and the file ends with the last whether the saves are let run out
// or the window closes on them.
TEST_F(LargeEventTest, ABurstOfChangesIsSavedInTheBackgroundTheLatestLast) {
  TCameraSet::TMapping mapping;
  ASSERT_TRUE(OpenSynchronisedAndSaved(mapping));
  const QString path = EventPathBeside(Recording());
  const std::int64_t base = mapping.OffsetMs;
  ASSERT_EQ(SavedOffset(path, 1), base);

  for (const bool close : {false, true}) {
    SCOPED_TRACE(close ? "closed at once" : "saves run out");
    const std::int64_t last = base + (close ? 900 : 400);
    for (std::int64_t offset = last - 300; offset <= last; offset += 100) {
      m_form->Session().SetCameraOffset(1, offset);
      m_form->CamerasChanged();
      // Returned before the file was written.
      EXPECT_TRUE(m_form->Session().Saving());
    }
    if (close)
      m_form->close();
    else
      WaitForSaves(m_form->Session());
    EXPECT_FALSE(m_form->Session().Saving());
    EXPECT_EQ(SavedOffset(path, 1), last);
    EXPECT_EQ(ReadEventFile(path).Photos.size(), std::size_t(PhotoCount));
  }
}

// The photos each background save writes are those of the moment it was
// asked for: a photo added between two offsets is in the later files, and
// the earlier photos stay as they were.
TEST_F(LargeEventTest, EachBackgroundSaveWritesThePhotosAsTheyStoodThen) {
  TCameraSet::TMapping mapping;
  ASSERT_TRUE(OpenSynchronisedAndSaved(mapping));
  const QString path = EventPathBeside(Recording());
  const auto savedNames = [&] {
    std::vector<std::string> names;
    for (const tpic& photo : ReadEventFile(path).Photos) names.push_back(photo.FileName);
    return names;
  };
  const auto listedNames = [&] {
    std::vector<std::string> names;
    for (const tpic& photo : m_form->Session().Sync().Photos) names.push_back(photo.FileName);
    return names;
  };

  m_form->Session().SetCameraOffset(1, mapping.OffsetMs + 100);
  m_form->CamerasChanged();
  WaitForSaves(m_form->Session());
  const std::vector<std::string> before = savedNames();
  ASSERT_EQ(before, listedNames());

  // A photo from elsewhere joins while the offset's save may still write.
  QTemporaryDir elsewhere;
  const QString added = elsewhere.filePath(QStringLiteral("added.jpg"));
  QImage picture(64, 48, QImage::Format_RGB32);
  picture.fill(Qt::red);
  WriteFile(added, CompressJpeg(picture, 90));
  m_form->Session().SetCameraOffset(1, mapping.OffsetMs + 200);
  m_form->CamerasChanged();
  m_dialogs->PictureAnswers.push_back({added});
  m_form->AddPhotosFromDialog();
  ASSERT_EQ(m_form->Session().Sync().Photos.size(), std::size_t(PhotoCount) + 1);
  WaitForSaves(m_form->Session());
  std::vector<std::string> after = savedNames();
  EXPECT_EQ(after, listedNames());
  std::vector<std::string> expected = before;
  expected.push_back(added.toStdString());
  EXPECT_THAT(after, testing::UnorderedElementsAreArray(expected));

  // More offsets, the photos untouched: each file still has the new one.
  for (int step = 3; step <= 5; ++step) {
    m_form->Session().SetCameraOffset(1, mapping.OffsetMs + step * 100);
    m_form->CamerasChanged();
    WaitForSaves(m_form->Session());
    EXPECT_EQ(SavedOffset(path, 1), mapping.OffsetMs + step * 100);
    EXPECT_EQ(savedNames(), listedNames()) << step;
  }
}

// A window that goes without being closed still leaves its last change in
// the file, the copy of it not yet taken among it.
TEST_F(LargeEventTest, AWindowDestroyedWithASaveToComeWritesItFirst) {
  const QString path = EventPathBeside(Recording());
  std::int64_t last = -1;
  {
    auto dialogs = std::make_unique<TScriptedDialogs>();
    TScriptedDialogs& answers = *dialogs;
    TForm1 other(std::make_unique<MediaPlayer>(std::make_unique<VirtualClockOutput>()),
                 std::move(dialogs));
    OpenEvent(other, answers);
    const TShot& shot = (*s_shots)[0];
    for (std::size_t row = 0; row < other.Session().Sync().Photos.size(); ++row)
      if (NameOf(other.Session().Sync().Photos[row]) == shot.FileName)
        other.ApplySynchronisation(row, std::int32_t(shot.AtMs));
    WaitForSaves(other.Session());
    TCameraSet::TMapping mapping;
    ASSERT_TRUE(other.Session().Sync().Cameras.MappingOf(0, mapping));
    last = mapping.OffsetMs + 700;
    other.Session().SetCameraOffset(0, last);
    other.CamerasChanged();
    ASSERT_TRUE(other.Session().Saving());
  }
  EXPECT_EQ(SavedOffset(path, 0), last);
  EXPECT_EQ(ReadEventFile(path).Photos.size(), std::size_t(PhotoCount));
}

// A background save that cannot be written says so once, leaves the file
// as it was, and the next change saved takes the notice away.
TEST_F(LargeEventTest, ABackgroundSaveThatFailsIsToldAndTheFileKept) {
  TCameraSet::TMapping mapping;
  ASSERT_TRUE(OpenSynchronisedAndSaved(mapping));
  const QString path = EventPathBeside(Recording());
  const QByteArray before = ReadAll(path);
  ASSERT_FALSE(before.isEmpty());
  QSignalSpy notices(&m_form->Session(), &TSession::eventNoticeChanged);
  {
    const TFileSizeLimit limit(rlim_t(before.size()) / 2);
    for (int i = 1; i <= 3; ++i) {
      m_form->Session().SetCameraOffset(1, mapping.OffsetMs + i * 100);
      m_form->CamerasChanged();
    }
    WaitForSaves(m_form->Session());
  }
  EXPECT_EQ(notices.count(), 1);
  EXPECT_THAT(m_form->Session().EventNotice().toStdString(),
              testing::StartsWith("Cannot save event \"event.chronolux\""));
  EXPECT_TRUE(m_dialogs->Errors.empty());
  EXPECT_EQ(ReadAll(path), before);

  m_form->Session().SetCameraOffset(1, mapping.OffsetMs + 1000);
  m_form->CamerasChanged();
  WaitForSaves(m_form->Session());
  EXPECT_TRUE(m_form->Session().EventNotice().isEmpty());
  EXPECT_EQ(SavedOffset(path, 1), mapping.OffsetMs + 1000);
}

// The marks are drawn once and kept: the picture follows new marks and
// a new view, never what was drawn before.
TEST(TimelineMarksTest, ThePictureFollowsTheMarksAndTheView) {
  TTimeline timeline;
  timeline.resize(400, 60);
  timeline.setRecording(QString(), 40000, QString());
  const auto colourAt = [&](qint64 ms) {
    const QImage picture = timeline.grab().toImage();
    const double scale = picture.devicePixelRatio();
    // Within the mark's tip, one column right of its line.
    return QColor(picture.pixel(int((timeline.columnOf(ms) + 2) * scale), int(1 * scale)));
  };
  const QColor first = TTimeline::cameraColour(0);
  const QColor second = TTimeline::cameraColour(1);
  struct Step {
    const char* What;
    std::function<void()> Do;
    std::vector<std::pair<qint64, QColor>> Expected;  // ms, colour there
  };
  const QColor none = timeline.palette().color(QPalette::Base);
  const std::vector<Step> steps = {
      {"two marks",
       [&] {
         timeline.setMarks({{10000, {}, {}, {}, 0, {}}, {30000, {}, {}, {}, 1, {}}});
       },
       {{10000, first}, {30000, second}, {20000, none}}},
      {"the first moved",
       [&] {
         timeline.setMarks({{20000, {}, {}, {}, 0, {}}, {30000, {}, {}, {}, 1, {}}});
       },
       {{10000, none}, {20000, first}, {30000, second}}},
      {"zoomed in on the first",
       [&] { timeline.zoomAround(timeline.columnOf(20000), 4); },
       {{20000, first}, {20000 - qint64(20 * timeline.msPerPixel()), none}}},
      {"scrolled", [&] { timeline.scrollBy(-3000); }, {{20000, first}}},
  };
  for (const Step& step : steps) {
    step.Do();
    for (const auto& [ms, colour] : step.Expected)
      EXPECT_EQ(colourAt(ms), colour) << step.What << " at " << ms;
  }
}

TEST(OffThreadTest, TheWindowsLoopTurnsWhileTheWorkRunsElsewhereAndErrorsComeBack) {
  QThread* const window = QThread::currentThread();
  std::atomic<bool> ticked{false};
  std::atomic<int> onWindow{0};
  std::atomic<int> done{0};
  // Each piece waits for a timer of the window's thread: it only fires if
  // the window's loop turns meanwhile.
  const auto piece = [&] {
    onWindow += QThread::currentThread() == window;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ticked && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ++done;
  };
  QTimer::singleShot(0, [&] { ticked = true; });
  TBackgroundTask::RunAndWait({piece, piece});
  EXPECT_TRUE(ticked);
  EXPECT_EQ(done, 2);
  EXPECT_EQ(onWindow, 0);

  // An error comes back to the caller once every piece is done.
  done = 0;
  try {
    TBackgroundTask::RunAndWait({[] { throw std::runtime_error("the disk went away"); },
                                 [&] {
                                   std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                   ++done;
                                 }});
    ADD_FAILURE() << "the error was lost";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "the disk went away");
  }
  EXPECT_EQ(done, 1);
}

}  // namespace
