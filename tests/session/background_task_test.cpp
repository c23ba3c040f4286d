// The one background-task type: results on the task's thread, stale and
// cancelled work dropped, progress throttled, errors carried back.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "BackgroundTask.h"

namespace {

// Turns the event loop until `done` holds or 10 s have passed.
template <typename Done>
bool TurnUntil(Done done) {
  // A condition that never comes true costs ten seconds and a false, not a hung run. Callbacks
  // queued to this thread are delivered by processEvents, and the 1 ms sleep keeps the wait from
  // spinning.
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  // Asked once more, so that something finished in the very last turn still counts.
  return done();
}

TEST(BackgroundTask, ResultComesBackOnTheTasksThreadWithItsProgress) {
  TBackgroundTask task;
  std::vector<int> percents;
  QObject::connect(&task, &TBackgroundTask::progressed, [&](int percent, const QString& stage) {
    EXPECT_EQ(QThread::currentThread(), qApp->thread());
    EXPECT_EQ(stage, QStringLiteral("count"));
    percents.push_back(percent);
  });
  // Atomic because the job writes it on its own thread; percents and done are plain, as their
  // callbacks are expected on this one.
  std::atomic<bool> ranOffThread{false};
  bool done = false;
  task.Start(
      [&](TProgress& progress) {
        ranOffThread = QThread::currentThread() != qApp->thread();
        // Ten thousand reports: only the whole percents go out.
        for (int i = 0; i <= 10000; ++i) progress.Report(i / 10000.0, "count");
      },
      [&] {
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        done = true;
      });
  ASSERT_TRUE(TurnUntil([&] { return done; }));
  EXPECT_TRUE(ranOffThread);
  // The end and the progress are waited for separately, so neither has to arrive first. Percents 0
  // to 100 make 101 entries out of 10001 reports.
  ASSERT_TRUE(TurnUntil([&] { return percents.size() == 101; })) << percents.size();
  for (std::size_t i = 0; i < percents.size(); ++i) EXPECT_EQ(percents[i], int(i));
  EXPECT_FALSE(task.Running());
}

TEST(BackgroundTask, AJobStartedAgainDropsTheOldOnesResultAndProgress) {
  TBackgroundTask task;
  std::atomic<bool> release{false};
  int firstDone = 0, secondDone = 0;
  std::vector<QString> stages;
  QObject::connect(&task, &TBackgroundTask::progressed,
                   [&](int, const QString& stage) { stages.push_back(stage); });
  task.Start(
      [&](TProgress& progress) {
        // Goes on after its cancel, as a job between two checks does.
        while (!release) QThread::msleep(1);
        progress.Report(0.5, "old");
      },
      [&] { ++firstDone; });
  // Start has to return while the first job still spins, since release is set only afterwards; a
  // Start that waited for the old job would hang here. The order also makes the old job report
  // after it was replaced.
  task.Start([&](TProgress& progress) { progress.Report(0.5, "new"); }, [&] { ++secondDone; });
  release = true;
  ASSERT_TRUE(TurnUntil([&] { return secondDone == 1; }));
  // The new job may end before the old one has, so this wait comes before the last turns of the
  // loop.
  task.Wait();
  // Let anything the old job queued arrive.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(firstDone, 0);
  EXPECT_EQ(stages, std::vector<QString>{QStringLiteral("new")});
}

TEST(BackgroundTask, CancelStopsAJobThatChecksAndItsEndStillComes) {
  TBackgroundTask task;
  std::atomic<bool> started{false}, sawCancel{false};
  int percentsAfterCancel = 0;
  bool cancelled = false;
  bool done = false, failed = false;
  QObject::connect(&task, &TBackgroundTask::progressed,
                   [&](int, const QString&) { percentsAfterCancel += cancelled; });
  task.Start(
      [&](TProgress& progress) {
        started = true;
        while (!progress.Cancelled()) QThread::msleep(1);
        sawCancel = true;
        progress.Report(0.9, "after");
      },
      [&] { done = true; }, [&](const QString&) { failed = true; });
  // Without this wait the cancel could come before the job has begun, and the job's own check
  // would go untested.
  ASSERT_TRUE(TurnUntil([&] { return started.load(); }));
  task.Cancel();
  // No turn of the event loop lies between Cancel and this line, so a report delivered in a later
  // turn is counted.
  cancelled = true;
  // A cancelled job that returns normally is expected to end through the done callback, not the
  // failure one.
  ASSERT_TRUE(TurnUntil([&] { return done; }));
  EXPECT_TRUE(sawCancel);
  EXPECT_FALSE(failed);
  EXPECT_EQ(percentsAfterCancel, 0);
}

TEST(BackgroundTask, NothingComesBackOnceTheTaskIsGone) {
  // Stays false, so only the cancel from the task's destructor lets the job out of its loop. Both
  // flags outlive the task, so a late callback would show.
  std::atomic<bool> release{false};
  bool done = false;
  {
    TBackgroundTask task;
    task.Start(
        [&](TProgress& progress) {
          while (!release && !progress.Cancelled()) QThread::msleep(1);
        },
        [&] { done = true; });
  }  // cancels and waits
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_FALSE(done);
}

TEST(BackgroundTask, AnErrorReachesTheFailureCallbackWithItsText) {
  TBackgroundTask task;
  QString error;
  bool done = false;
  task.Start([](TProgress&) { throw std::runtime_error("the disk is full"); }, [&] { done = true; },
             [&](const QString& text) { error = text; });
  // An error that arrived without text would run this wait out, just as a missing one would.
  ASSERT_TRUE(TurnUntil([&] { return !error.isEmpty(); }));
  EXPECT_EQ(error, QStringLiteral("the disk is full"));
  EXPECT_FALSE(done);
}

TEST(BackgroundTask, RunAndWaitKeepsTheEventLoopTurningAndRethrows) {
  // A timer of the waiting thread still fires while the jobs run.
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  // At 2 ms a tick, jobs of 100 ms leave room for about 50 ticks even when they run side by side;
  // asking for more than 5 leaves slack on a busy machine.
  timer.start(2);
  std::atomic<int> ran{0};
  TBackgroundTask::RunAndWait({[&] {
                                 QThread::msleep(100);
                                 ++ran;
                               },
                               [&] {
                                 QThread::msleep(100);
                                 ++ran;
                               }});
  EXPECT_EQ(ran, 2);
  EXPECT_GT(ticks, 5);
  EXPECT_THROW(TBackgroundTask::RunAndWait({[] {}, [] { throw std::runtime_error("bad"); }}),
               std::runtime_error);
}

TEST(BackgroundWorkers, EveryItemQueuedIsTakenOnceByNoMoreWorkersThanTheWidth) {
  // Items queued from several threads while workers drain: a wake that
  // comes as a worker finds the queue empty must not be lost.
  std::mutex mutex;
  std::deque<int> queue;
  // One counter for each item: 0 at the end means lost, 2 means taken twice.
  std::vector<int> taken(4000, 0);
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  std::atomic<bool> offThread{true};
  const QThread* window = QThread::currentThread();
  {
    TBackgroundWorkers workers(2, [&] {
      const int now = ++inside;
      most = std::max(most.load(), now);
      if (QThread::currentThread() == window) offThread = false;
      for (;;) {
        int item;
        {
          std::lock_guard lock(mutex);
          if (queue.empty()) break;
          item = queue.front();
          queue.pop_front();
        }
        // Needs no lock: an item popped under the mutex belongs to one worker, so no two workers
        // write the same element.
        ++taken[std::size_t(item)];
      }
      --inside;
    });
    std::vector<std::thread> producers;
    for (int p = 0; p < 4; ++p)
      producers.emplace_back([&, p] {
        for (int i = p * 1000; i < (p + 1) * 1000; ++i) {
          {
            // The item is queued before the wake, so a worker that wakes for it can find it.
            std::lock_guard lock(mutex);
            queue.push_back(i);
          }
          workers.Wake();
        }
      });
    // All wakes have been sent once the producers are joined, so Wait has nothing new coming in
    // behind it.
    for (std::thread& producer : producers) producer.join();
    workers.Wait();
    EXPECT_TRUE(queue.empty());
  }
  EXPECT_EQ(std::count(taken.begin(), taken.end(), 1), 4000);
  EXPECT_LE(most.load(), 2);
  EXPECT_TRUE(offThread);
}

}  // namespace
