// The session's event of several recordings: opened together, added one by
// one, moved on the event's time, played as one sound.
#include <QFileInfo>
#include <algorithm>

#include "AudioDecoder.h"
#include "FileReader.h"
#include "MediaError.h"
#include "MediaPlayer.h"
#include "RecordingClock.h"
#include "RecordingWatch.h"
#include "Session.h"
#include "TimelineReader.h"
#include "UserError.h"

namespace {

// The [[noreturn]] lets callers write a refusal as a plain check with no else branch: the code
// after it runs only when the check passed.
[[noreturn]] void Refuse(const QString& message) {
  throw TUserError(message.toStdString());
}

QString FileName(const std::string& path) {
  return QFileInfo(QString::fromStdString(path)).fileName();
}

}  // namespace

// One path goes the ordinary way through OpenRecording; two or more become one timeline. A path
// that is no regular file refuses the whole call, while a file that OpenTimeline cannot use ends
// up in Problems, and the rest open without it. Everything refused before SaveEvent leaves the
// current event as it is.
TSession::TOpened TSession::OpenRecordings(const QStringList& paths) {
  if (paths.size() == 1) return OpenRecording(paths.front());
  if (paths.isEmpty()) Refuse(QStringLiteral("No recording to open"));
  std::vector<std::string> files;
  for (const QString& path : paths) {
    const std::string file = QFileInfo(path).absoluteFilePath().toStdString();
    const std::string notFile = NotRegularFileText(file);
    if (!notFile.empty())
      Refuse(QStringLiteral("Cannot open the recording: %1").arg(QString::fromStdString(notFile)));
    files.push_back(file);
  }
  // Each file is measured and its clock read: off the window's thread.
  TOpenedTimeline opened;
  // The lambda may fill the local by reference because the call waits until the task is done.
  TBackgroundTask::RunAndWait({[&] { opened = OpenTimeline(files); }});
  if (opened.Timeline.Recordings.empty())
    Refuse(QStringLiteral("None of the recordings can be opened: %1")
               .arg(QString::fromStdString(opened.Problems.empty() ? "" : opened.Problems[0])));
  // This has to come before OpenTimelineOnly, which replaces m_timeline and m_places: saved later,
  // the old event would be written with the new recordings.
  SaveEvent();  // the event being left
  const QString away = OpenTimelineOnly(opened.Timeline);
  const QString first = QString::fromStdString(opened.Timeline.Recordings[0].Files[0]);
  // Takes the first candidate path that does not exist yet, so that no event already on disk is
  // chosen; it stays empty when all of them exist.
  QString target;
  for (const QString& candidate : EventPathsBeside(first))
    if (!QFileInfo::exists(candidate)) {
      target = candidate;
      break;
    }
  StartFreshEvent(target);
  AddEventNotice(away);
  for (const std::string& problem : opened.Problems)
    AddEventNotice(QString::fromStdString(problem));
  return TOpened::Recording;
}

// Appends to the notice already there, with a space between. Empty text is ignored, so callers can
// pass on what OpenTimelineOnly returns without testing it.
void TSession::AddEventNotice(const QString& text) {
  if (text.isEmpty()) return;
  SetEventNotice(EventNotice().isEmpty() ? text : EventNotice() + QLatin1Char(' ') + text);
}

