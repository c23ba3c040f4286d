// The session's event as something kept between runs: opening an event file
// or a recording with its event beside it, saving by itself.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include "AudioDecoder.h"
#include "FileReader.h"
#include "MediaPlayer.h"
#include "RecordingWatch.h"
#include "Session.h"
#include "UserError.h"

namespace {

// "<path> is not a regular file" for a FIFO, device, socket or folder;
// empty otherwise.
QString NotRegularText(const QString& path) {
  return QFile::decodeName(
      QByteArray::fromStdString(NotRegularFileText(QFile::encodeName(path).toStdString())));
}

[[noreturn]] void Refuse(const QString& message) {
  throw TUserError(message.toStdString());
}

// Refuses, before anything opens it, a path that is there but is no regular
// file: the open of a FIFO waits for a writer, a device's reads never end.
void RequireRegularFile(const QString& path, const QString& what) {
  const QString text = NotRegularText(path);
  if (!text.isEmpty()) Refuse(QStringLiteral("Cannot open %1: %2").arg(what, text));
}

// An event of thousands of photos takes a tenth of a second and more to
// read or write: such files are read and written off the window's thread.
// Small ones take less than a frame and are done in place.
constexpr std::size_t OffThreadPhotos = 1000;
constexpr qint64 OffThreadBytes = 256 * 1024;
// The copy of a large event is taken this long after a change: after the
// change's repaint, and once for a burst of changes (typing, a drag).
constexpr int CopyAfterChangeMs = 20;

void WriteEvent(const TEvent& event, const QString& path) {
  if (event.Photos.size() < OffThreadPhotos) return WriteEventFile(event, path);
  TBackgroundTask::RunAndWait({[&] { WriteEventFile(event, path); }});
}

TEvent ReadEvent(const QString& path) {
  if (QFileInfo(path).size() < OffThreadBytes) return ReadEventFile(path);
  TEvent event;
  TBackgroundTask::RunAndWait({[&] { event = ReadEventFile(path); }});
  return event;
}

bool NeedsSeveral(const TRecordingTimeline& timeline) {
  return timeline.Recordings.size() > 1 ||
         (timeline.Recordings.size() == 1 && timeline.Recordings[0].Files.size() > 1);
}

bool NeedsSeveral(const TEvent& event) {
  return event.Recordings.size() > 1 ||
         (event.Recordings.size() == 1 && event.Recordings[0].Files.size() > 1);
}

TFileType TypeOf(const QString& path) {
  return FileTypeOf(QFile::encodeName(path).toStdString());
}

}  // namespace

bool TSession::IsEventFile(const QString& path) {
  return path.endsWith(QStringLiteral(".chronolux"), Qt::CaseInsensitive);
}

void TSession::OpenEventFile(const QString& path) {
  RequireRegularFile(path, QStringLiteral("the event"));
  // Read and checked whole before anything changes: a bad file leaves the
  // open event as it was.
  OpenEvent(ReadEvent(path), path);
}

void TSession::OpenEvent(const TEvent& event, const QString& path) {
  const QString name = QFileInfo(path).fileName();
  // Of several recordings, those that are away are named and kept; the
  // others open.
  if (NeedsSeveral(event)) {
    TRecordingTimeline timeline;
    for (const TEventRecording& recording : event.Recordings) {
      timeline.Recordings.push_back({{}, recording.StartMs});
      for (const QString& file : recording.Files)
        timeline.Recordings.back().Files.push_back(file.toStdString());
    }
    SaveEvent();  // the event being left
    const QString away = OpenTimelineOnly(timeline);
    RestoreEvent(event, path);
    AddEventNotice(away);
    return;
  }
  const TFileType type = TypeOf(event.Recording);
  if (type == TFileType::Missing)
    Refuse(QStringLiteral("Cannot open event \"%1\": its recording \"%2\" is missing")
               .arg(name, event.Recording));
  if (type != TFileType::Regular)
    Refuse(QStringLiteral("Cannot open event \"%1\": its recording %2")
               .arg(name, NotRegularText(event.Recording)));
  SaveEvent();  // the event being left
  OpenRecordingOnly(event.Recording);
  RestoreEvent(event, path);
}

