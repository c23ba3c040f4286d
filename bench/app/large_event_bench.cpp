// An event of ten hours and 20,000 photos from four cameras: opening the
// recording (a 8 kHz WAV and a 16 kb/s MP3), collecting the photos of its
// folder, seeks to random places, the follower, the timeline, the list and
// the event file. The recording and photos are made at the first run and
// kept under the build folder (large-event/), so later runs start at once.
//
// Counters: peak_rss_MB is the process's peak resident memory so far;
// stall_ms is the longest the window's thread went without handling its
// events during the timed action, over every run of the benchmark;
// stall_cpu_ms the most processor time it spent in one such gap (on a
// busy machine the gap also holds the time it waited for a core).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <random>

#include "AudioDecoder.h"
#include "Dialogs.h"
#include "EventFile.h"
#include "Form1.h"
#include "ImgData.h"
#include "LargeEvent.h"
#include "MediaPlayer.h"
#include "PhotoFacts.h"
#include "PhotoFolder.h"
#include "Timeline.h"
#include "VirtualClockOutput.h"
#include "YesDialogs.h"

namespace {

namespace fs = std::filesystem;
using namespace largeevent;

constexpr int PhotoCount = 20000;
constexpr std::int64_t LengthSeconds = 10 * 3600;
constexpr int Rate = 8000;

struct TFixture {
  std::string Folder;
  std::string Wav;
  std::string Mp3;
  std::vector<TShot> Shots;
};

// Made once; a marker file says a previous run finished making it.
const TFixture& Fixture() {
  static const TFixture fixture = [] {
    TFixture f;
    f.Folder = CHRONOLUX_LARGE_EVENT_DIR;
    f.Wav = f.Folder + "/event.wav";
    f.Mp3 = f.Folder + "/event.mp3";
    f.Shots = PlanShots(PhotoCount, LengthSeconds * 1000);
    // Named by the plan's version: a changed plan makes the event again.
    const std::string done = f.Folder + "/.made-3";
    if (!fs::exists(done)) {
      std::fprintf(stderr, "making the ten-hour event in %s (once)...\n", f.Folder.c_str());
      fs::remove_all(f.Folder);
      fs::create_directories(f.Folder);
      WriteWav(f.Wav, LengthSeconds, Rate);
      WriteMp3(f.Wav, f.Mp3);
      WritePhotos(f.Folder, f.Shots);
      std::ofstream(done) << "made\n";
    }
    return f;
  }();
  return fixture;
}

double PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

// The longest gap between two turns of the window's event loop while it
// lives (a zero timer fires at every turn).
class TStallWatch {
 public:
  TStallWatch() {
    m_timer.setInterval(0);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
    m_clock.start();
    m_timer.start();
  }
  double LongestMs() {
    Tick();
    return double(m_longest) / 1e6;
  }
  // The most processor time the window's thread spent in one such gap: its
  // own work, apart from the time it waited for a core others held.
  double LongestCpuMs() {
    Tick();
    return double(m_longestCpu) / 1e6;
  }

 private:
  static qint64 ThreadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
  }
  void Tick() {
    const qint64 now = m_clock.nsecsElapsed();
    const qint64 cpu = ThreadCpuNs();
    m_longest = std::max(m_longest, now - m_last);
    m_longestCpu = std::max(m_longestCpu, cpu - m_lastCpu);
    m_last = now;
    m_lastCpu = cpu;
  }
  QTimer m_timer;
  QElapsedTimer m_clock;
  qint64 m_last = 0;
  qint64 m_longest = 0;
  qint64 m_lastCpu = ThreadCpuNs();
  qint64 m_longestCpu = 0;
};

// The longest stall in any run of the benchmark, its first included: the
// library's trial runs come first and are not reported, and the first
// action after another benchmark's (work left queued) is one a user meets.
void ReportStalls(benchmark::State& state, const std::string& benchmark, double stall,
                  double stallCpu) {
  static std::map<std::string, std::pair<double, double>> worst;
  auto& [longest, longestCpu] = worst[benchmark];
  longest = std::max(longest, stall);
  longestCpu = std::max(longestCpu, stallCpu);
  state.counters["stall_ms"] = longest;
  state.counters["stall_cpu_ms"] = longestCpu;
}

