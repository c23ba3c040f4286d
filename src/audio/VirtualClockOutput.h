#pragma once

#include <QtGlobal>
#include <vector>

#include "AudioOutput.h"

// A silent output whose clock moves only when advance() is called, so tests
// drive playback without waiting:
//   auto out = std::make_unique<VirtualClockOutput>();
//   VirtualClockOutput* clock = out.get();
//   MediaPlayer player(std::move(out));
//   ... player.play(); clock->advance(1500);  // position() is now 1500 more
class VirtualClockOutput : public AudioOutput {
  Q_OBJECT

 public:
  using AudioOutput::AudioOutput;

  bool start(QIODevice* source, int sampleRate, int channels) override;
  void stop() override;
  qint64 playedFrames() const override { return m_played; }
  bool isAudible() const override { return false; }

  // Plays ms of sound (pulls it from the source) when running, then reports progress.
  void advance(qint64 ms);
  bool isRunning() const { return m_source != nullptr; }

  // When on, every sample heard is kept (interleaved), for exactness checks.
  void setCapture(bool on) { m_capture = on; }
  const std::vector<qint16>& captured() const { return m_captured; }
  void clearCaptured() { m_captured.clear(); }

  // Makes the next start() fail, to exercise the player's fallback.
  void failNextStart() { m_failNextStart = true; }
  // Stops and says it failed, as a sound server that goes away while playing.
  void failNow();

 private:
  QIODevice* m_source = nullptr;
  int m_rate = 0;
  int m_channels = 0;
  qint64 m_played = 0;
  qint64 m_clockUs = 0;  // time advanced since start, in microseconds
  bool m_capture = false;
  bool m_failNextStart = false;
  std::vector<qint16> m_captured;
};
