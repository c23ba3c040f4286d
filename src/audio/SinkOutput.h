#pragma once

#include <QAudioSink>
#include <QElapsedTimer>
#include <QIODevice>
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

  // After a stall, false at once until the stalled sink moves again or
  // fails: a new sink on a hung server would hold the caller's thread for
  // as long as the server hangs.
  bool start(QIODevice* source, int sampleRate, int channels) override;
  void stop() override;
  qint64 playedFrames() const override;
  bool isAudible() const override { return true; }

 private:
  // What the sink pulls: the source, or silence once cut from it.
  class Feed : public QIODevice {
   public:
    Feed() { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    void setSource(QIODevice* source) { m_source = source; }
    bool isSequential() const override { return true; }
    bool atEnd() const override { return m_source && m_source->atEnd(); }
    qint64 bytesAvailable() const override;

   protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

   private:
    QIODevice* m_source = nullptr;
  };

  void onStateChanged(QAudio::State state);
  void onTick();
  void dropSink();
  bool stalledSinkAnswers() const;

  std::unique_ptr<QAudioSink> m_sink;
  // A fresh feed per sink: a stalled sink keeps its own, cut off.
  std::unique_ptr<Feed> m_feed;
  QTimer m_timer;
  int m_rate = 0;
  qint64 m_stoppedFrames = 0;
  mutable qint64 m_heardFrames = 0;
  qint64 m_lastProcessedUs = -1;  // the sink's processed time at its last change
  QElapsedTimer m_sinceProgress;  // since that change, or since the start
  // The sink stood still: kept, playing silence, to tell when the server answers again.
  bool m_stalled = false;
};