std::unique_ptr<TForm1> MakeForm(const std::string& recording) {
  auto dialogs = std::make_unique<TYesDialogs>();
  dialogs->Recording = QString::fromStdString(recording);
  auto form = std::make_unique<TForm1>(
      std::make_unique<MediaPlayer>(std::make_unique<VirtualClockOutput>()), std::move(dialogs));
  form->resize(1200, 800);
  form->show();
  return form;
}

// "Open sound...", Yes to the folder's photos: the recording opened and
// 20,000 photos collected, listed and marked.
void OpenWithPhotos(benchmark::State& state, const std::string& recording) {
  const TFixture& f = Fixture();
  auto form = MakeForm(recording);
  const QString event = EventPathBeside(QString::fromStdString(recording));
  double stall = 0;
  double stallCpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Else the event saved by the previous round is restored instead.
    QFile::remove(event);
    form->Player().close();
    QCoreApplication::processEvents();
    state.ResumeTiming();
    TStallWatch watch;
    form->Button1Click();
    stall = std::max(stall, watch.LongestMs());
    stallCpu = std::max(stallCpu, watch.LongestCpuMs());
  }
  QFile::remove(event);
  if (form->Session().Sync().Photos.size() != f.Shots.size() ||
      form->ValueListEditor1->RowCount() != int(f.Shots.size()) || !form->Player().isOpen())
    state.SkipWithError("the event did not open whole");
  ReportStalls(state, recording, stall, stallCpu);
  state.counters["peak_rss_MB"] = PeakRssMb();
}
void BM_OpenWavWithPhotos(benchmark::State& state) {
  OpenWithPhotos(state, Fixture().Wav);
}
void BM_OpenMp3WithPhotos(benchmark::State& state) {
  OpenWithPhotos(state, Fixture().Mp3);
}
BENCHMARK(BM_OpenWavWithPhotos)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_OpenMp3WithPhotos)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The photos' times alone: the folder listed and each photo's capture time,
// zone and camera read, as the window's collection does.
void BM_ReadPhotoFacts(benchmark::State& state) {
  const TFixture& f = Fixture();
  TimgData reader(255);
  std::size_t dated = 0;
  for (auto _ : state) {
    std::vector<std::string> paths = ListFolderPhotos(f.Folder);
    dated = 0;
    for (std::string& path : paths) {
      tpic photo{std::move(path), 0};
      ReadPhotoFacts(reader, photo);
      dated += photo.ShotTime > 0;
    }
  }
  if (dated != f.Shots.size()) state.SkipWithError("not every photo gave its time");
  state.counters["peak_rss_MB"] = PeakRssMb();
}
BENCHMARK(BM_ReadPhotoFacts)->Unit(benchmark::kMillisecond)->UseRealTime();

// The player's open alone: the length measured and the seek index built.
void OpenRecording(benchmark::State& state, const std::string& path) {
  MediaPlayer player(std::make_unique<VirtualClockOutput>());
  player.setFileName(QString::fromStdString(path));
  for (auto _ : state) player.open();
  if (player.length() != LengthSeconds * 1000) state.SkipWithError("wrong length");
  state.counters["peak_rss_MB"] = PeakRssMb();
}
void BM_OpenWav(benchmark::State& state) {
  OpenRecording(state, Fixture().Wav);
}
void BM_OpenMp3(benchmark::State& state) {
  OpenRecording(state, Fixture().Mp3);
}
BENCHMARK(BM_OpenWav)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenMp3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Seeks to random places: each lands on its millisecond, and the WAV's
// samples from there are the ones written at that frame.
void Seek(benchmark::State& state, const std::string& path, bool checkSamples) {
  AudioDecoder decoder(path);
  std::mt19937_64 random(7);
  std::uniform_int_distribution<std::int64_t> anywhere(0, decoder.lengthFrames() - 64);
  std::int16_t samples[64];
  std::int64_t wrong = 0;
  for (auto _ : state) {
    const std::int64_t frame = anywhere(random);
    decoder.seek(frame);
    const std::int64_t got = decoder.read(samples, 64);
    if (decoder.nextFrame() != frame + got || got != 64) ++wrong;
    if (checkSamples)
      for (int i = 0; i < 64; ++i) wrong += samples[i] != SampleAt(frame + i);
  }
  if (wrong) state.SkipWithError("a seek did not land where asked");
  state.counters["index_kB"] = double(decoder.indexBytes()) / 1024.0;
}
void BM_SeekWav(benchmark::State& state) {
  Seek(state, Fixture().Wav, true);
}
void BM_SeekMp3(benchmark::State& state) {
  Seek(state, Fixture().Mp3, false);
}
BENCHMARK(BM_SeekWav)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SeekMp3)->Unit(benchmark::kMicrosecond);

