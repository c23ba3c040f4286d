// A scripted user on the virtual clock: random seeks, plays and pauses,
// clicks on photos, keys, synchronisations, typed offsets, undo and redo,
// new photo sets and photo files that vanish or rot under the window,
// chosen by a seeded generator. After every step the window must still
// agree with itself.
//
//   CHRONOLUX_SOAK_STEPS=N     steps of the random run (default below)
//   CHRONOLUX_SOAK_SECONDS=S   run for S seconds instead
//   CHRONOLUX_SOAK_SEED=S      the seed (default: fixed; "random" draws one)
//   CHRONOLUX_SOAK_TRACE=1     prints every step
//   CHRONOLUX_SOAK_MEMORY=1    resident memory at the end within 10 % of
//                              that after the first thousand steps

#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QSlider>
#include <QTableWidget>
#include <QUndoStack>
#include <cstdio>
#include <fstream>
#include <map>
#include <ostream>
#include <random>
#include <set>

#include "Cameras.h"
#include "CamerasPanel.h"
#include "DemoEvent.h"
#include "MainWindow.h"
#include "SyncState.h"
#include "Timeline.h"
#include "WindowFixture.h"

namespace {

// Resident memory of this process, bytes, after handing freed memory back.
qint64 ResidentBytes() {
  malloc_trim(0);
  std::ifstream statm("/proc/self/statm");
  qint64 pages = 0;
  qint64 resident = 0;
  statm >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

qint64 EnvNumber(const char* name, qint64 fallback) {
  const QByteArray value = qgetenv(name);
  if (value.isEmpty()) return fallback;
  bool ok = false;
  const qint64 number = value.toLongLong(&ok);
  return ok ? number : fallback;
}

struct TSoakLimits {
  qint64 Steps = 0;
  qint64 Seconds = 0;  // 0: by steps
  bool CheckMemory = false;
};

// What the scripted user can do, and what each step found.
class TSoakUser {
 public:
  TSoakUser(const QString& folder, std::uint32_t seed) : m_folder(folder), m_random(seed) {
    auto dialogs = std::make_unique<TScriptedDialogs>();
    m_dialogs = dialogs.get();
    auto output = std::make_unique<VirtualClockOutput>();
    m_clock = output.get();
    auto form = std::make_unique<TForm1>(std::make_unique<MediaPlayer>(std::move(output)),
                                         std::move(dialogs));
    m_window = std::make_unique<TMainWindow>(
        std::move(form),
        std::make_unique<QSettings>(QDir(folder).filePath("habits.ini"), QSettings::IniFormat));
    m_window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    MakeFiles();
    // Whatever the area shows next was asked for after the files changed.
    QObject::connect(Form().Image1, &TPhotoArea::pictureChanged, [this] {
      m_spoiledOnScreen.clear();
      ++m_pictureChanges;
    });
    Form().OpenRecording(m_recordings[0], false);
    WarmUp();
    NewPhotoSet();
  }

  ~TSoakUser() {
    m_window.reset();
    QCoreApplication::processEvents();
  }

  TForm1& Form() const { return m_window->Form(); }

  // One random action, then the checks. Returns false once a check failed.
  bool Step() {
    const std::size_t boxesBefore = m_dialogs->Errors.size();
    m_mayBox = false;
    m_followChecked = false;
    const int pick = std::uniform_int_distribution<int>(0, 99)(m_random);
    if (pick < 22)
      PlayOn();
    else if (pick < 32)
      Seek();
    else if (pick < 40)
      PlayOrPause();
    else if (pick < 50)
      ClickPhoto();
    else if (pick < 64)
      PressKey();
    else if (pick < 70)
      Synchronise();
    else if (pick < 74)
      TypeOffset();
    else if (pick < 80)
      UndoOrRedo();
    else if (pick < 84)
      ToggleFollowing();
    else if (pick < 88)
      NewPhotoSet();
    else if (pick < 92)
      SpoilPhoto();
    else if (pick < 95)
      HoverTimeline();
    else if (pick < 97)
      ResizeWindow();
    else if (pick < 98)
      OpenOtherRecording();
    else {
      m_last = "mend photos";
      MendPhotos();
    }
    QCoreApplication::processEvents();
    Settle();
    // The photo a click or Page Up/Down showed is held over the others of
    // its moment, through changes of the mapping.
    if (std::exchange(m_clickPending, false) && Form().Session().ShownIndex() >= 0 &&
        !Form().Session().Sync().Photos.empty()) {
      const TSyncState& sync = Form().Session().Sync();
      m_clicked = sync.Photos[std::size_t(Form().Session().ShownIndex())].FileName;
      m_heldMoment =
          sync.Photos[std::size_t(sync.FindPhotoAt(Form().Player().position()))].FileName;
    }
    ++m_steps;
    if (m_trace)
      std::printf("%lld %s: pos %lld shown %d following %d\n", static_cast<long long>(m_steps),
                  m_last.c_str(), static_cast<long long>(Form().Player().position()),
                  Form().Session().ShownIndex(), int(Form().Session().Following()));
    if (!m_mayBox && m_dialogs->Errors.size() != boxesBefore) {
      ADD_FAILURE() << "step " << m_steps << " (" << m_last
                    << ") showed an error box: " << m_dialogs->Errors.back().Text.toStdString();
      return false;
    }
    return CheckInvariants();
  }

  qint64 Steps() const { return m_steps; }

 private:
  // Lets the photo loader answer the latest request.
  void Settle() const {
    QDeadlineTimer deadline(20000);
    while (Form().PhotoLoader().Pending() && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_FALSE(Form().PhotoLoader().Pending()) << "no answer from the photo loader";
  }

  // Every photo once at every window size: the bounded caches (pictures,
  // thumbnails) are full before memory is first measured, so that growth
  // after it is a leak, not a cache filling.
  void WarmUp() {
    static const QSize sizes[] = {{800, 600}, {1024, 700}, {900, 800}};
    for (const QSize size : sizes) {
      m_window->resize(size);
      for (const QString& folder : m_sets) {
        Form().ReplacePhotos({folder});
        TPhotoListView* list = Form().ValueListEditor1;
        for (int row = 0; row < list->RowCount(); ++row) {
          list->SetCurrentCell(row, 1);
          Settle();
        }
      }
    }
    QCoreApplication::processEvents();
  }

  // Two recordings and a pool of photo sets, made once: a set loaded again
  // is the same files, so the photo cache holds a bounded number of them.
  void MakeFiles() {
    QDir dir(m_folder);
    const QByteArray wav = DemoShutterWav();
    m_recordings << dir.filePath("event.wav");
    WriteFile(m_recordings.back(), wav);
    m_recordings << dir.filePath("short.wav");
    WriteFile(m_recordings.back(), SilentWav(9000, 8000));
    const auto set = [&](const QString& name) {
      dir.mkpath(name);
      m_sets << dir.filePath(name);
      return m_sets.back();
    };
    const auto keep = [&](const QString& path, const QByteArray& bytes) {
      WriteFile(path, bytes);
      m_originals[path] = bytes;
    };
    const QString camera = set("camera");
    const QString phone = set("phone");
    const QString both = set("both");
    const QString twins = set("twins");
    for (std::size_t i = 0; i < std::size(DemoPhotos); ++i) {
      const QByteArray bytes = DemoPhotoFile(i);
      keep(QDir(camera).filePath(DemoPhotos[i].FileName), bytes);
      keep(QDir(both).filePath(DemoPhotos[i].FileName), bytes);
      // Two files of the same moment: the follower must pick one and a
      // click must hold the other.
      keep(QDir(twins).filePath(DemoPhotos[i].FileName), bytes);
      keep(QDir(twins).filePath(QStringLiteral("copy_%1").arg(DemoPhotos[i].FileName)), bytes);
    }
    for (std::size_t i = 0; i < std::size(DemoPhonePhotos); ++i) {
      const QByteArray bytes = DemoPhonePhotoFile(i);
      keep(QDir(phone).filePath(DemoPhonePhotos[i].FileName), bytes);
      keep(QDir(both).filePath(DemoPhonePhotos[i].FileName), bytes);
    }
  }

  int Below(int n) { return n <= 0 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(m_random); }
  bool Chance(double p) { return std::bernoulli_distribution(p)(m_random); }
  int PhotoCount() const { return int(Form().Session().Sync().Photos.size()); }
  bool Playing() const { return Form().Player().state() == MediaPlayer::State::Playing; }

  // Time passes: the clock moves and the window's timers fire as they
  // would in that time.
  void PlayOn() {
    m_last = "play on";
    if (!Playing() && Chance(0.5)) Form().Pauseplay->trigger();
    const qint64 before = Form().Player().position();
    const int ms = Chance(0.7) ? 40 + Below(400) : 500 + Below(4000);
    for (int done = 0; done < ms; done += 200) {
      m_clock->advance(std::min(200, ms - done));
      Form().DisplayTimerTimer();
      if (Form().PhotoTimer->isActive()) Form().PhotoTimerTimer();
      Form().Timer1Timer();
      Settle();
    }
    m_followChecked = Form().Player().position() != before;
  }

  void Seek() {
    const qint64 length = Form().Player().length();
    const qint64 to = Chance(0.1) ? (Chance(0.5) ? 0 : length) : Below(int(length + 1));
    if (Chance(0.5)) {
      m_last = "seek on the track bar to " + std::to_string(to);
      // The bar already there does nothing.
      if (Form().TrackBar1->value() == int(to)) return;
      Form().TrackBar1->setValue(int(to));
    } else {
      m_last = "seek on the timeline to " + std::to_string(to);
      Form().TimelineSeek(to);
    }
    m_followChecked = true;
  }

  void PlayOrPause() {
    if (Chance(0.5)) {
      m_last = "space in the list";
      Form().ValueListEditor1->setFocus();
      QTest::keyClick(Form().ValueListEditor1, Qt::Key_Space);
    } else {
      m_last = "play/pause";
      Form().Pauseplay->trigger();
    }
  }

  void ClickPhoto() {
    if (PhotoCount() == 0) return;
    const int row = Below(Form().ValueListEditor1->RowCount());
    m_last = "click on row " + std::to_string(row);
    TPhotoListView* list = Form().ValueListEditor1;
    list->scrollTo(list->model()->index(row, 1));
    const QRect cell = list->visualRect(list->model()->index(row, 1));
    // A damaged photo clicked says why in a box: the user asked for it.
    m_mayBox = m_spoiled.count(
        QString::fromStdString(Form().Session().Sync().Photos[std::size_t(row)].FileName));
    m_clickPending = true;
    if (cell.isValid() && list->viewport()->rect().contains(cell.center()))
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    else
      list->SetCurrentCell(row, 1);
  }

  void PressKey() {
    const QList<QAction*>& keys = Form().KeyActions();
    QAction* key = keys[Below(int(keys.size()))];
    m_last = "key " + key->objectName().toStdString();
    // Page Up/Down show a photo as a click does.
    m_mayBox = !m_spoiled.empty();
    const int changesBefore = m_pictureChanges;
    key->trigger();
    Settle();
    // Page Up/Down with no photo that way does nothing, holds nothing.
    if (key->objectName().endsWith(QStringLiteral("Photo")) && m_pictureChanges != changesBefore)
      m_clickPending = true;
  }

  void Synchronise() {
    if (PhotoCount() == 0) return;
    const int row = Below(PhotoCount());
    const int at = Below(int(Form().Player().length() + 1));
    m_last = "synchronise row " + std::to_string(row) + " at " + std::to_string(at);
    {
      const QSignalBlocker quiet(Form().ValueListEditor1);
      Form().ValueListEditor1->SetCurrentCell(row, 1);
    }
    Form().TrackBar1->setValue(at);
    // A camera may refuse a synchronisation that contradicts its others.
    m_mayBox = true;
    QTest::mouseClick(Form().BitBtn1, Qt::LeftButton);
  }

  void TypeOffset() {
    TCamerasPanel* panel = Form().CamerasPanel();
    QTableWidget* table = panel->CamerasTable;
    if (table->rowCount() == 0) return;
    const int row = Below(table->rowCount());
    QTableWidgetItem* cell = table->item(row, TCamerasPanel::OffsetColumn);
    if (!cell) return;
    const std::int64_t ms = std::int64_t(Below(200000)) - 100000;
    const bool bad = Chance(0.1);
    const QString text = bad ? QStringLiteral("soon") : QString::fromStdString(FormatOffset(ms));
    m_last = "type offset " + text.toStdString() + " for camera " + std::to_string(row);
    // A bad text is refused in a box, as is an offset without the
    // recording's clock to hold it.
    m_mayBox = true;
    cell->setText(text);
  }

  void UndoOrRedo() {
    QUndoStack& stack = m_window->UndoStack();
    if (Chance(0.6)) {
      m_last = "undo";
      stack.undo();
    } else {
      m_last = "redo";
      stack.redo();
    }
  }

  void ToggleFollowing() {
    m_last = "following on/off";
    QTest::mouseClick(Form().CheckBox1, Qt::LeftButton);
    // The poll comes; following on, it shows the photo of the moment.
    Form().Timer1Timer();
    m_followChecked = Form().Session().Following();
  }

  void NewPhotoSet() {
    const QString folder = m_sets[Below(int(m_sets.size()))];
    m_last = "photo set " + QDir(folder).dirName().toStdString();
    MendPhotos();
    m_clicked.clear();
    if (Chance(0.5)) {
      Form().ReplacePhotos({folder});
    } else {
      m_dialogs->PictureAnswers.push_back(
          QDir(folder).entryList({QStringLiteral("*.JPG")}, QDir::Files));
      for (QString& name : m_dialogs->PictureAnswers.back()) name = QDir(folder).filePath(name);
      QTest::mouseClick(Form().Button2, Qt::LeftButton);
      m_dialogs->PictureAnswers.clear();
    }
  }

  // A photo of the list is deleted, overwritten with garbage or cut short
  // behind the window's back.
  void SpoilPhoto() {
    if (PhotoCount() == 0) return;
    const QString path = QString::fromStdString(
        Form().Session().Sync().Photos[std::size_t(Below(PhotoCount()))].FileName);
    const int how = Below(3);
    m_last = std::string(how == 0   ? "delete "
                         : how == 1 ? "garble "
                                    : "truncate ") +
             path.toStdString();
    if (how == 0) {
      QFile::remove(path);
    } else if (how == 1) {
      QByteArray junk(int(m_originals[path].size()), '\0');
      for (char& c : junk) c = char(Below(256));
      WriteFile(path, junk);
    } else {
      WriteFile(path, m_originals[path].left(m_originals[path].size() / 3));
    }
    m_spoiled.insert(path);
    // A picture already on screen stays there until it is asked for again.
    if (Form().Session().ShownIndex() >= 0 &&
        Form().Session().Sync().Photos[std::size_t(Form().Session().ShownIndex())].FileName ==
            path.toStdString())
      m_spoiledOnScreen = path;
  }

  // The files come back (copied again by the user).
  void MendPhotos() {
    for (const QString& path : m_spoiled) {
      WriteFile(path, m_originals[path]);
      // A notice on screen stays until the photo is asked for again.
      if (Form().Session().ShownIndex() >= 0 &&
          Form().Session().Sync().Photos[std::size_t(Form().Session().ShownIndex())].FileName ==
              path.toStdString())
        m_spoiledOnScreen = path;
    }
    m_spoiled.clear();
  }

  void HoverTimeline() {
    m_last = "hover the timeline";
    TTimeline* timeline = Form().Timeline1;
    if (!timeline->isVisible() || timeline->width() < 2) return;
    QTest::mouseMove(timeline, QPoint(Below(timeline->width()), Below(timeline->height())));
    if (Chance(0.3)) {
      m_last = "click on the timeline";
      QTest::mouseClick(timeline, Qt::LeftButton, {},
                        QPoint(Below(timeline->width()), timeline->height() / 2));
      m_followChecked = false;
      // A click on a mark shows its photo as a click in the list does.
      m_clickPending = true;
      m_mayBox = !m_spoiled.empty();
    }
  }

  void ResizeWindow() {
    // The sizes the warm-up used.
    static const QSize sizes[] = {{800, 600}, {1024, 700}, {900, 800}};
    const QSize size = sizes[Below(3)];
    m_last = "resize to " + std::to_string(size.width()) + "x" + std::to_string(size.height());
    m_window->resize(size);
  }

  void OpenOtherRecording() {
    const QString path = m_recordings[Below(int(m_recordings.size()))];
    m_last = "open recording " + QFileInfo(path).fileName().toStdString();
    m_clicked.clear();
    MendPhotos();
    Form().OpenRecording(path, false);
  }

  // The window agrees with itself: the position lies in the recording, the
  // list shows Sync.Photos row for row, the shown photo is one of them and,
  // after time passed or a seek while following, the one of the moment.
  bool CheckInvariants() {
    const TForm1& form = Form();
    const std::string where = "after step " + std::to_string(m_steps) + " (" + m_last + ")";
    const qint64 position = form.Player().position();
    const qint64 length = form.Player().length();
    if (position < 0 || position > length) {
      ADD_FAILURE() << "position " << position << " outside 0.." << length << ' ' << where;
      return false;
    }
    const TSyncState& sync = form.Session().Sync();
    const TPhotoListView* list = form.ValueListEditor1;
    if (list->RowCount() != int(sync.Photos.size())) {
      ADD_FAILURE() << list->RowCount() << " rows for " << sync.Photos.size() << " photos "
                    << where;
      return false;
    }
    for (int row = 0; row < list->RowCount(); ++row) {
      const QString name =
          QFileInfo(QString::fromStdString(sync.Photos[std::size_t(row)].FileName)).fileName();
      if (CellText(form, row, 0) != name) {
        ADD_FAILURE() << "row " << row << " is not " << name.toStdString() << ' ' << where;
        return false;
      }
    }
    for (std::size_t i = 1; i < sync.Photos.size(); ++i)
      if (sync.PhotoPosition(i) < sync.PhotoPosition(i - 1)) {
        ADD_FAILURE() << "photos out of time order at " << i << ' ' << where;
        return false;
      }
    if (form.Session().ShownIndex() < -1 ||
        form.Session().ShownIndex() >= int(sync.Photos.size())) {
      ADD_FAILURE() << "shown index " << form.Session().ShownIndex() << " of " << sync.Photos.size()
                    << ' ' << where;
      return false;
    }
    if (m_followChecked && form.Session().Following() && !sync.Photos.empty()) {
      const std::int32_t expected = sync.FindPhotoAt(position);
      const std::int32_t shown = form.Session().ShownIndex();
      // A photo clicked (or stepped to) stays over others of its moment.
      const bool held = shown >= 0 && sync.Photos[std::size_t(shown)].FileName == m_clicked &&
                        sync.Photos[std::size_t(expected)].FileName == m_heldMoment;
      if (sync.Photos[std::size_t(expected)].FileName != m_heldMoment) m_clicked.clear();
      if (shown != expected && !held) {
        ADD_FAILURE() << "following shows photo " << shown << " where the moment's is " << expected
                      << " at " << position << ' ' << where;
        return false;
      }
      // A spoiled photo on screen is a notice naming it; a sound one a picture.
      const QString path = QString::fromStdString(sync.Photos[std::size_t(shown)].FileName);
      const QString name = QFileInfo(path).fileName();
      if (m_spoiled.count(path) && path != m_spoiledOnScreen) {
        if (!form.Image1->Notice().contains(name)) {
          ADD_FAILURE() << "no notice for the spoiled " << name.toStdString() << ' ' << where;
          return false;
        }
      } else if (!m_spoiled.count(path) && path != m_spoiledOnScreen &&
                 form.Image1->Picture().isNull()) {
        ADD_FAILURE() << "no picture for " << name.toStdString() << ' ' << where;
        return false;
      }
    }
    return true;
  }

  QString m_folder;
  std::mt19937 m_random;
  std::unique_ptr<TMainWindow> m_window;
  TScriptedDialogs* m_dialogs = nullptr;
  VirtualClockOutput* m_clock = nullptr;
  QStringList m_recordings;
  QStringList m_sets;
  std::map<QString, QByteArray> m_originals;
  std::set<QString> m_spoiled;
  QString m_spoiledOnScreen;
  // The photo last clicked while its hold may last, and the photo of the
  // moment the click found.
  std::string m_clicked;
  std::string m_heldMoment;
  std::string m_last;
  bool m_mayBox = false;
  bool m_followChecked = false;
  bool m_clickPending = false;
  int m_pictureChanges = 0;
  qint64 m_steps = 0;
  bool m_trace = EnvNumber("CHRONOLUX_SOAK_TRACE", 0) != 0;
};

// Runs the user for the limits; reports the seed first so a failure can be
// run again.
void RunSoak(std::uint32_t seed, const TSoakLimits& limits) {
  std::printf("soak seed %u\n", seed);
  std::fflush(stdout);
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  TSoakUser user(dir.path(), seed);
  QElapsedTimer clock;
  clock.start();
  qint64 afterThousand = 0;
  qint64 peak = 0;
  const auto more = [&] {
    return limits.Seconds > 0 ? clock.elapsed() < limits.Seconds * 1000
                              : user.Steps() < limits.Steps;
  };
  while (more()) {
    ASSERT_TRUE(user.Step()) << "seed " << seed << ", step " << user.Steps();
    if (user.Steps() % 1000 == 0) {
      const qint64 resident = ResidentBytes();
      peak = std::max(peak, resident);
      if (user.Steps() == 1000) afterThousand = resident;
      std::printf("soak step %lld: resident %.1f MB\n", static_cast<long long>(user.Steps()),
                  double(resident) / (1 << 20));
      std::fflush(stdout);
    }
  }
  const qint64 end = ResidentBytes();
  peak = std::max(peak, end);
  std::printf(
      "soak done: seed %u, %lld steps in %.0f s, resident after 1000 steps %.1f MB, "
      "at the end %.1f MB, peak %.1f MB\n",
      seed, static_cast<long long>(user.Steps()), clock.elapsed() / 1000.0,
      double(afterThousand) / (1 << 20), double(end) / (1 << 20), double(peak) / (1 << 20));
  std::fflush(stdout);
  if (limits.CheckMemory && afterThousand > 0) {
    EXPECT_LE(end, afterThousand + afterThousand / 10)
        << "memory grew from " << afterThousand << " to " << end << " bytes";
  }
}

// The random user; ./test.sh runs a bounded number of steps on a fixed
// seed, scripts/soak.sh runs longer on any seed.
TEST(SoakTest, RandomUserKeepsTheWindowWhole) {
  std::uint32_t seed = 20261216;
  const QByteArray asked = qgetenv("CHRONOLUX_SOAK_SEED");
  if (asked == "random")
    seed = std::random_device{}();
  else if (!asked.isEmpty())
    seed = std::uint32_t(asked.toULongLong());
  TSoakLimits limits;
  limits.Steps = EnvNumber("CHRONOLUX_SOAK_STEPS", 7000);
  limits.Seconds = EnvNumber("CHRONOLUX_SOAK_SECONDS", 0);
  limits.CheckMemory = EnvNumber("CHRONOLUX_SOAK_MEMORY", 0) != 0;
  RunSoak(seed, limits);
}

// Seeds that once found a fault in the window, run a little past the step
// that failed.
struct TKeptSeed {
  std::uint32_t Seed;
  qint64 Steps;
};

// The seed and its steps in the test's listing, not its bytes.
void PrintTo(const TKeptSeed& kept, std::ostream* out) {
  *out << "seed " << kept.Seed << ", " << kept.Steps << " steps";
}

class KeptSoakTest : public testing::TestWithParam<TKeptSeed> {};

TEST_P(KeptSoakTest, StaysWhole) {
  TSoakLimits limits;
  limits.Steps = GetParam().Steps;
  RunSoak(GetParam().Seed, limits);
}

INSTANTIATE_TEST_SUITE_P(Seeds, KeptSoakTest,
                         testing::Values(
                             // A photo clicked, then Page Up to a damaged one: the older click
                             // still held the screen once playback moved on.
                             TKeptSeed{314947446, 2400},
                             // A new photo set at the position the poll had seen before a seek:
                             // following showed none of the new photos.
                             TKeptSeed{314947447, 1200},
                             // Another recording opened: the photos kept the order of the
                             // mapping it dropped.
                             TKeptSeed{306732259, 100}),
                         [](const testing::TestParamInfo<TKeptSeed>& info) {
                           return "Seed" + std::to_string(info.param.Seed);
                         });

}  // namespace