TSession::TOpened TSession::OpenRecording(const QString& path) {
  RequireRegularFile(path, QStringLiteral("the recording"));
  // Its event is the first file beside it that names it. One of another
  // recording of the same base name (walk.mp3 beside walk.wav) is left to
  // that one; the first free name is where this recording's is kept.
  QString target;
  for (const QString& candidate : EventPathsBeside(path)) {
    if (candidate == m_unreadableEventPath) {
      if (target.isEmpty()) target = candidate;
      break;
    }
    const TFileType type = TypeOf(candidate);
    if (type == TFileType::Missing) {
      if (target.isEmpty()) target = candidate;
      continue;
    }
    if (type != TFileType::Regular) continue;  // never opened, never written over
    TEvent event;
    try {
      event = ReadEvent(candidate);
    } catch (const TUserError& e) {
      // The recording opens without it, and the file is kept for the user
      // to look at: saving by itself never writes over it.
      m_unreadableEventPath = candidate;
      emit errorOccurred(QString::fromUtf8(e.what()));
      if (target.isEmpty()) target = candidate;
      break;
    }
    if (EventNamesRecording(event, path)) {
      OpenEvent(event, candidate);
      return TOpened::Event;
    }
  }
  SaveEvent();
  OpenRecordingOnly(path);
  StartFreshEvent(target);
  return TOpened::Recording;
}

void TSession::StartFreshEvent(const QString& target) {
  // A new recording starts a new event: the previous pair would map this
  // recording's positions to another's clock.
  m_sync.TimeOrigin = 0;
  m_sync.TimeShift = 0;
  m_sync.Cameras = TCameraSet();
  // The shutters the photos were tied to are another recording's.
  m_sync.ForgetShutterPlacements();
  m_sync.GroupCameras();
  emit mappingReset();
  m_eventPath = target;
  m_eventStarted = false;
  m_eventFileNamed = false;
  m_saveFailureTold = false;
  m_missing.clear();
  SetEventNotice(target.isEmpty()
                     ? QStringLiteral("The event files beside this recording belong to other "
                                      "recordings; use Save event as... to keep its event.")
                     : QString());
  emit titleChanged();
}

void TSession::OpenRecordingOnly(const QString& path) {
  const std::string file = path.toStdString();
  std::unique_ptr<AudioDecoder> decoder;
  std::unique_ptr<RecordingWatch> watch;
  try {
    // Watched from before it is measured: a change meanwhile is seen at
    // the first read.
    watch = std::make_unique<RecordingWatch>(file);
    // A long recording off the window's thread: an MP3 is read whole to
    // count its frames and note where its packets lie. A small one opens
    // in less than a frame, in place.
    constexpr qint64 OffThreadBytes = 4 * 1024 * 1024;
    if (QFileInfo(path).size() < OffThreadBytes)
      decoder = std::make_unique<AudioDecoder>(file);
    else
      TBackgroundTask::RunAndWait({[&] { decoder = std::make_unique<AudioDecoder>(file); }});
  } catch (const std::exception& e) {
    // The player is not touched yet: the recording open before plays on
    // where it was. Said with the file and the decoder's reason: a later
    // "No MCI device open" would tell the user nothing they can act on.
    Refuse(QStringLiteral("Cannot open \"%1\": %2")
               .arg(QFileInfo(path).fileName(), QString::fromUtf8(e.what())));
  }
  const QString previous = m_player->fileName();
  try {
    m_player->setFileName(path);
    m_player->open(std::move(decoder), std::move(watch));
    m_player->setTimeFormat(MediaPlayer::TimeFormat::Milliseconds);
  } catch (const std::exception& e) {
    m_player->setFileName(previous);
    Refuse(QStringLiteral("Cannot open \"%1\": %2")
               .arg(QFileInfo(path).fileName(), QString::fromUtf8(e.what())));
  }
  m_timeline = {{{{path.toStdString()}, 0}}};
  m_places = {{path, 0, 0, m_player->length()}};
  emit recordingsChanged();
  ReadRecordingClock(path);
}

void TSession::RestoreEvent(const TEvent& event, const QString& path) {
  m_sync = SyncOfEvent(event);
  emit mappingReset();
  // Older files kept the photos in name order; the shown photo follows.
  const std::vector<std::size_t> order = m_sync.SortPhotos();
  m_shownIndex = -1;
  m_heldIndex = -1;
  m_restoredShown = MovedIndex(order, event.ShownPhoto);
  m_restoredPosition = event.Position;
  m_missing.clear();
  for (std::size_t i = 0; i < m_sync.Photos.size(); ++i)
    if (!QFileInfo::exists(QFile::decodeName(QByteArray::fromStdString(m_sync.Photos[i].FileName))))
      m_missing.push_back(i);
  m_eventPath = path;
  m_eventStarted = true;
  m_saveFailureTold = false;
  const std::size_t missing = m_missing.size();
  SetEventNotice(missing == 0 ? QString()
                 : missing == 1
                     ? QStringLiteral("1 photo of this event is missing; it is marked in the list.")
                     : QStringLiteral("%1 photos of this event are missing; they are marked in "
                                      "the list.")
                           .arg(missing));
  m_eventFileNamed = true;
  emit titleChanged();
  emit eventFileUsed(path);
}

