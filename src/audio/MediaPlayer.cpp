#include "MediaPlayer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "AudioDecoder.h"
#include "AudioOutput.h"
#include "PcmStream.h"
#include "RealTimeClockOutput.h"
#include "SinkOutput.h"

namespace {
constexpr const char* kNoSoundText = "No sound output: the recording plays silently";
}  // namespace

MediaPlayer::MediaPlayer(QObject* parent) : QObject(parent) {
  if (SinkOutput::deviceAvailable()) {
    setOutput(std::make_unique<SinkOutput>());
  } else {
    setOutput(std::make_unique<RealTimeClockOutput>());
    m_silentClock = true;
  }
}

MediaPlayer::MediaPlayer(std::unique_ptr<AudioOutput> output, QObject* parent) : QObject(parent) {
  setOutput(std::move(output));
}

MediaPlayer::~MediaPlayer() {
  if (m_output) {
    m_output->disconnect(this);
    m_output->stop();
  }
}

void MediaPlayer::setOutput(std::unique_ptr<AudioOutput> output) {
  if (m_output) m_output->disconnect(this);
  m_output = std::move(output);
  connect(m_output.get(), &AudioOutput::progressed, this, &MediaPlayer::onProgress);
  // Queued: the output is replaced in the handler, which must not happen
  // inside its own signal; by then it may have been replaced already.
  AudioOutput* sender = m_output.get();
  connect(
      sender, &AudioOutput::failed, this,
      [this, sender] {
        if (sender == m_output.get()) onOutputFailed();
      },
      Qt::QueuedConnection);
}

QString MediaPlayer::fileName() const {
  return m_fileName;
}

void MediaPlayer::setFileName(const QString& path) {
  m_fileName = path;
}

void MediaPlayer::open() {
  // What was open is closed first, so a failed open leaves nothing open.
  close();
  open(std::make_unique<AudioDecoder>(m_fileName.toStdString()));
}

void MediaPlayer::open(std::unique_ptr<AudioDecoder> decoder) {
  close();
  m_decoder = std::move(decoder);
  m_stream = std::make_unique<PcmStream>(m_decoder.get());
  m_stoppedAt = 0;
  m_segmentStart = 0;
  setState(State::Stopped);
  emit positionChanged(0);
}

void MediaPlayer::close() {
  if (!m_decoder) return;
  m_output->stop();
  m_stream.reset();
  m_decoder.reset();
  m_stoppedAt = 0;
  setState(State::NotOpen);
  emit positionChanged(0);
}

MediaPlayer::TimeFormat MediaPlayer::timeFormat() const {
  return m_timeFormat;
}

void MediaPlayer::setTimeFormat(TimeFormat format) {
  m_timeFormat = format;
}

qint32 MediaPlayer::length() const {
  requireOpen();
  return framesToMs(m_decoder->lengthFrames());
}

qint32 MediaPlayer::position() const {
  if (!m_decoder) return 0;
  return framesToMs(currentFrame());
}

void MediaPlayer::setPosition(qint32 ms) {
  requireOpen();
  if (ms < 0 || ms > length()) return;
  seekTo(msToFrames(ms));
}

void MediaPlayer::pause() {
  requireOpen();
  if (m_state == State::Playing) {
    stopSegment();
    setState(State::Paused);
  } else if (m_state == State::Paused) {
    // Resuming is playing from where it stands.
    startSegment(m_stoppedAt);
  }
}

void MediaPlayer::play() {
  requireOpen();
  if (m_state == State::Playing) return;
  // At the end, play starts over, as a rewinding player does.
  startSegment(m_stoppedAt >= m_decoder->lengthFrames() ? 0 : m_stoppedAt);
}

void MediaPlayer::stop() {
  requireOpen();
  if (m_state == State::Playing) stopSegment();
  setState(State::Stopped);
  emit positionChanged(position());
}

void MediaPlayer::next() {
  requireOpen();
  seekTo(m_decoder->lengthFrames());
}

void MediaPlayer::previous() {
  requireOpen();
  seekTo(0);
}

void MediaPlayer::step() {
  requireOpen();
  const qint64 length = m_decoder->lengthFrames();
  seekTo(std::min<qint64>(length, currentFrame() + length / 10));
}

void MediaPlayer::back() {
  requireOpen();
  seekTo(std::max<qint64>(0, currentFrame() - m_decoder->lengthFrames() / 10));
}

