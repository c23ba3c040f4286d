/*
 * Starts one thread per piece of work and counts their finished signals on the calling thread,
 * whose local event loop ends at zero.
 */
#include "OffThread.h"

#include <QEventLoop>
#include <QThread>
#include <exception>
#include <memory>

void RunOffWindowThread(const std::vector<std::function<void()>>& works) {
  // One slot per piece, sized beforehand, so the threads need no lock.
  std::vector<std::exception_ptr> errors(works.size());
  std::vector<std::unique_ptr<QThread>> threads;
  QEventLoop loop;
  int running = int(works.size());
  for (std::size_t i = 0; i < works.size(); ++i) {
    threads.emplace_back(QThread::create([&works, &errors, i] {
      try {
        works[i]();
      } catch (...) {
        errors[i] = std::current_exception();
      }
    }));
    // Queued to this thread: a piece done before the loop turns is counted
    // once it does.
    QObject::connect(
        threads.back().get(), &QThread::finished, &loop,
        [&] {
          if (--running == 0) loop.quit();
        },
        Qt::QueuedConnection);
  }
  for (const auto& thread : threads) thread->start();
  // With no work, nothing would ever end the loop.
  if (running > 0) loop.exec(QEventLoop::ExcludeUserInputEvents);
  // The finished signal comes just before a thread has ended, and a running QThread must not be
  // destroyed.
  for (const auto& thread : threads) thread->wait();
  for (const std::exception_ptr& error : errors)
    if (error) std::rethrow_exception(error);
}
