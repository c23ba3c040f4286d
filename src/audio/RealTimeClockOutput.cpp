/*
 * Drives the virtual clock from a repeating timer, which runs only between a successful start and
 * the next stop.
 */
#include "RealTimeClockOutput.h"

namespace {
// Often enough for a smooth position, rarely enough to cost nothing.
constexpr int kTickMs = 20;
}  // namespace

RealTimeClockOutput::RealTimeClockOutput(QObject* parent) : VirtualClockOutput(parent) {
  m_timer.setInterval(kTickMs);
  m_timer.setTimerType(Qt::PreciseTimer);
  connect(&m_timer, &QTimer::timeout, this, &RealTimeClockOutput::tick);
}

bool RealTimeClockOutput::start(QIODevice* source, int sampleRate, int channels) {
  if (!VirtualClockOutput::start(source, sampleRate, channels)) return false;
  m_advancedMs = 0;
  m_elapsed.start();
  m_timer.start();
  return true;
}

void RealTimeClockOutput::stop() {
  m_timer.stop();
  VirtualClockOutput::stop();
}

void RealTimeClockOutput::tick() {
  const qint64 now = m_elapsed.elapsed();
  // Ticks may come late, so measured time counts, not the interval: ticks at 20 and 47 ms advance
  // 20, then 27, and no delay adds up.
  const qint64 step = now - m_advancedMs;
  m_advancedMs = now;
  advance(step);
}
