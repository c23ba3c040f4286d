#include "SinkOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QMediaDevices>
#include <algorithm>
#include <cstring>
#include <limits>

namespace {
// How often the player hears of progress while playing.
constexpr int kTickMs = 20;
// A running sink's processed time moves in steps of up to about 100 ms; an
// idle null sink holds a new stream for about 1.4 s. Standing still longer
// than this, the server no longer plays.
constexpr qint64 kStallMs = 2000;
// Before the first sound a device may take its time (Bluetooth headphones
// wake in a second or two).
constexpr qint64 kFirstSoundMs = 5000;
}  // namespace

SinkOutput::SinkOutput(QObject* parent) : AudioOutput(parent) {
  m_timer.setInterval(kTickMs);
  connect(&m_timer, &QTimer::timeout, this, &SinkOutput::onTick);
}

SinkOutput::~SinkOutput() {
  m_timer.stop();
  dropSink();
}

bool SinkOutput::deviceAvailable() {
  return !QMediaDevices::audioOutputs().isEmpty();
}

qint64 SinkOutput::Feed::bytesAvailable() const {
  if (!m_source) return std::numeric_limits<int>::max();
  return m_source->bytesAvailable() + QIODevice::bytesAvailable();
}

qint64 SinkOutput::Feed::readData(char* data, qint64 maxSize) {
  if (m_source) return m_source->read(data, maxSize);
  std::memset(data, 0, std::size_t(maxSize));
  return maxSize;
}

bool SinkOutput::start(QIODevice* source, int sampleRate, int channels) {
  if (m_stalled) {
    if (!stalledSinkAnswers()) return false;
    m_stalled = false;
    dropSink();
  }
  stop();
  m_stoppedFrames = 0;
  m_heardFrames = 0;
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) return false;
  QAudioFormat format;
  format.setSampleRate(sampleRate);
  format.setChannelCount(channels);
  format.setSampleFormat(QAudioFormat::Int16);
  m_rate = sampleRate;
  m_feed = std::make_unique<Feed>();
  m_feed->setSource(source);
  m_sink = std::make_unique<QAudioSink>(device, format);
  // Queued: the player may drop this sink when told it failed, which must
  // not happen inside the sink's own signal.
  connect(m_sink.get(), &QAudioSink::stateChanged, this, &SinkOutput::onStateChanged,
          Qt::QueuedConnection);
  m_sink->start(m_feed.get());
  if (m_sink->error() != QAudio::NoError || m_sink->state() == QAudio::StoppedState) {
    dropSink();
    return false;
  }
  m_lastProcessedUs = -1;
  m_sinceProgress.start();
  m_timer.start();
  return true;
}

void SinkOutput::stop() {
  m_timer.stop();
  // A stalled sink no longer plays the source; it stays until it answers.
  if (!m_sink || m_stalled) return;
  m_stoppedFrames = playedFrames();
  dropSink();
}

void SinkOutput::dropSink() {
  if (m_sink) {
    m_sink->disconnect(this);
    m_sink->stop();
    m_sink.reset();
  }
  m_feed.reset();
}

bool SinkOutput::stalledSinkAnswers() const {
  // Moving again, or failed for good (a server that died refuses a new sink at once).
  return !m_sink || m_sink->state() == QAudio::StoppedState ||
         m_sink->processedUSecs() != m_lastProcessedUs;
}

qint64 SinkOutput::playedFrames() const {
  if (!m_sink || m_stalled) return m_stoppedFrames;
  // Never backwards: a stream the server dropped reports 0, and the player
  // goes on silently from what was heard before.
  m_heardFrames = std::max(m_heardFrames, m_sink->processedUSecs() * m_rate / 1000000);
  return m_heardFrames;
}

void SinkOutput::onTick() {
  if (!m_sink) return;
  const qint64 processed = m_sink->processedUSecs();
  if (processed != m_lastProcessedUs) {
    m_lastProcessedUs = processed;
    m_sinceProgress.start();
  } else if (m_sink->state() != QAudio::StoppedState &&
             m_sinceProgress.elapsed() > (processed > 0 ? kStallMs : kFirstSoundMs)) {
    m_stoppedFrames = playedFrames();
    m_stalled = true;
    m_feed->setSource(nullptr);
    m_timer.stop();
    emit failed();
    return;
  }
  emit progressed();
}

void SinkOutput::onStateChanged(QAudio::State) {
  // The sink that sent this may be gone already; the current one is asked.
  if (!m_sink || m_stalled || m_sink->state() != QAudio::StoppedState) return;
  const QAudio::Error error = m_sink->error();
  if (error == QAudio::OpenError || error == QAudio::IOError || error == QAudio::FatalError)
    emit failed();
}
