#include "BackgroundTask.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QEventLoop>
#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <exception>

namespace {

QThreadPool& SizedPool(QThreadPool& pool, int threads) {
  pool.setMaxThreadCount(threads);
  return pool;
}

// The pool of the reads the window waits for (RunAndWait): apart from Qt's
// global pool, whose one thread per core long jobs would hold on a small
// machine.
QThreadPool& Pool() {
  static QThreadPool pool;
  static QThreadPool& sized = SizedPool(pool, 32);
  return sized;
}

// The pool of the workers that give way: their threads are run at a lower
// priority once, and no other job shares them.
QThreadPool& GiveWayPool() {
  static QThreadPool pool;
  static QThreadPool& sized = SizedPool(pool, 16);
  return sized;
}

// The pool of the tasks' jobs, which give way too: a job nobody waits for
// (a waveform, a shutter search, an export) must not take a core from the
// window's thread on a busy machine. Apart from the pool of the reads the
// window waits for, since a thread's priority, once lowered, stays lowered.
QThreadPool& TaskPool() {
  static QThreadPool pool;
  static QThreadPool& sized = SizedPool(pool, 32);
  return sized;
}

// A busy machine lets the window's thread go first.
void GiveWay() {
  setpriority(PRIO_PROCESS, id_t(gettid()), 5);
}

}  // namespace

// What one start shares with its job: the cancel flag and the error.
struct TBackgroundTask::TRun {
  std::atomic<bool> Cancel{false};
  std::exception_ptr Error;
  QFuture<void> Future;
};

TBackgroundTask::TBackgroundTask(QObject* parent) : QObject(parent) {}

TBackgroundTask::~TBackgroundTask() {
  Cancel();
  Wait();
}

void TBackgroundTask::Start(TJob job, std::function<void()> done,
                            std::function<void(const QString&)> failed) {
  Cancel();
  const quint64 generation = ++m_generation;
  auto run = std::make_shared<TRun>();
  m_run = run;
  run->Future = QtConcurrent::run(&TaskPool(), [this, run, generation, job = std::move(job)] {
    GiveWay();
    TProgress progress(
        [this, run, generation](int percent, const std::string& stage) {
          if (run->Cancel.load()) return;
          // Queued to the task's thread, and dropped there when stale.
          QMetaObject::invokeMethod(
              this,
              [this, generation, percent, stage = QString::fromStdString(stage)] {
                if (generation == m_generation) emit progressed(percent, stage);
              },
              Qt::QueuedConnection);
        },
        &run->Cancel);
    try {
      job(progress);
    } catch (...) {
      run->Error = std::current_exception();
    }
  });
  // One watcher per start: the finished signal of an older one is its own.
  auto* watcher = new QFutureWatcher<void>(this);
  m_watcher = watcher;
  connect(watcher, &QFutureWatcher<void>::finished, this,
          [this, watcher, run, generation, done = std::move(done), failed = std::move(failed)] {
            watcher->deleteLater();
            if (m_watcher == watcher) m_watcher = nullptr;
            if (generation != m_generation) return;
            m_run.reset();
            if (!run->Error) {
              if (done) done();
              return;
            }
            QString text;
            try {
              std::rethrow_exception(run->Error);
            } catch (const std::exception& e) {
              text = QString::fromUtf8(e.what());
            } catch (...) {
              text = QStringLiteral("Unknown error");
            }
            if (failed) failed(text);
          });
  watcher->setFuture(run->Future);
}

void TBackgroundTask::Cancel() {
  if (m_run) m_run->Cancel.store(true);
}

void TBackgroundTask::Wait() {
  if (m_run) m_run->Future.waitForFinished();
}

void TBackgroundTask::WaitWhileTurning() {
  if (!m_run) return;
  // Copied here, on the task's thread: the end's callback may drop the run
  // while the wait goes on elsewhere.
  QFuture<void> future = m_run->Future;
  RunAndWait({[future]() mutable { future.waitForFinished(); }});
}

bool TBackgroundTask::Running() const {
  // Until its end is handled on this thread: a job done on the pool whose
  // result has not arrived yet still runs, as the window shows it.
  return m_run != nullptr;
}

void TBackgroundTask::RunAndWait(const std::vector<std::function<void()>>& jobs) {
  std::vector<std::exception_ptr> errors(jobs.size());
  std::vector<QFuture<void>> futures;
  QEventLoop loop;
  int running = int(jobs.size());
  std::vector<std::unique_ptr<QFutureWatcher<void>>> watchers;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    futures.push_back(QtConcurrent::run(&Pool(), [&jobs, &errors, i] {
      try {
        jobs[i]();
      } catch (...) {
        errors[i] = std::current_exception();
      }
    }));
    // Queued to this thread: a job done before the loop turns is counted
    // once it does.
    watchers.push_back(std::make_unique<QFutureWatcher<void>>());
    QObject::connect(
        watchers.back().get(), &QFutureWatcher<void>::finished, &loop,
        [&] {
          if (--running == 0) loop.quit();
        },
        Qt::QueuedConnection);
    watchers.back()->setFuture(futures.back());
  }
  if (running > 0) loop.exec(QEventLoop::ExcludeUserInputEvents);
  for (QFuture<void>& future : futures) future.waitForFinished();
  for (const std::exception_ptr& error : errors)
    if (error) std::rethrow_exception(error);
}

TBackgroundWorkers::TBackgroundWorkers(int width, std::function<void()> drain)
    : m_width(std::max(1, width)), m_drain(std::move(drain)) {}

TBackgroundWorkers::~TBackgroundWorkers() {
  Wait();
}

void TBackgroundWorkers::Wake(int count) {
  std::lock_guard lock(m_mutex);
  m_again = true;
  for (int i = 0; i < count && m_running < m_width; ++i) {
    ++m_running;
    GiveWayPool().start([this] { Run(); });
  }
}

void TBackgroundWorkers::Wait() {
  std::unique_lock lock(m_mutex);
  m_idle.wait(lock, [this] { return m_running == 0; });
}

void TBackgroundWorkers::Run() {
  GiveWay();
  std::unique_lock lock(m_mutex);
  do {
    // Work queued after this is seen by the drain, or brings another round.
    m_again = false;
    lock.unlock();
    m_drain();
    lock.lock();
  } while (m_again);
  if (--m_running == 0) m_idle.notify_all();
}