// Opening, adding and moving all come through here: each builds a new reader for the whole
// timeline and swaps it into the player. m_timeline and m_places are set only after the player has
// opened, so a refusal leaves both as they were. Returns a sentence naming the files that cannot
// be read, or an empty string when all play.
QString TSession::OpenTimelineOnly(const TRecordingTimeline& timeline) {
  // The files that open play; the others are named and stay in the event,
  // so that nothing of it is lost when one file is away for a while.
  TRecordingTimeline playing;
  QStringList away;
  std::unique_ptr<TTimelineReader> reader;
  std::unique_ptr<RecordingWatch> watch;
  TBackgroundTask::RunAndWait({[&] {
    // A recording plays whole or not at all: one unreadable file of a take puts all the take's
    // files on the away list.
    for (const TTimelineRecording& recording : timeline.Recordings) {
      try {
        // A FIFO or device would block the open for good.
        for (const std::string& file : recording.Files)
          if (FileTypeOf(file) != TFileType::Regular) throw MediaError("not a regular file");
        // Constructing the decoder is the test; it throws when the file cannot be decoded and is
        // dropped at once otherwise.
        for (const std::string& file : recording.Files) AudioDecoder probe(file);
        playing.Recordings.push_back(recording);
      } catch (const MediaError&) {
        for (const std::string& file : recording.Files) away << FileName(file);
      }
    }
    // Leaves the reader null, which the check after the task turns into the refusal.
    if (playing.Recordings.empty()) return;
    // Every file watched from before it is measured: a change meanwhile is
    // seen at the first read.
    std::vector<std::string> files;
    for (const TTimelineRecording& recording : playing.Recordings)
      files.insert(files.end(), recording.Files.begin(), recording.Files.end());
    watch = std::make_unique<RecordingWatch>(files);
    reader = std::make_unique<TTimelineReader>(playing);
  }});
  if (!reader)
    Refuse(QStringLiteral("Cannot open the recordings: none of %1 can be read")
               .arg(away.join(QStringLiteral(", "))));
  // The player names the recording the event starts with: its clock is the
  // event's, for the guess that places the photos.
  const auto earliest =
      std::min_element(playing.Recordings.begin(), playing.Recordings.end(),
                       [](const TTimelineRecording& x, const TTimelineRecording& y) {
                         return x.StartMs < y.StartMs;
                       });
  // The earliest playing recording gives the name only if it starts at 0. With starts 0
  // (unreadable) and 5000, the earliest that plays is at 5000, so the name falls back to the
  // timeline's first recording, although it does not play.
  const QString first = QString::fromStdString(
      earliest->StartMs == 0 ? earliest->Files[0] : timeline.Recordings[0].Files[0]);
  const int rate = reader->sampleRate();
  std::vector<TRecordingPlace> places;
  // Translates the reader's numbering into the event's. With recordings A, B and C where B is
  // away, the reader calls C number 1, but its place must carry index 2. The loop has to run
  // before the reader is moved into the player.
  for (const TTimelineReader::TPlace& place : reader->places()) {
    // The reader numbers the recordings it plays; the event's count all.
    std::size_t index = 0;
    for (std::size_t i = 0; i < timeline.Recordings.size(); ++i)
      if (timeline.Recordings[i] == playing.Recordings[place.Recording]) index = i;
    places.push_back({QString::fromStdString(place.File), index, FramesToMs(place.Start, rate),
                      FramesToMs(place.Length, rate)});
  }
  // Kept so that a failed open can put the old name back.
  const QString previous = m_player->fileName();
  try {
    m_player->setFileName(first);
    m_player->open(std::move(reader), std::move(watch));
    m_player->setTimeFormat(MediaPlayer::TimeFormat::Milliseconds);
  } catch (const std::exception& e) {
    m_player->setFileName(previous);
    Refuse(QStringLiteral("Cannot open the recordings: %1").arg(QString::fromUtf8(e.what())));
  }
  // The full timeline is kept, with the recordings that are away, while m_places covers only those
  // that play.
  m_timeline = timeline;
  m_places = std::move(places);
  emit recordingsChanged();
  ReadRecordingClock(first);
  if (away.isEmpty()) return QString();
  return QStringLiteral("Cannot read %1; the other recordings play, and the event keeps it.")
      .arg(away.join(QStringLiteral(", ")));
}

