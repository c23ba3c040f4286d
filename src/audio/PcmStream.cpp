#include "PcmStream.h"

#include <cstdint>

#include "AudioDecoder.h"

PcmStream::PcmStream(AudioDecoder* decoder, QObject* parent)
    : QIODevice(parent), m_decoder(decoder) {
  // Unbuffered: QIODevice would otherwise read ahead into its own buffer,
  // hiding from the count what was decoded but not yet handed over.
  open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

bool PcmStream::atEnd() const {
  return m_decoder->atEnd();
}

qint64 PcmStream::bytesAvailable() const {
  const qint64 frameBytes = qint64(sizeof(std::int16_t)) * m_decoder->channels();
  return (m_decoder->lengthFrames() - m_decoder->nextFrame()) * frameBytes +
         QIODevice::bytesAvailable();
}

qint64 PcmStream::readData(char* data, qint64 maxSize) {
  const qint64 frameBytes = qint64(sizeof(std::int16_t)) * m_decoder->channels();
  const qint64 frames =
      m_decoder->read(reinterpret_cast<std::int16_t*>(data), maxSize / frameBytes);
  m_handed += frames;
  return frames * frameBytes;
}

qint64 PcmStream::writeData(const char*, qint64) {
  return -1;
}
