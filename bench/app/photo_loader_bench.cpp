// From "show this photo" to the picture ready for a 1280 x 800 photo area,
// for a 24-megapixel JPEG (6000 x 4000, quality 90, gradients and noise):
// cold (nothing cached) and prefetched, both for a bare JPEG and for one as
// cameras write it, with a 1620 x 1080 preview listed by its MPF index; from a click to the first
// picture (the quick look); then the follower walking through 50 such photos at one every 100 or
// 500 ms, with how late the latest came, the window thread's longest stall (the loader's calls,
// the delivery, the photo area's paint) and the cache's largest size. Runs offscreen.
#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "CameraLikePicture.h"
#include "ExifBuilder.h"
#include "JpegEncoder.h"
#include "MpfBuilder.h"
#include "PhotoArea.h"
#include "PhotoLoader.h"

namespace {

const QSize Area(1280, 800);
constexpr int Photos = 50;

const QImage& Picture24MP() {
  static const QImage picture = CameraLikePicture(6000, 4000);
  return picture;
}

// Fifty files of the one photo: each is decoded for itself.
QStringList WritePhotos(const QTemporaryDir& dir, const QByteArray& photo) {
  QStringList paths;
  for (int i = 0; i < Photos; ++i) {
    const QString path = dir.filePath(QStringLiteral("p%1.jpg").arg(i, 2, 10, QChar(u'0')));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(photo) != photo.size()) std::abort();
    paths << path;
  }
  return paths;
}

const QStringList& PhotoFiles() {
  static QTemporaryDir dir;
  static const QStringList files = WritePhotos(dir, CompressJpeg(Picture24MP(), 90));
  return files;
}

// The photo with the small copy that cameras store in its EXIF data, and
// no preview.
const QStringList& ThumbnailFiles() {
  static QTemporaryDir dir;
  static const QStringList files = [] {
    const QImage small =
        Picture24MP().scaled(160, 106, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const std::string exif = exiftest::ExifWithThumbnail(1, CompressJpeg(small, 90).toStdString());
    return WritePhotos(dir, CompressJpeg(Picture24MP(), 90, exif));
  }();
  return files;
}

// The same photo with the preview a camera stores after it.
const QStringList& CameraFiles() {
  static QTemporaryDir dir;
  static const QStringList files = [] {
    const QImage preview =
        Picture24MP().scaled(1620, 1080, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const std::string photo = WithMpfIndex(CompressJpeg(Picture24MP(), 90).toStdString(),
                                           {{0x010002, CompressJpeg(preview, 90).toStdString()}});
    return WritePhotos(dir, QByteArray::fromStdString(photo));
  }();
  return files;
}

// CPU time of the calling thread: a stall the window thread spent working,
// as opposed to waiting for a core the machine gave to someone else.
double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Runs the window's events, then lets the core go for a moment: a window
// spinning on its events would take a core from the decoders.
void RunEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  QThread::usleep(200);
}

// Runs the window's events until the loader has answered.
void WaitForAnswer(const TPhotoLoader& loader) {
  while (loader.Pending()) RunEvents();
}

void BM_ShowCold(benchmark::State& state, const QStringList& (*photos)()) {
  const QStringList& files = photos();
  // No budget: nothing is kept, every Show decodes.
  TPhotoLoader loader(2, 0);
  int i = 0;
  for (auto _ : state) {
    loader.Show(files[i++ % Photos], Area);
    WaitForAnswer(loader);
  }
}
BENCHMARK_CAPTURE(BM_ShowCold, Bare, PhotoFiles)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);
BENCHMARK_CAPTURE(BM_ShowCold, WithCameraPreview, CameraFiles)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);

