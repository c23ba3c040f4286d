#pragma once

#include <QTimer>

// Stops the poll while it lives and restarts it after, so the next tick comes
// a full interval later; undone on every way out.
class TPollPause {
 public:
  explicit TPollPause(QTimer* timer) : m_timer(timer) { m_timer->stop(); }
  ~TPollPause() { m_timer->start(); }
  TPollPause(const TPollPause&) = delete;
  TPollPause& operator=(const TPollPause&) = delete;

 private:
  QTimer* m_timer;
};
