#include "VirtualClockOutput.h"

#include <QIODevice>
#include <algorithm>

namespace {
// Pulled in slices so that advancing by an hour holds no more than this.
constexpr qint64 kSliceFrames = 4096;
}  // namespace

bool VirtualClockOutput::start(QIODevice* source, int sampleRate, int channels) {
  if (m_failNextStart) {
    m_failNextStart = false;
    return false;
  }
  m_source = source;
  m_rate = sampleRate;
  m_channels = channels;
  m_played = 0;
  m_clockUs = 0;
  return true;
}

void VirtualClockOutput::stop() {
  m_source = nullptr;
}

void VirtualClockOutput::failNow() {
  stop();
  emit failed();
}

void VirtualClockOutput::advance(qint64 ms) {
  if (!m_source || ms <= 0) return;
  m_clockUs += ms * 1000;
  const qint64 due = m_clockUs * m_rate / 1000000;
  std::vector<qint16> slice;
  while (m_played < due) {
    const qint64 frames = std::min(kSliceFrames, due - m_played);
    slice.resize(std::size_t(frames * m_channels));
    const qint64 bytes = m_source->read(reinterpret_cast<char*>(slice.data()),
                                        frames * m_channels * qint64(sizeof(qint16)));
    const qint64 got = std::max<qint64>(bytes, 0) / (m_channels * qint64(sizeof(qint16)));
    if (m_capture)
      m_captured.insert(m_captured.end(), slice.begin(), slice.begin() + got * m_channels);
    m_played += got;
    if (got < frames) break;  // the source ran dry: the rest of the time is silence
  }
  emit progressed();
}