TEvent TSession::CurrentEvent(bool withPhotos) const {
  TEvent event;
  PutSyncInEvent(m_sync, event, withPhotos);
  event.Recording = QFileInfo(m_player->fileName()).absoluteFilePath();
  if (NeedsSeveral(m_timeline)) {
    for (const TTimelineRecording& recording : m_timeline.Recordings) {
      event.Recordings.push_back({{}, recording.StartMs});
      for (const std::string& file : recording.Files)
        event.Recordings.back().Files.append(
            QFileInfo(QString::fromStdString(file)).absoluteFilePath());
    }
    event.Recording = event.Recordings[0].Files[0];
  }
  event.Position = m_player->position();
  event.ShownPhoto = m_shownIndex;
  return event;
}

void TSession::SaveEventAs(const QString& path) {
  if (!m_player->isOpen()) Refuse(QStringLiteral("Open a recording before saving its event"));
  const QString text = NotRegularText(path);
  if (!text.isEmpty()) Refuse(QStringLiteral("Cannot save event: %1").arg(text));
  // A save still going to this file must not land after this one.
  FinishSaving();
  WriteEvent(CurrentEvent(), path);
  m_eventPath = path;
  m_eventStarted = true;
  m_saveFailureTold = false;
  SetEventNotice(QString());
  m_eventFileNamed = true;
  emit titleChanged();
  emit eventFileUsed(path);
}

// One save of the event: what is written, where, and how it went.
struct TSession::TSaveRun {
  // What is written. A background save's copy may come without its
  // photos, which are shared with the session and put in by whichever
  // thread writes it; Whole() is the event with them.
  TEvent Copy;
  std::shared_ptr<const std::vector<tpic>> Photos;
  const TEvent& Whole() {
    if (Photos) Copy.Photos = *Photos;
    Photos.reset();
    return Copy;
  }
  QString Path;
  bool Failed = false;
  QString Error;
  bool Ended = false;  // told, on the window's thread
};

bool TSession::MaySave() {
  if (!m_eventStarted || m_eventPath.isEmpty() || !m_player->isOpen()) return false;
  if (m_eventPath == m_unreadableEventPath) {
    SetEventNotice(QStringLiteral("Not saved: \"%1\" could not be read and is left as it is; use "
                                  "Save event as... to keep this event.")
                       .arg(QFileInfo(m_eventPath).fileName()));
    return false;
  }
  return true;
}

void TSession::SaveEvent() {
  const bool writes = m_eventStarted && !m_eventPath.isEmpty() && m_player->isOpen();
  // A copy still to be taken is of this event, written here instead; the
  // earlier states of this file are overwritten by the latest: only those
  // of other files still need writing.
  m_saveScheduled = false;
  if (Saving()) {
    const QString skip = writes ? m_eventPath : QString();
    std::erase_if(m_pendingSaves, [&](const auto& run) { return run->Path == skip; });
    FinishSaving();
  }
  if (!MaySave()) return;
  TSaveRun run;
  run.Copy = CurrentEvent();
  run.Path = m_eventPath;
  SaveInPlace(run);
}

void TSession::SaveEventAfterChange() {
  // Small events are written in less than a frame, unless one written
  // before this change is still going: this one waits for it, else the
  // older state could land last.
  if (!Saving() && !m_savingInPlace && m_sync.Photos.size() < OffThreadPhotos) {
    if (!MaySave()) return;
    TSaveRun run;
    run.Copy = CurrentEvent();
    run.Path = m_eventPath;
    return SaveInPlace(run);
  }
  // The copy of a large event is taken a moment later: the change's own
  // work, its repaint and the copy are short stalls of their own, not one
  // long one.
  if (m_saveScheduled) return;
  m_saveScheduled = true;
  QTimer::singleShot(CopyAfterChangeMs, this, [this] { QueueScheduledSave(); });
}

void TSession::QueueScheduledSave() {
  if (!m_saveScheduled) return;  // a save since then wrote the latest state
  m_saveScheduled = false;
  if (!MaySave()) return;
  auto run = std::make_shared<TSaveRun>();
  run->Photos = PhotosToSave();
  run->Copy = CurrentEvent(false);
  run->Path = m_eventPath;
  std::erase_if(m_pendingSaves, [&](const auto& waiting) { return waiting->Path == run->Path; });
  m_pendingSaves.push_back(std::move(run));
  StartNextSave();
}

std::shared_ptr<const std::vector<tpic>> TSession::PhotosToSave() {
  // An offset typed, a drag or a move leaves the photos as they were: their
  // last copy is compared, which allocates nothing, rather than thousands
  // of names copied again beside a save still writing.
  if (!m_photosSaved || *m_photosSaved != m_sync.Photos)
    m_photosSaved = std::make_shared<const std::vector<tpic>>(m_sync.Photos);
  return m_photosSaved;
}

