#pragma once

#include <QIODevice>

class AudioDecoder;

// The decoder as the sequential byte stream an output pulls from; counts the
// frames it handed over since the last reset.
class PcmStream : public QIODevice {
  Q_OBJECT

 public:
  explicit PcmStream(AudioDecoder* decoder, QObject* parent = nullptr);

  bool isSequential() const override { return true; }
  bool atEnd() const override;
  qint64 bytesAvailable() const override;
  // Frames handed over since the last resetCount().
  qint64 handedFrames() const { return m_handed; }
  void resetCount() { m_handed = 0; }

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char* data, qint64 maxSize) override;

 private:
  AudioDecoder* m_decoder;
  qint64 m_handed = 0;
};
