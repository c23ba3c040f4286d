#include "PcmStream.h"

#include <cstdint>

#include "AudioDecoder.h"
#include "PcmSource.h"
#include "TempoFilter.h"

namespace {
// Decoded input handed to the filter at a time: about 20 ms at 48 kHz.
constexpr std::int64_t kFilterSliceFrames = 1024;
}  // namespace

PcmStream::PcmStream(TPcmSource* decoder, QObject* parent) : QIODevice(parent), m_decoder(decoder) {
  // Unbuffered: QIODevice would otherwise read ahead into its own buffer,
  // hiding from the count what was decoded but not yet handed over.
  open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

PcmStream::~PcmStream() = default;

void PcmStream::restart(double speed) {
  m_handed = 0;
  m_filter.reset();
  m_speed = speed;
  // At 1 the decoder's samples go out untouched, exact to the frame.
  if (speed != 1.0)
    m_filter = std::make_unique<TempoFilter>(m_decoder->sampleRate(), m_decoder->channels(), speed);
}

bool PcmStream::atEnd() const {
  if (m_cutOff) return true;
  if (!m_filter) return m_decoder->atEnd();
  return m_decoder->atEnd() && m_filter->drained();
}

qint64 PcmStream::bytesAvailable() const {
  if (m_cutOff) return 0;
  const qint64 frameBytes = qint64(sizeof(std::int16_t)) * m_decoder->channels();
  qint64 frames = m_decoder->lengthFrames() - m_decoder->nextFrame();
  if (m_filter) frames = qint64(double(frames) / m_speed) + m_filter->heldFrames();
  return frames * frameBytes + QIODevice::bytesAvailable();
}

qint64 PcmStream::readData(char* data, qint64 maxSize) {
  // Bytes of a file changed in place are not the recording: none is played.
  if (m_cutOff || (m_intact && !m_intact())) {
    m_cutOff = true;
    return 0;
  }
  const qint64 frameBytes = qint64(sizeof(std::int16_t)) * m_decoder->channels();
  auto* out = reinterpret_cast<std::int16_t*>(data);
  const qint64 frames = m_filter ? readThroughFilter(out, maxSize / frameBytes)
                                 : m_decoder->read(out, maxSize / frameBytes);
  m_handed += frames;
  return frames * frameBytes;
}

std::int64_t PcmStream::readThroughFilter(std::int16_t* out, std::int64_t frames) {
  const int channels = m_decoder->channels();
  std::int64_t got = 0;
  // The filter gives output only for enough input: fed until the request is
  // filled or everything, its tail included, is out.
  while (got < frames) {
    got += m_filter->pull(out + got * channels, frames - got);
    if (got == frames || m_filter->drained()) break;
    if (m_filter->finished()) break;
    m_input.resize(std::size_t(kFilterSliceFrames * channels));
    const std::int64_t read = m_decoder->read(m_input.data(), kFilterSliceFrames);
    if (read == 0)
      m_filter->finish();
    else
      m_filter->push(m_input.data(), read);
  }
  return got;
}

qint64 PcmStream::writeData(const char*, qint64) {
  return -1;
}
