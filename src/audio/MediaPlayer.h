#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>
#include <memory>

#include "MediaError.h"

class TPcmSource;
class AudioOutput;
class PcmStream;
class RealTimeClockOutput;
class RecordingWatch;

// Plays one recording at a time (any audio file FFmpeg can open), with
// positions and lengths in exact milliseconds. No widgets: the transport bar
// and the window drive it. Operations that can fail throw MediaError; callers
// in Qt slots must catch. Everything runs on the thread that owns it.
//
// When the sound output fails while playing, playback goes on silently on
// a real-time clock from the position heard; the next start tries the
// output again. When the open file changes under it (cut short or written
// over), playback stops where it stands and recordingLost() tells once;
// positions can still be set, play() raises the same text until another
// open(). A file deleted or renamed over while open plays on: the open file
// stays whole.
class MediaPlayer : public QObject {
  Q_OBJECT

 public:
  enum class State { NotOpen, Stopped, Playing, Paused };
  Q_ENUM(State)
  enum class TimeFormat { Milliseconds };

  // Plays through the default audio device; silently on a real-time clock
  // when there is none (noSoundOutput() tells once).
  explicit MediaPlayer(QObject* parent = nullptr);
  // Plays through the given output, e.g. a VirtualClockOutput a test advances.
  explicit MediaPlayer(std::unique_ptr<AudioOutput> output, QObject* parent = nullptr);
  ~MediaPlayer() override;

  // The file the next open() uses.
  QString fileName() const;
  // Names the file the next open() uses; does not open or close anything.
  void setFileName(const QString& path);
  // Closes what is open, then opens fileName(), stopped at 0; throws MediaError with the decoder's
  // text.
  void open();
  // As open(), with the decoder of fileName() made beforehand, e.g. on
  // another thread: the open of a long compressed file reads all of it.
  // The watch, when given, was made before the decoder measured the file,
  // so that a change meanwhile is seen at the first read.
  void open(std::unique_ptr<TPcmSource> decoder, std::unique_ptr<RecordingWatch> watch = {});
  // Closes the open recording; does nothing when none is open.
  void close();
  // Milliseconds is the only format; kept so that callers state it.
  TimeFormat timeFormat() const;
  void setTimeFormat(TimeFormat format);
  // The exact length in ms; throws MediaError(kNoDeviceOpen) when nothing is open.
  qint32 length() const;
  // The position heard, in ms; 0 when nothing is open (never throws).
  qint32 position() const;
  // Seeks exactly, waits until done, leaves playback stopped there; a target
  // outside 0..length() changes nothing and is not reported; throws
  // MediaError(kNoDeviceOpen) when nothing is open.
  void setPosition(qint32 ms);
  // Playing: pauses; paused: resumes; otherwise nothing; throws MediaError(kNoDeviceOpen) when
  // nothing is open.
  void pause();
  // Plays from the position (from 0 when at the end); resumes when paused; throws when nothing is
  // open, or the text of recordingLost() after it was said.
  void play();
  // Stops at the current position; throws MediaError(kNoDeviceOpen) when nothing is open.
  void stop();
  // Transport moves, each a seek (stopped afterwards); all throw when nothing is open.
  void next();      // to the end
  void previous();  // to the start
  void step();      // forward a tenth of the length, at most to the end
  void back();      // back a tenth of the length, at least to the start
  // Playback speed, 1 being the recording's own, with the pitch kept;
  // positions stay recording time at any speed. Clamped to
  // minSpeed()..maxSpeed(); kept across open and close. While playing,
  // playback goes on at once at the new speed from where it is.
  double speed() const { return m_speed; }
  void setSpeed(double speed);
  static constexpr double minSpeed() { return 0.5; }
  static constexpr double maxSpeed() { return 2.0; }
  State state() const;
  bool isOpen() const;
  // False when playback is silent: no sound device, a device that failed, or a silent output given.
  bool hasSoundOutput() const;
  // The open file changed under the player; recordingLost() said so.
  bool isRecordingLost() const { return !m_lostText.isEmpty(); }

 signals:
  void stateChanged(MediaPlayer::State state);
  // On every tick of the output while playing, after seeks, on open and close.
  void positionChanged(qint32 ms);
  // The speed changed; timers that turn recording time into waiting time re-arm.
  void speedChanged(double speed);
  // Playback runs silently on a real-time clock: it started without a sound
  // output, or the output was lost while playing. Said once until
  // soundOutputBack(); the window says so in passing.
  void noSoundOutput(const QString& message);
  // A start found the sound output again after noSoundOutput().
  void soundOutputBack();
  // The open file changed under the player: playback stopped at the last
  // position read before the change. Said once per open.
  void recordingLost(const QString& message);

 private:
  void watchOutput(AudioOutput* output);
  AudioOutput* activeOutput() const;
  void requireOpen() const;
  void requireRecording() const;
  // True, after saying so, when the open file changed since it was opened.
  bool checkRecording();
  void loseRecording();
  void seekTo(qint64 frame);
  // Starts playing at frame; through the sound output when tryOutput,
  // else (or when it cannot start) on the silent clock.
  void startSegment(qint64 frame, bool tryOutput = true);
  void stopSegment();
  qint64 currentFrame() const;
  void onProgress();
  void onOutputFailed();
  void announceSilence(const char* text);
  void setState(State s);
  qint32 framesToMs(qint64 frames) const;
  qint64 msToFrames(qint32 ms) const;

  QString m_fileName;
  TimeFormat m_timeFormat = TimeFormat::Milliseconds;
  State m_state = State::NotOpen;
  std::unique_ptr<AudioOutput> m_output;                // the sound output, or the output given
  std::unique_ptr<RealTimeClockOutput> m_silentOutput;  // stands in while m_silentClock
  std::unique_ptr<RecordingWatch> m_watch;
  std::unique_ptr<TPcmSource> m_decoder;
  std::unique_ptr<PcmStream> m_stream;
  QString m_openName;         // the open file's name, for messages
  QString m_lostText;         // set once the open file changed
  qint64 m_segmentStart = 0;  // frame at which the running output started
  qint64 m_stoppedAt = 0;     // the frame while not playing
  double m_speed = 1.0;
  bool m_silentClock = false;  // playing on the real-time clock for want of a working output
  bool m_silenceAnnounced = false;
};