void TSession::SaveInPlace(TSaveRun& run) {
  // The write turns the event loop for a large event: a save asked for
  // meanwhile waits, never writes the same file beside this one.
  m_savingInPlace = true;
  try {
    WriteEvent(run.Whole(), run.Path);
  } catch (const TUserError& e) {
    run.Failed = true;
    run.Error = QString::fromUtf8(e.what());
  }
  m_savingInPlace = false;
  if (run.Failed)
    SaveFailed(run.Path, run.Error);
  else
    SaveSucceeded(run.Path);
  StartNextSave();
}

void TSession::StartNextSave() {
  if (m_saveRun || m_savingInPlace || m_pendingSaves.empty()) return;
  m_saveRun = m_pendingSaves.front();
  m_pendingSaves.erase(m_pendingSaves.begin());
  const std::shared_ptr<TSaveRun> run = m_saveRun;
  m_saver.Start(
      [run](TProgress&) {
        try {
          WriteEventFile(run->Whole(), run->Path);
        } catch (const std::exception& e) {
          // Every failure is told, as one of the window's own save would be.
          run->Failed = true;
          run->Error = QString::fromUtf8(e.what());
        }
        // Its thousands of names let go here, not on the window's thread.
        run->Copy = TEvent();
      },
      [this, run] {
        EndSave(run);
        StartNextSave();
      });
}

void TSession::EndSave(const std::shared_ptr<TSaveRun>& run) {
  if (run->Ended) return;
  run->Ended = true;
  if (m_saveRun == run) m_saveRun.reset();
  if (run->Failed)
    SaveFailed(run->Path, run->Error);
  else
    SaveSucceeded(run->Path);
}

void TSession::FinishSaving() {
  if (m_saveScheduled) QueueScheduledSave();
  while (Saving()) {
    if (const std::shared_ptr<TSaveRun> run = m_saveRun) {
      m_saver.WaitWhileTurning();
      // Its end may have come, and another begun, while the loop turned.
      EndSave(run);
      continue;
    }
    if (m_savingInPlace) return;  // called from within that write's wait
    const std::shared_ptr<TSaveRun> run = m_pendingSaves.front();
    m_pendingSaves.erase(m_pendingSaves.begin());
    SaveInPlace(*run);
  }
}

void TSession::WriteSavesLeft() noexcept {
  m_saver.Wait();
  if (m_saveScheduled && m_eventStarted && !m_eventPath.isEmpty() && m_player->isOpen() &&
      m_eventPath != m_unreadableEventPath) {
    try {
      auto run = std::make_shared<TSaveRun>();
      run->Copy = CurrentEvent();
      run->Path = m_eventPath;
      std::erase_if(m_pendingSaves, [&](const auto& old) { return old->Path == run->Path; });
      m_pendingSaves.push_back(std::move(run));
    } catch (...) {
      // No copy: the saves already waiting are written.
    }
  }
  for (const std::shared_ptr<TSaveRun>& run : m_pendingSaves) {
    try {
      WriteEventFile(run->Whole(), run->Path);
    } catch (...) {
      // Nothing is left to tell; the file keeps the last state written.
    }
  }
  m_pendingSaves.clear();
}

void TSession::SaveSucceeded(const QString& path) {
  // An event left since then says nothing about the one open now.
  if (path != m_eventPath) return;
  if (m_saveFailureTold) SetEventNotice(QString());
  m_saveFailureTold = false;
  // The event saved beside a new recording is one to come back to.
  if (!m_eventFileNamed) {
    m_eventFileNamed = true;
    emit eventFileUsed(m_eventPath);
  }
}

void TSession::SaveFailed(const QString& path, const QString& error) {
  // Told once, in the window: a box at every change would stop the work.
  if (path == m_eventPath) {
    if (m_saveFailureTold) return;
    m_saveFailureTold = true;
  }
  // The error names the file; one of an event left is told all the same.
  SetEventNotice(error + QStringLiteral(". Use Save event as... to keep it elsewhere."));
}

void TSession::SetEventNotice(const QString& text) {
  if (text == m_eventNotice) return;
  m_eventNotice = text;
  emit eventNoticeChanged(text);
}

QString TSession::Title(const QString& caption) const {
  if (!m_player->isOpen()) return caption;
  const QFileInfo recording(m_player->fileName());
  QString title = recording.fileName();
  const QFileInfo event(m_eventPath);
  if (!m_eventPath.isEmpty() &&
      event.absoluteFilePath() != EventPathBeside(recording.absoluteFilePath())) {
    title += QStringLiteral(" (event %1)")
                 .arg(event.absolutePath() == recording.absolutePath()
                          ? event.fileName()
                          : QDir::toNativeSeparators(event.absoluteFilePath()));
  }
  return title + QStringLiteral(" - ") + caption;
}
