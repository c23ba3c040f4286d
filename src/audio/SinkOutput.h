#pragma once

#include <QAudioSink>
#include <QElapsedTimer>
#include <QTimer>
#include <memory>

#include "AudioOutput.h"

// Plays through Qt Multimedia's QAudioSink on the default audio device. The
// sink pulls from the source; what was heard is the time the sink reports
// as processed, which the sound server corrects for what it still holds.
// A sink that stops with an error, or whose processed time stands still
// while it runs (a sound server that hangs), has failed.
class SinkOutput : public AudioOutput {
  Q_OBJECT

 public:
  explicit SinkOutput(QObject* parent = nullptr);
  ~SinkOutput() override;

  // True when the system lists an audio output device.
  static bool deviceAvailable();

  // False at once after a stall: a hung server would hold a new sink's
  // start, and with it the caller's thread, for as long as it hangs.
  bool start(QIODevice* source, int sampleRate, int channels) override;
  void stop() override;
  qint64 playedFrames() const override;
  bool isAudible() const override { return true; }

 private:
  void onStateChanged(QAudio::State state);
  void onTick();

  std::unique_ptr<QAudioSink> m_sink;
  QTimer m_timer;
  int m_rate = 0;
  qint64 m_stoppedFrames = 0;
  mutable qint64 m_heardFrames = 0;
  qint64 m_lastProcessedUs = -1;  // the sink's processed time at its last change
  QElapsedTimer m_sinceProgress;  // since that change, or since the start
  bool m_hung = false;
};