// A window holding the whole event, every camera synchronised on one of its
// photos at the photo's moment, following on.
TForm1& EventWindow() {
  static std::unique_ptr<TForm1> form = [] {
    const TFixture& f = Fixture();
    auto made = MakeForm(f.Wav);
    made->OpenArguments({QString::fromStdString(f.Wav), QString::fromStdString(f.Folder)});
    for (std::size_t camera = 0; camera < CameraCount; ++camera) {
      const TShot& shot = f.Shots[camera];
      for (std::size_t row = 0; row < made->Session().Sync().Photos.size(); ++row)
        if (made->Session().Sync().Photos[row].FileName == f.Folder + "/" + shot.FileName) {
          made->ApplySynchronisation(row, std::int32_t(shot.AtMs));
          break;
        }
    }
    QFile::remove(EventPathBeside(QString::fromStdString(f.Wav)));
    // Every photo where the plan puts it, else the follower's figures mean nothing.
    std::map<std::string, std::int64_t> at;
    for (const TShot& shot : f.Shots) at[f.Folder + "/" + shot.FileName] = shot.AtMs;
    for (std::size_t row = 0; row < made->Session().Sync().Photos.size(); ++row)
      if (made->Session().Sync().PhotoPosition(row) !=
          at[made->Session().Sync().Photos[row].FileName]) {
        std::fprintf(stderr, "%s is not at its moment\n",
                     made->Session().Sync().Photos[row].FileName.c_str());
        std::exit(1);
      }
    return made;
  }();
  return *form;
}

// The photo the follower must show at `position`: the last shot whose
// moment is reached, by the plan, not by the window's lists.
std::string ExpectedPhotoAt(const std::vector<TShot>& byMoment, std::int64_t position) {
  const auto after =
      std::upper_bound(byMoment.begin(), byMoment.end(), position + TSyncState::WorldTimeLeadMs,
                       [](std::int64_t p, const TShot& s) { return p < s.AtMs; });
  return after == byMoment.begin() ? byMoment.front().FileName : std::prev(after)->FileName;
}

std::vector<TShot> ShotsByMoment() {
  std::vector<TShot> shots = Fixture().Shots;
  std::stable_sort(shots.begin(), shots.end(), [](const TShot& a, const TShot& b) {
    return a.AtMs != b.AtMs ? a.AtMs < b.AtMs : a.FileName < b.FileName;
  });
  return shots;
}

