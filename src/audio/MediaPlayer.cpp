#include "MediaPlayer.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <limits>

#include "AudioDecoder.h"
#include "AudioOutput.h"
#include "PcmStream.h"
#include "RealTimeClockOutput.h"
#include "RecordingWatch.h"
#include "SinkOutput.h"

namespace {
constexpr const char* kNoSoundText = "No sound output: the recording plays silently";
constexpr const char* kSoundLostText = "Sound output lost: the recording plays silently";
constexpr const char* kRecordingChangedText =
    "%1 changed on disk while it was open: playback stopped. Open it again to play it.";
}  // namespace

MediaPlayer::MediaPlayer(QObject* parent)
    : QObject(parent), m_output(std::make_unique<SinkOutput>()) {
  // Kept without a device too: a later start looks for one again.
  watchOutput(m_output.get());
  m_silentClock = !SinkOutput::deviceAvailable();
}

MediaPlayer::MediaPlayer(std::unique_ptr<AudioOutput> output, QObject* parent)
    : QObject(parent), m_output(std::move(output)) {
  watchOutput(m_output.get());
}

MediaPlayer::~MediaPlayer() {
  for (AudioOutput* output : {m_output.get(), static_cast<AudioOutput*>(m_silentOutput.get())}) {
    if (!output) continue;
    output->disconnect(this);
    output->stop();
  }
}

void MediaPlayer::watchOutput(AudioOutput* output) {
  connect(output, &AudioOutput::progressed, this, [this, output] {
    if (output == activeOutput()) onProgress();
  });
  // Queued: the handler stops the output, which must not happen inside its
  // own signal; by then another output may play.
  connect(
      output, &AudioOutput::failed, this,
      [this, output] {
        if (output == activeOutput()) onOutputFailed();
      },
      Qt::QueuedConnection);
}

AudioOutput* MediaPlayer::activeOutput() const {
  if (m_silentClock) return m_silentOutput.get();
  return m_output.get();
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
  const std::string path = m_fileName.toStdString();
  // Watched from before it is measured: a change meanwhile is seen at the first read.
  auto watch = std::make_unique<RecordingWatch>(path);
  open(std::make_unique<AudioDecoder>(path), std::move(watch));
}

void MediaPlayer::open(std::unique_ptr<TPcmSource> decoder, std::unique_ptr<RecordingWatch> watch) {
  close();
  if (!watch) watch = std::make_unique<RecordingWatch>(m_fileName.toStdString());
  m_decoder = std::move(decoder);
  m_watch = std::move(watch);
  m_openName = QFileInfo(m_fileName).fileName();
  m_stream = std::make_unique<PcmStream>(m_decoder.get());
  m_stream->setSourceCheck([watch = m_watch.get()] { return !watch->changed(); });
  m_stoppedAt = 0;
  m_segmentStart = 0;
  setState(State::Stopped);
  emit positionChanged(0);
}

void MediaPlayer::close() {
  if (!m_decoder) return;
  m_output->stop();
  if (m_silentOutput) m_silentOutput->stop();
  m_stream.reset();
  m_decoder.reset();
  m_watch.reset();
  m_lostText.clear();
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
    requireRecording();
    // Resuming is playing from where it stands.
    startSegment(m_stoppedAt);
  }
}

void MediaPlayer::play() {
  requireOpen();
  if (m_state == State::Playing) return;
  requireRecording();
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

void MediaPlayer::requireRecording() const {
  requireOpen();
  if (isRecordingLost()) throw MediaError(m_lostText.toStdString());
}

bool MediaPlayer::checkRecording() {
  if (isRecordingLost()) return true;
  if (!m_watch || !m_watch->changed()) return false;
  loseRecording();
  return true;
}

void MediaPlayer::loseRecording() {
  if (isRecordingLost()) return;
  if (m_state == State::Playing) stopSegment();
  // Of several files, the one that changed.
  const std::string changed = m_watch ? m_watch->changedPath() : std::string();
  m_lostText = QString::fromUtf8(kRecordingChangedText)
                   .arg(changed.empty() ? m_openName
                                        : QFileInfo(QString::fromStdString(changed)).fileName());
  setState(State::Stopped);
  emit recordingLost(m_lostText);
  emit positionChanged(position());
}

void MediaPlayer::seekTo(qint64 frame) {
  if (m_state == State::Playing) stopSegment();
  if (checkRecording()) {
    // The decoder would read the changed file: the place is only noted, so
    // that the photos can still be followed by hand.
    m_stoppedAt = std::clamp<qint64>(frame, 0, m_decoder->lengthFrames());
  } else {
    m_decoder->seek(frame);
    m_stoppedAt = m_decoder->nextFrame();
  }
  setState(State::Stopped);
  emit positionChanged(position());
}

void MediaPlayer::startSegment(qint64 frame, bool tryOutput) {
  // A file changed while stopped is found here, before the decoder reads it.
  if (checkRecording()) return;
  m_decoder->seek(frame);
  m_segmentStart = m_decoder->nextFrame();
  m_stoppedAt = m_segmentStart;
  try {
    m_stream->restart(m_speed);
  } catch (...) {
    setState(State::Stopped);
    throw;
  }
  const int rate = m_decoder->sampleRate();
  const int channels = m_decoder->channels();
  if (tryOutput && m_output->start(m_stream.get(), rate, channels)) {
    if (m_silentClock) {
      m_silentClock = false;
      if (m_silenceAnnounced) {
        m_silenceAnnounced = false;
        emit soundOutputBack();
      }
    }
  } else {
    if (!m_silentOutput) {
      m_silentOutput = std::make_unique<RealTimeClockOutput>();
      watchOutput(m_silentOutput.get());
    }
    m_silentClock = true;
    m_silentOutput->start(m_stream.get(), rate, channels);
    announceSilence(tryOutput ? kNoSoundText : kSoundLostText);
  }
  setState(State::Playing);
}

void MediaPlayer::stopSegment() {
  m_stoppedAt = currentFrame();
  activeOutput()->stop();
}

qint64 MediaPlayer::currentFrame() const {
  if (m_state != State::Playing) return m_stoppedAt;
  // Never ahead of what the decoder gave, never past the end.
  const qint64 heard =
      std::max<qint64>(0, std::min(activeOutput()->playedFrames(), m_stream->handedFrames()));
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
  AudioOutput* output = activeOutput();
  if (m_stream->atEnd() && output->playedFrames() + slack >= handed) {
    if (m_stream->cutOff()) {
      // The file changed: everything read before was heard, and it stops there.
      loseRecording();
      return;
    }
    // Everything was heard: stopped after the last frame, as a finished player is.
    output->stop();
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
  startSegment(frame, false);
}

void MediaPlayer::announceSilence(const char* text) {
  if (m_silenceAnnounced) return;
  m_silenceAnnounced = true;
  emit noSoundOutput(QString::fromUtf8(text));
}

void MediaPlayer::setState(State s) {
  if (s == m_state) return;
  m_state = s;
  emit stateChanged(s);
}

qint32 MediaPlayer::framesToMs(qint64 frames) const {
  const qint64 ms = FramesToMs(frames, m_decoder->sampleRate());
  return qint32(std::min<qint64>(ms, std::numeric_limits<qint32>::max()));
}

qint64 MediaPlayer::msToFrames(qint32 ms) const {
  return MsToFrames(ms, m_decoder->sampleRate());
}