// The peer: `djpeg -scale n/8` in process, as libjpeg-turbo's own tool
// decodes (its defaults: the accurate DCT, smooth chroma upsampling), with
// the smallest n/8 that covers the area, from the file into memory.
void BM_DjpegScaleInProcess(benchmark::State& state) {
  const QStringList& files = PhotoFiles();
  std::vector<unsigned char> pixels;
  int i = 0;
  for (auto _ : state) {
    FILE* file = std::fopen(files[i++ % Photos].toLocal8Bit().constData(), "rb");
    if (!file) std::abort();
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    info.scale_denom = 8;
    for (info.scale_num = 1; info.scale_num < 8; ++info.scale_num) {
      jpeg_calc_output_dimensions(&info);
      if (info.output_width >= JDIMENSION(Area.width()) ||
          info.output_height >= JDIMENSION(Area.height()))
        break;
    }
    jpeg_start_decompress(&info);
    const std::size_t stride = std::size_t(info.output_width) * info.output_components;
    pixels.resize(stride * info.output_height);
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = pixels.data() + std::size_t(info.output_scanline) * stride;
      jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_DjpegScaleInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_ShowPrefetched(benchmark::State& state) {
  const QStringList& files = PhotoFiles();
  TPhotoLoader loader(2);
  int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const QString path = files[i++ % Photos];
    loader.Prefetch({path}, Area);
    while (!loader.IsCached(path, Area)) RunEvents();
    state.ResumeTiming();
    loader.Show(path, Area);
    WaitForAnswer(loader);
  }
}
BENCHMARK(BM_ShowPrefetched)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// From a click to the first picture on screen: the camera's small copy of
// a photo without a preview, which the photo's own picture replaces.
void BM_ClickToFirstPicture(benchmark::State& state, const QStringList& (*photos)()) {
  const QStringList& files = photos();
  TPhotoLoader loader(std::max(1, QThread::idealThreadCount() - 1), 0);
  bool first = false;
  QObject::connect(&loader, &TPhotoLoader::shown,
                   [&](const TPhotoLoader::TOutcome&) { first = true; });
  int i = 0;
  int placeholders = 0;
  for (auto _ : state) {
    first = false;
    loader.Show(files[i++ % Photos], Area);
    while (!first) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    state.PauseTiming();
    placeholders += loader.Pending() ? 1 : 0;
    WaitForAnswer(loader);
    state.ResumeTiming();
  }
  state.counters["quick_looks"] = placeholders;
}
BENCHMARK_CAPTURE(BM_ClickToFirstPicture, WithExifThumbnail, ThumbnailFiles)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);

// The follower moves to the next photo every `interval` ms (the benchmark's
// argument) and asks for the photos ahead as the window does: the next
// ones in time order as far as the cache holds, and the one before, on all
// cores but one. The area shows each picture; `latest_ms` is how late the
// latest photo's own picture came after its moment.
void BM_FollowerWalk50(benchmark::State& state, const QStringList& (*photos)()) {
  const QStringList& files = photos();
  const int interval = int(state.range(0));
  double longestStallMs = 0;
  double longestWorkMs = 0;
  double largestCacheMB = 0;
  double budgetMB = 0;
  double latestMs = 0;
  double firstMs = 0;
  int shown = 0;
  for (auto _ : state) {
    TPhotoLoader loader(std::max(1, QThread::idealThreadCount() - 1));
    budgetMB = double(loader.Budget()) / (1 << 20);
    const qint64 fits = loader.Budget() / (qint64(Area.width()) * Area.height() * 4) - 2;
    const int wanted = int(std::clamp<qint64>(fits, 1, 32));
    TPhotoArea area;
    area.resize(Area);
    area.show();
    // The window is on screen, painted once, before the walk begins.
    area.repaint();
    QCoreApplication::processEvents();
    QElapsedTimer walk;
    int current = 0;
    QObject::connect(&loader, &TPhotoLoader::shown, &area,
                     [&](const TPhotoLoader::TOutcome& outcome) {
                       if (!outcome.Picture) return;
                       area.SetPicture(outcome.Picture->Picture, outcome.Picture->FullSize);
                       area.repaint();
                       if (outcome.Placeholder) return;
                       // The first photo cannot have been decoded ahead.
                       const double late = double(walk.elapsed() - current * interval);
                       double& lateness = current == 0 ? firstMs : latestMs;
                       lateness = std::max(lateness, late);
                       ++shown;
                     });
    walk.start();
    for (int i = 0; i < Photos; ++i) {
      current = i;
      QElapsedTimer slice;
      slice.start();
      double work = ThreadCpuMs();
      QStringList ahead;
      for (int j = i + 1; j < Photos && ahead.size() < wanted; ++j) ahead << files[j];
      if (i > 0) ahead << files[i - 1];
      loader.ShowAndPrefetch(files[i], ahead, Area);
      longestStallMs = std::max(longestStallMs, slice.nsecsElapsed() / 1e6);
      longestWorkMs = std::max(longestWorkMs, ThreadCpuMs() - work);
      // The window's events until the next photo is due.
      while (walk.elapsed() < (i + 1) * interval) {
        slice.restart();
        work = ThreadCpuMs();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        longestStallMs = std::max(longestStallMs, slice.nsecsElapsed() / 1e6);
        longestWorkMs = std::max(longestWorkMs, ThreadCpuMs() - work);
        largestCacheMB = std::max(largestCacheMB, double(loader.CachedBytes()) / (1 << 20));
        QThread::usleep(200);
      }
    }
    WaitForAnswer(loader);
  }
  state.counters["longest_stall_ms"] = longestStallMs;
  state.counters["longest_stall_cpu_ms"] = longestWorkMs;
  state.counters["largest_cache_MB"] = largestCacheMB;
  state.counters["budget_MB"] = budgetMB;
  state.counters["first_ms"] = firstMs;
  state.counters["latest_after_first_ms"] = latestMs;
  state.counters["shown"] = shown;
}
BENCHMARK_CAPTURE(BM_FollowerWalk50, Bare, PhotoFiles)
    ->Arg(100)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_FollowerWalk50, WithCameraPreview, CameraFiles)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