// A move of the track bar with following on: the exact seek, the clock
// labels, and the photo of that moment chosen and asked for.
void BM_SeekAndFollow(benchmark::State& state) {
  TForm1& form = EventWindow();
  const std::vector<TShot> byMoment = ShotsByMoment();
  form.CheckBox1->setChecked(true);
  std::mt19937 random(3);
  std::uniform_int_distribution<int> anywhere(0, int(LengthSeconds * 1000));
  int wrong = 0;
  double stall = 0;
  double stallCpu = 0;
  for (auto _ : state) {
    const int ms = anywhere(random);
    TStallWatch watch;
    form.TrackBar1->setValue(ms);
    stall = std::max(stall, watch.LongestMs());
    stallCpu = std::max(stallCpu, watch.LongestCpuMs());
    state.PauseTiming();
    const int row = form.ValueListEditor1->CurrentRow();
    const std::string shown =
        row < 0 ? std::string()
                : QFileInfo(QString::fromStdString(
                                form.Session().Sync().Photos[std::size_t(row)].FileName))
                      .fileName()
                      .toStdString();
    if (form.Player().position() != ms || shown != ExpectedPhotoAt(byMoment, ms)) {
      if (wrong == 0)
        std::fprintf(stderr, "at %d ms: position %d, shown %s, expected %s\n", ms,
                     form.Player().position(), shown.c_str(),
                     ExpectedPhotoAt(byMoment, ms).c_str());
      ++wrong;
    }
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  if (wrong) state.SkipWithError("a seek or the photo followed was wrong");
  state.counters["wrong"] = wrong;
  ReportStalls(state, __func__, stall, stallCpu);
  state.counters["peak_rss_MB"] = PeakRssMb();
}
BENCHMARK(BM_SeekAndFollow)->Unit(benchmark::kMicrosecond)->Iterations(300);

// The list's part of following: the current row moved to the photo of a
// random moment, as the follower moves it, and the list drawn.
void BM_FollowListRow(benchmark::State& state) {
  TForm1& form = EventWindow();
  TPhotoListView* list = form.ValueListEditor1;
  std::mt19937 random(11);
  std::uniform_int_distribution<int> anywhere(0, list->RowCount() - 1);
  QImage canvas(list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  int wrong = 0;
  double stall = 0;
  double stallCpu = 0;
  for (auto _ : state) {
    const int row = anywhere(random);
    TStallWatch watch;
    {
      const QSignalBlocker detach(list);
      list->SetCurrentCell(row, 0);
    }
    list->viewport()->render(&canvas);
    stall = std::max(stall, watch.LongestMs());
    stallCpu = std::max(stallCpu, watch.LongestCpuMs());
    wrong += list->CurrentRow() != row;
  }
  if (wrong) state.SkipWithError("the row did not follow");
  ReportStalls(state, __func__, stall, stallCpu);
}
BENCHMARK(BM_FollowListRow)->Unit(benchmark::kMicrosecond);

void BM_FindPhotoAt(benchmark::State& state) {
  TForm1& form = EventWindow();
  std::mt19937 random(5);
  std::uniform_int_distribution<int> anywhere(0, int(LengthSeconds * 1000));
  for (auto _ : state)
    benchmark::DoNotOptimize(form.Session().Sync().FindPhotoAt(anywhere(random)));
}
BENCHMARK(BM_FindPhotoAt)->Unit(benchmark::kNanosecond);

// A whole repaint of the timeline showing all ten hours and their marks.
void BM_TimelinePaint(benchmark::State& state) {
  TForm1& form = EventWindow();
  QImage canvas(form.Timeline1->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) form.Timeline1->render(&canvas);
  state.counters["marks"] = double(form.Timeline1->marks().size());
}
BENCHMARK(BM_TimelinePaint)->Unit(benchmark::kMillisecond);

// The same with the marks drawn anew each time, as after a change of the
// marks, the zoom or the size.
void BM_TimelineRedrawMarks(benchmark::State& state) {
  TForm1& form = EventWindow();
  QImage canvas(form.Timeline1->size(), QImage::Format_ARGB32_Premultiplied);
  const std::vector<TTimelineMark> marks = form.Timeline1->marks();
  for (auto _ : state) {
    form.Timeline1->setMarks(marks);
    form.Timeline1->render(&canvas);
  }
}
BENCHMARK(BM_TimelineRedrawMarks)->Unit(benchmark::kMillisecond);

// The list and the marks rebuilt, as after a camera's offset changes.
void BM_ResortPhotos(benchmark::State& state) {
  TForm1& form = EventWindow();
  double stall = 0;
  double stallCpu = 0;
  for (auto _ : state) {
    TStallWatch watch;
    form.ResortPhotos();
    stall = std::max(stall, watch.LongestMs());
    stallCpu = std::max(stallCpu, watch.LongestCpuMs());
  }
  ReportStalls(state, __func__, stall, stallCpu);
}
BENCHMARK(BM_ResortPhotos)->Unit(benchmark::kMillisecond);

// A camera's offset typed: the photos re-sorted, the list, the marks, the
// follower and the event file, as the window does it, until the marks are
// drawn.
void BM_CameraOffsetChanged(benchmark::State& state) {
  TForm1& form = EventWindow();
  TCameraSet::TMapping mapping;
  if (!form.Session().Sync().Cameras.MappingOf(1, mapping)) {
    state.SkipWithError("no second camera");
    return;
  }
  double stall = 0;
  double stallCpu = 0;
  int step = 0;
  for (auto _ : state) {
    TStallWatch watch;
    // Half a second on and back: its photos move past the others'.
    form.Session().SetCameraOffset(1, mapping.OffsetMs + (++step % 2) * 500);
    form.CamerasChanged();
    // The marks are made at a later turn and drawn at the one after.
    while (form.Timeline1->marksPending())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QCoreApplication::processEvents();
    stall = std::max(stall, watch.LongestMs());
    stallCpu = std::max(stallCpu, watch.LongestCpuMs());
  }
  form.Session().SetCameraOffset(1, mapping.OffsetMs);
  form.CamerasChanged();
  form.Session().FinishSaving();
  QFile::remove(EventPathBeside(QString::fromStdString(Fixture().Wav)));
  ReportStalls(state, __func__, stall, stallCpu);
}
BENCHMARK(BM_CameraOffsetChanged)->Unit(benchmark::kMillisecond);

// The same until the event file holds the change: the copy taken at the
// next turn and the write in the background, the window's loop turning.
void BM_CameraOffsetChangedAndSaved(benchmark::State& state) {
  TForm1& form = EventWindow();
  TCameraSet::TMapping mapping;
  if (!form.Session().Sync().Cameras.MappingOf(1, mapping)) {
    state.SkipWithError("no second camera");
    return;
  }
  const QString path = form.Session().EventPath();
  double stall = 0;
  double stallCpu = 0;
  int step = 0;
  int unsaved = 0;
  for (auto _ : state) {
    TStallWatch watch;
    const std::int64_t offset = mapping.OffsetMs + (++step % 2) * 500;
    form.Session().SetCameraOffset(1, offset);
    form.CamerasChanged();
    while (form.Session().Saving()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    stall = std::max(stall, watch.LongestMs());
    stallCpu = std::max(stallCpu, watch.LongestCpuMs());
    state.PauseTiming();
    TCameraSet::TMapping saved;
    unsaved += !ReadEventFile(path).Cameras.MappingOf(1, saved) || saved.OffsetMs != offset;
    state.ResumeTiming();
  }
  form.Session().SetCameraOffset(1, mapping.OffsetMs);
  form.CamerasChanged();
  form.Session().FinishSaving();
  QFile::remove(path);
  if (unsaved) state.SkipWithError("a change was not in the file");
  ReportStalls(state, __func__, stall, stallCpu);
}
BENCHMARK(BM_CameraOffsetChangedAndSaved)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SaveEvent(benchmark::State& state) {
  TForm1& form = EventWindow();
  const QString path = QString::fromStdString(Fixture().Folder) + "/bench.chronolux";
  const TEvent event = form.Session().CurrentEvent();
  for (auto _ : state) WriteEventFile(event, path);
  state.counters["kB"] = double(QFileInfo(path).size()) / 1024.0;
}
BENCHMARK(BM_SaveEvent)->Unit(benchmark::kMillisecond);

void BM_LoadEvent(benchmark::State& state) {
  const QString path = QString::fromStdString(Fixture().Folder) + "/bench.chronolux";
  if (!QFileInfo::exists(path)) WriteEventFile(EventWindow().Session().CurrentEvent(), path);
  std::size_t photos = 0;
  for (auto _ : state) photos = ReadEventFile(path).Photos.size();
  if (photos != std::size_t(PhotoCount)) state.SkipWithError("photos lost");
}
BENCHMARK(BM_LoadEvent)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("peak RSS of the run: %.0f MB\n", PeakRssMb());
  return 0;
}
