#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Progress.h"

// The one way long work leaves the window's thread: a job on Qt's thread
// pool (QtConcurrent), its progress and its cancel. Each start carries a
// generation: a job started again may still be running, but what it reports
// and what it gives are dropped. A cancelled job stops at its next check and
// its end still comes (it says itself what a stop left). Results come back
// on the task's own thread, by the callbacks given at the start; none after
// the task is gone.
class TBackgroundTask : public QObject {
  Q_OBJECT

 public:
  using TJob = std::function<void(TProgress& progress)>;

  explicit TBackgroundTask(QObject* parent = nullptr);
  // Cancels a job still going and waits for it: a job must never outlive
  // what it reads or writes into.
  ~TBackgroundTask() override;

  // Starts `job`, cancelling one still going. `done` runs when it ends
  // (not when it was superseded); `failed` gets the text of what it threw.
  void Start(TJob job, std::function<void()> done = {},
             std::function<void(const QString& error)> failed = {});
  // Asks the job to stop; its progress is no longer told.
  void Cancel();
  // Blocks until the job has ended, for a shutdown: the job checks its
  // cancel often, so the wait is short.
  void Wait();
  // The same while the calling thread turns its event loop (user input
  // held), as RunAndWait does: a window that waits for a job's cleanup
  // keeps painting.
  void WaitWhileTurning();
  bool Running() const;

  // Runs each job on the pool and returns once all are done, rethrowing the
  // first error thrown. Meanwhile the calling (window's) thread keeps
  // turning its event loop: it paints, its timers fire and results queued
  // to it arrive; user input waits until the work is done, so no other
  // action starts halfway. For reads whose length grows with the files (a
  // long recording, thousands of photos) in actions whose callers want them
  // finished when they return.
  static void RunAndWait(const std::vector<std::function<void()>>& jobs);

 signals:
  // The running job's progress, whole percents.
  void progressed(int percent, const QString& stage);

 private:
  struct TRun;
  std::shared_ptr<TRun> m_run;
  quint64 m_generation = 0;
  QFutureWatcher<void>* m_watcher = nullptr;
};

// Up to `width` workers on the tasks' pool for many small jobs whose order
// their owner picks as each one begins (the photo to show before those read
// ahead, the latest request before older ones). The owner queues its work
// and calls Wake(); a worker calls `drain`, which takes work until none is
// left. These workers give way to the window's thread on a busy machine.
class TBackgroundWorkers {
 public:
  TBackgroundWorkers(int width, std::function<void()> drain);
  // Waits for the workers: the owner has told its work to end first.
  ~TBackgroundWorkers();
  TBackgroundWorkers(const TBackgroundWorkers&) = delete;
  TBackgroundWorkers& operator=(const TBackgroundWorkers&) = delete;

  // There is new work for up to `count` workers. Any thread.
  void Wake(int count = 1);
  // Blocks until no worker runs.
  void Wait();

 private:
  void Run();

  const int m_width;
  const std::function<void()> m_drain;
  std::mutex m_mutex;
  std::condition_variable m_idle;
  int m_running = 0;
  // Work came after a worker began draining: it drains again before ending.
  bool m_again = false;
};