void MediaPlayer::setSpeed(double speed) {
  speed = std::clamp(speed, minSpeed(), maxSpeed());
  if (speed == m_speed) return;
  if (m_state == State::Playing) {
    // The segment heard so far ends where it stands; the next starts there
    // at the new speed, so positions stay exact across the change.
    stopSegment();
    m_speed = speed;
    startSegment(m_stoppedAt);
  } else {
    m_speed = speed;
  }
  emit speedChanged(m_speed);
}

MediaPlayer::State MediaPlayer::state() const {
  return m_state;
}

bool MediaPlayer::isOpen() const {
  return m_decoder != nullptr;
}

bool MediaPlayer::hasSoundOutput() const {
  return !m_silentClock && m_output->isAudible();
}

void MediaPlayer::requireOpen() const {
  if (!m_decoder) throw MediaError(kNoDeviceOpen);
}

void MediaPlayer::seekTo(qint64 frame) {
  if (m_state == State::Playing) stopSegment();
  m_decoder->seek(frame);
  m_stoppedAt = m_decoder->nextFrame();
  setState(State::Stopped);
  emit positionChanged(position());
}

void MediaPlayer::startSegment(qint64 frame) {
  m_decoder->seek(frame);
  m_segmentStart = m_decoder->nextFrame();
  m_stoppedAt = m_segmentStart;
  try {
    m_stream->restart(m_speed);
  } catch (...) {
    setState(State::Stopped);
    throw;
  }
  if (!m_output->start(m_stream.get(), m_decoder->sampleRate(), m_decoder->channels())) {
    useSilentClock();
    m_output->start(m_stream.get(), m_decoder->sampleRate(), m_decoder->channels());
  }
  announceSilence();
  setState(State::Playing);
}

void MediaPlayer::stopSegment() {
  m_stoppedAt = currentFrame();
  m_output->stop();
}

qint64 MediaPlayer::currentFrame() const {
  if (m_state != State::Playing) return m_stoppedAt;
  // Never ahead of what the decoder gave, never past the end.
  const qint64 heard =
      std::max<qint64>(0, std::min(m_output->playedFrames(), m_stream->handedFrames()));
  // Frames heard are output time; at another speed each stands for `speed`
  // frames of the recording.
  const qint64 recorded = m_speed == 1.0 ? heard : std::llround(double(heard) * m_speed);
  return std::min<qint64>(m_segmentStart + recorded, m_decoder->nextFrame());
}

void MediaPlayer::onProgress() {
  if (m_state != State::Playing) return;
  const qint64 handed = m_stream->handedFrames();
  // A sink counts in microseconds: a frame may be lost to rounding.
  const qint64 slack = m_decoder->sampleRate() / 1000;
  if (m_stream->atEnd() && m_output->playedFrames() + slack >= handed) {
    // Everything was heard: stopped after the last frame, as a finished player is.
    m_output->stop();
    m_stoppedAt = m_decoder->nextFrame();
    setState(State::Stopped);
  }
  emit positionChanged(framesToMs(currentFrame()));
}

void MediaPlayer::onOutputFailed() {
  if (m_state != State::Playing) return;
  // Goes on silently from what was heard.
  const qint64 frame = currentFrame();
  m_output->stop();
  useSilentClock();
  startSegment(frame);
}

void MediaPlayer::useSilentClock() {
  if (m_silentClock) return;
  setOutput(std::make_unique<RealTimeClockOutput>());
  m_silentClock = true;
}

void MediaPlayer::announceSilence() {
  if (!m_silentClock || m_silenceAnnounced) return;
  m_silenceAnnounced = true;
  emit noSoundOutput(QString::fromUtf8(kNoSoundText));
}

void MediaPlayer::setState(State s) {
  if (s == m_state) return;
  m_state = s;
  emit stateChanged(s);
}

qint32 MediaPlayer::framesToMs(qint64 frames) const {
  const qint64 ms = frames * 1000 / m_decoder->sampleRate();
  return qint32(std::min<qint64>(ms, std::numeric_limits<qint32>::max()));
}

qint64 MediaPlayer::msToFrames(qint32 ms) const {
  // Rounded up: the first frame at or after ms, whose position reads ms again.
  const qint64 rate = m_decoder->sampleRate();
  return (qint64(ms) * rate + 999) / 1000;
}
