#pragma once

#include <QObject>
#include <QtGlobal>

class QIODevice;

// Where the player's sound goes, and the clock that says how much of it was
// heard. The player starts it at an exact frame and adds playedFrames().
class AudioOutput : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~AudioOutput() override;

  // Starts pulling interleaved signed 16-bit PCM from source; false when it cannot start.
  virtual bool start(QIODevice* source, int sampleRate, int channels) = 0;
  // Stops pulling and drops what it still holds; playedFrames() keeps its value until the next
  // start.
  virtual void stop() = 0;
  // Frames heard since the last start: frames handed over minus what the output still holds.
  virtual qint64 playedFrames() const = 0;
  // True when it makes sound; the silent clocks say false.
  virtual bool isAudible() const = 0;

 signals:
  // Time passed while running: playedFrames() may have changed.
  void progressed();
  // It stopped by itself with an error; the player moves on to the silent clock.
  void failed();
};