// The file either continues the last take or becomes a recording of its own, placed by its clock
// where possible. The change is made on a copy, which becomes m_timeline only if OpenTimelineOnly
// succeeds.
void TSession::AddRecording(const QString& path) {
  if (!m_player->isOpen()) Refuse(QStringLiteral("Open a recording before adding another"));
  const std::string file = QFileInfo(path).absoluteFilePath().toStdString();
  const std::string notFile = NotRegularFileText(file);
  if (!notFile.empty())
    Refuse(QStringLiteral("Cannot add the recording: %1").arg(QString::fromStdString(notFile)));
  QDateTime clock, firstClock;
  try {
    TBackgroundTask::RunAndWait({[&] {
      // Opened only to prove that it decodes; a failure here is refused before anything has
      // changed.
      const AudioDecoder opens(file);
      clock = ReadRecordingStart(QString::fromStdString(file));
      firstClock = ReadRecordingStart(QString::fromStdString(m_timeline.Recordings[0].Files[0]));
    }});
  } catch (const std::exception& e) {
    Refuse(QStringLiteral("Cannot add \"%1\": %2")
               .arg(QFileInfo(path).fileName(), QString::fromUtf8(e.what())));
  }
  TRecordingTimeline timeline = m_timeline;
  TTimelineRecording& last = timeline.Recordings.back();
  if (FollowsInTake(last.Files.back(), file)) {
    last.Files.push_back(file);
  } else {
    // The end of what plays now, where the new recording goes when either clock is unknown.
    std::int64_t end = 0;
    for (const TRecordingPlace& place : m_places)
      end = std::max(end, place.StartMs + place.LengthMs);
    std::int64_t start = end;
    // The distance between the two clocks is added to the first recording's start. With that at 0
    // and its clock at 10:00:00, a file begun at 10:05:00 starts at 300000 ms; one begun at
    // 9:59:00 would give -60000 and is held at 0.
    if (clock.isValid() && firstClock.isValid())
      start = std::max<std::int64_t>(0, timeline.Recordings[0].StartMs + firstClock.msecsTo(clock));
    timeline.Recordings.push_back({{file}, start});
  }
  // Read before the player is reopened with a new reader, then set again so that the user stays at
  // the same spot.
  const std::int32_t position = m_player->position();
  AddEventNotice(OpenTimelineOnly(timeline));
  m_player->setPosition(position);
  m_eventStarted = true;
  SaveEvent();
}

// The start is clamped before it is compared, so dragging a recording that is at 0 to -500 counts
// as no change and makes no edit. An index out of range is ignored.
void TSession::MoveRecording(std::size_t index, std::int64_t startMs) {
  if (index >= m_timeline.Recordings.size()) return;
  startMs = std::max<std::int64_t>(0, startMs);
  if (m_timeline.Recordings[index].StartMs == startMs) return;
  EditMapping(QStringLiteral("move a recording"), [&] {
    std::vector<std::int64_t> starts;
    for (const TTimelineRecording& recording : m_timeline.Recordings)
      starts.push_back(recording.StartMs);
    starts[index] = startMs;
    RestoreRecordingStarts(starts);
  });
  m_eventStarted = true;
  SaveEvent();
}

// Changes only the starts; files and their order stay. Equal starts return early, which spares
// reopening every file.
void TSession::RestoreRecordingStarts(const std::vector<std::int64_t>& starts) {
  // A state from before a recording was added or another event opened
  // moves nothing.
  if (starts.size() != m_timeline.Recordings.size()) return;
  TRecordingTimeline timeline = m_timeline;
  for (std::size_t i = 0; i < starts.size(); ++i) timeline.Recordings[i].StartMs = starts[i];
  if (timeline == m_timeline) return;
  const std::int32_t position = m_player->position();
  AddEventNotice(OpenTimelineOnly(timeline));
  // Moving a recording earlier can shorten the event, so the old position is held to the new
  // length.
  m_player->setPosition(std::min(position, m_player->length()));
}

// Returns the nearest start strictly after ms, or -1 when there is none. With starts 0, 60000 and
// 180000, asking at 60000 gives 180000. The whole list is scanned, so the places need not be in
// time order.
std::int64_t TSession::NextRecordingStartMs(std::int64_t ms) const {
  std::int64_t next = -1;
  for (const TRecordingPlace& place : m_places) {
    // A take's later parts are no recordings of their own.
    const bool first = &place == &m_places.front() || (&place - 1)->Recording != place.Recording;
    if (first && place.StartMs > ms && (next < 0 || place.StartMs < next)) next = place.StartMs;
  }
  return next;
}
