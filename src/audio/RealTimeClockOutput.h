#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include "VirtualClockOutput.h"

// The silent stand-in for a missing sound device: the virtual clock, moved
// on by the wall clock, so that playback still runs at its real pace.
class RealTimeClockOutput : public VirtualClockOutput {
  Q_OBJECT

 public:
  explicit RealTimeClockOutput(QObject* parent = nullptr);

  bool start(QIODevice* source, int sampleRate, int channels) override;
  void stop() override;

 private:
  void tick();

  QTimer m_timer;
  QElapsedTimer m_elapsed;
  qint64 m_advancedMs = 0;
};
