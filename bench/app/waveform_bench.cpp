// The waveform of long recordings: the time until the whole picture is
// there, the CPU it takes, and the window thread's longest stall meanwhile
// (the lateness of a 1 ms timer; over 16 ms is a dropped frame).
//   app_waveform_bench RECORDING...
// Each recording is measured twice: decoded (no cache), then from the cache.
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "Timeline.h"

namespace {

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void Measure(TTimeline& timeline, const QString& path, const QString& cacheDir, const char* how) {
  QEventLoop loop;
  QObject::connect(&timeline, &TTimeline::waveformFinished, &loop, &QEventLoop::quit);
  QElapsedTimer sinceTick;
  qint64 longestStallMs = 0;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.setInterval(1);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    longestStallMs = std::max(longestStallMs, sinceTick.elapsed() - 1);
    sinceTick.restart();
  });
  QElapsedTimer wall;
  const double cpuBefore = CpuSeconds();
  wall.start();
  sinceTick.start();
  tick.start();
  timeline.setRecording(path, 3600000, cacheDir);
  // The window thread also repaints as the peaks arrive, as it would on screen.
  loop.exec();
  tick.stop();
  std::printf("%-40s %-8s full picture %7.2f s  cpu %7.2f s  longest stall %3lld ms\n",
              qPrintable(QFileInfo(path).fileName()), how, wall.elapsed() / 1000.0,
              CpuSeconds() - cpuBefore, static_cast<long long>(longestStallMs));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QTemporaryDir cacheDir;
  TTimeline timeline;
  timeline.resize(1600, 64);
  timeline.show();
  for (int i = 1; i < argc; ++i) {
    const QString path = QString::fromLocal8Bit(argv[i]);
    Measure(timeline, path, cacheDir.path(), "decoded");
    Measure(timeline, path, cacheDir.path(), "cached");
  }
  return 0;
}
