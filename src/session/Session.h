#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BackgroundTask.h"
#include "EventFile.h"
#include "EventSync.h"
#include "RecordingTimeline.h"
#include "ShutterSync.h"
#include "SyncState.h"

class MediaPlayer;
class TDialogs;
class TimgData;

// What ties the photos to the recording, as one undo step keeps it.
struct TMappingState {
  TCameraSet Cameras;
  double TimeOrigin = 0;
  std::int32_t TimeShift = 0;
  // Where each of the event's recordings starts, ms on the event's time.
  std::vector<std::int64_t> RecordingStarts = {};
  // The photos placed at their own shutter: file name and moment.
  std::vector<std::pair<std::string, std::int64_t>> AtShutter = {};
};

// The open event, without widgets: the recording's player, the photos and
// what ties them to it, following and the photo held on screen, the event
// file it is kept in (restored, saved by itself), the mapping's changes for
// undo and the recording's own clock. The window shows it and turns what the
// user does into its calls; what changes by itself (the recording's clock
// read, a notice, a following switched on) comes back as signals. Errors for
// the user are thrown as TUserError.
class TSession : public QObject {
  Q_OBJECT

 public:
  TSession(std::unique_ptr<MediaPlayer> player, TDialogs& dialogs, QObject* parent = nullptr);
  ~TSession() override;

  MediaPlayer& Player() const { return *m_player; }
  TDialogs& Dialogs() const { return m_dialogs; }
  // The photos, the pair that ties them to the recording, and following.
  const TSyncState& Sync() const { return m_sync; }
  // The state itself, for a test or a benchmark to set up; the window only
  // reads it and changes it through the calls below.
  TSyncState& MutableSync() { return m_sync; }
  // The metadata reader of the run; none once the window has closed.
  TimgData* Reader() const { return m_reader.get(); }
  // Numbers written by the reader follow the user's regional settings.
  void SetDecimalSeparator(const std::string& separator);
  void CloseReader();

  // --- following and the photo on screen ---------------------------------
  bool Following() const { return m_sync.Following; }
  // Tells followingChanged when it changes.
  void SetFollowing(bool on);
  // The index into Photos of the photo on screen, -1 when none of the
  // current list is.
  std::int32_t ShownIndex() const { return m_shownIndex; }
  void SetShownIndex(std::int32_t index) { m_shownIndex = index; }
  // The position seen by the last poll that acted; -1 so that the next acts.
  std::int32_t LastPosition() const { return m_lastPosition; }
  void SetLastPosition(std::int32_t position) { m_lastPosition = position; }
  // The photo clicked stays on screen for as long as the follower finds the
  // photo it found right after the click: another photo of the same time
  // must not replace it.
  void Hold(std::int32_t index);
  void ReleaseHold() { m_heldIndex = -1; }
  struct THold {
    std::int32_t Index = -1;
    std::int32_t Moment = -1;
  };
  THold HeldPhoto() const { return {m_heldIndex, m_heldMoment}; }
  void SetHeldPhoto(THold hold) {
    m_heldIndex = hold.Index;
    m_heldMoment = hold.Moment;
  }
  // The photo the follower shows at the player's position (the held one
  // while its moment lasts); -1 for none.
  std::int32_t PhotoToFollow();
  // The moment (less the wall-clock lead) of the next photo change after
  // `position`; -1 for none.
  std::int64_t NextPhotoMoment(std::int64_t position) const;
  // Page Up/Page Down: the photo strictly before (-1) or after (+1) the
  // position, by position within the recording; -1 for none.
  std::int32_t PhotoBeside(int direction) const;
  // The photos map somehow: a synchronisation, an offset or the recording's
  // clock.
  bool HasMapping() const;

  // --- the photos --------------------------------------------------------
  // Reads the facts of the photos at `paths` and makes them the photo set:
  // grouped by camera, in time order, none shown. A few in place, thousands
  // off the window's thread. The recording's clock, read before they came,
  // places them.
  void SetPhotos(std::vector<std::string> paths);
  // Adds the photos at `paths` not listed yet, keeping the mapping and the
  // photo on screen.
  void AddPhotos(std::vector<std::string> paths);
  // A camera raw file and the JPEG of its shot are one photo, shown from
  // the JPEG (the setting off, as it starts), or two photos side by side.
  // Changing it parts or joins the pairs listed; the caller puts the photos
  // in time order and lists them again.
  bool RawBesideJpeg() const { return m_rawBesideJpeg; }
  void SetRawBesideJpeg(bool both);
  // Puts the photos in time order after their mapping changed, keeping the
  // shown and the held photo on their photos; returns, for each new index,
  // the index the photo had before.
  std::vector<std::size_t> ResortPhotos();
  // Where the photo of index `old` went in a resort that gave `order`; -1
  // for none.
  static std::int32_t MovedIndex(const std::vector<std::size_t>& order, std::int32_t old);
  // A photo's capture time, zone and camera, with the run's reader.
  void ReadPhotoFacts(tpic& photo);

  // --- the mapping, with undo --------------------------------------------
  TMappingState MappingState() const;
  // Puts a mapping back (undo, redo); tells mappingChanged.
  void RestoreMapping(const TMappingState& state);
  // "NOW selected same time": Photos[row] at `position`, as a change the user
  // can undo. Throws std::out_of_range for a row without a photo and
  // TUserError for a synchronisation the camera refuses, changing nothing.
  void Synchronise(std::size_t row, std::int32_t position);
  // A typed offset of a camera, and a removed synchronisation point.
  void SetCameraOffset(std::size_t camera, std::int64_t offsetMs);
  void RemoveCameraPoint(std::size_t camera, std::size_t point);
  // A drag of a camera's marks: the offset moves by the time dragged as it
  // goes (from where it began, so roundings never add up); true when the
  // mapping moved. The end is one change for undo.
  void StartCameraDrag(int camera);
  bool DragCamera(int camera, std::int64_t deltaMs);
  bool FinishCameraDrag(int camera, std::int64_t deltaMs);
  // Runs `change` to the mapping; when it goes through, tells mappingEdited
  // with the mapping before and after, named `what`.
  template <typename Change>
  void EditMapping(const QString& what, Change&& change);
  // A match of the shutter search makes the camera's offset, with its
  // photos placed at their own shutters and its rate where the placement
  // fitted one: one change for undo; false when the camera is no longer in
  // the set.
  bool ApplyShutterPlacement(const TShutterCamera& camera, const TShutterMatch& match,
                             const TShutterPlacement& placement, std::size_t photo);
  // "Forget shutter placements": every photo back at its camera's
  // placement, as a change for undo; false when none was placed.
  bool ForgetShutterPlacements();

  // --- the recording's clock ---------------------------------------------
  // The recording's start time, if the open recording carries one.
  const QDateTime& RecordingStart() const { return m_recordingStart; }
  // Guessed as the file's modification time less its length (the cameras
  // panel's button).
  void GuessRecordingStart();
  // The recording's clock, read before the photos came, places them now
  // (tells recordingStartApplied), unless something maps them already.
  void PlaceByRecordingStart();

  // --- the event and its file --------------------------------------------
  static bool IsEventFile(const QString& path);
  // What came of an open.
  enum class TOpened { Event, Recording };
  // Opens an event file: read and checked whole before anything changes,
  // so a bad file leaves the open event as it was. Throws TUserError.
  void OpenEventFile(const QString& path);
  // Opens a recording, restoring the event beside it that names it (then
  // Event), else a fresh event (Recording) whose file is the first free
  // name beside it. A recording that fails to open leaves the open event
  // exactly as it was. Throws TUserError.
  TOpened OpenRecording(const QString& path);
  // The event as it stands now; without its photos when `withPhotos` is
  // false.
  TEvent CurrentEvent(bool withPhotos = true) const;

  // --- several recordings on the event's time ----------------------------
  // Opens `paths` as one fresh event's recordings: the parts of a take
  // given in a row joined, the others placed by their own clocks or one
  // after another. One path is OpenRecording. What cannot be opened is
  // named in a notice and the rest opened; throws TUserError when none can.
  TOpened OpenRecordings(const QStringList& paths);
  // Adds a recording to the open event: the next part of the last take
  // joins it; another is placed by its clock against the first recording's,
  // else after the end. Throws TUserError when it cannot be opened.
  void AddRecording(const QString& path);
  // Moves recording `index` to start at `startMs` (0 or later), one undo step.
  void MoveRecording(std::size_t index, std::int64_t startMs);
  // The event's recordings: one of one file for a single recording.
  const TRecordingTimeline& Recordings() const { return m_timeline; }
  // Where each file plays on the event's time, ms: the start and the
  // length; a file that could not be opened has no place.
  struct TRecordingPlace {
    QString File;
    std::size_t Recording = 0;
    std::int64_t StartMs = 0;
    std::int64_t LengthMs = 0;
  };
  const std::vector<TRecordingPlace>& RecordingPlaces() const { return m_places; }
  // The start of the first recording after `ms`; -1 when none follows.
  std::int64_t NextRecordingStartMs(std::int64_t ms) const;
  // Where the event is saved by itself; empty before a recording is open.
  QString EventPath() const { return m_eventPath; }
  // Photos were loaded or a synchronisation made: there is an event to keep.
  bool EventStarted() const { return m_eventStarted; }
  // Saves to `path` from now on. Throws when it cannot be written.
  void SaveEventAs(const QString& path);
  // Saves by itself, once there is something to keep: never over an event
  // file that failed to load; a failure is told once, as a notice. Done
  // when it returns, saves of earlier changes still going among it (the
  // event being left, the window closing).
  void SaveEvent();
  // The same after a change made in the window: a large event is written
  // in the background, from a copy of it as it is now. A change while one
  // is written is saved after it, so the file ends with the latest state.
  void SaveEventAfterChange();
  // Completes every save still going or waiting, the window's events
  // turning meanwhile.
  void FinishSaving();
  // A save runs in the background or waits for one.
  bool Saving() const { return m_saveScheduled || m_saveRun != nullptr || !m_pendingSaves.empty(); }
  // The last thing said about the event in passing (a failed save, missing
  // photos).
  const QString& EventNotice() const { return m_eventNotice; }
  // The photo on screen when the restored event was saved, in the sorted
  // list; -1 for none.
  std::int32_t RestoredShownPhoto() const { return m_restoredShown; }
  // Where in the recording the user was when the restored event was saved.
  std::int32_t RestoredPosition() const { return m_restoredPosition; }
  // The photos of the restored event whose files are gone.
  const std::vector<std::size_t>& MissingPhotos() const { return m_missing; }
  // The window's title for the open recording and its event, after
  // `caption` (the program's own).
  QString Title(const QString& caption) const;

 signals:
  void followingChanged(bool on);
  // The photo set was replaced or restored: its list must be filled again.
  void photosReplaced();
  // The mapping changed (a synchronisation, an undo, a typed offset, a
  // drag, the recording's clock): the photos have new places.
  void mappingChanged();
  void mappingEdited(const TMappingState& before, const TMappingState& after, const QString& what);
  // Another event, recording or photo set: the mappings before are not
  // this one's.
  void mappingReset();
  // An event file was opened, saved as, or first written by the saving
  // that follows the work (the event beside a new recording), at `path`.
  void eventFileUsed(const QString& path);
  void eventNoticeChanged(const QString& text);
  // The title's parts changed (another recording or event file).
  void titleChanged();
  // The recording's own start time was read and now places the photos.
  void recordingStartApplied();
  // The event's recordings, their places or their files changed.
  void recordingsChanged();
  // An error for the error box that no call of the window's gave (an
  // event file beside a recording that cannot be read, say).
  void errorOccurred(const QString& message);

 private:
  void OpenEvent(const TEvent& event, const QString& path);
  void OpenRecordingOnly(const QString& path);
  // Opens the files of `timeline` that can be read; what names the others,
  // empty when all opened.
  QString OpenTimelineOnly(const TRecordingTimeline& timeline);
  // Says `text` after what is said already.
  void AddEventNotice(const QString& text);
  void StartFreshEvent(const QString& first);
  void RestoreRecordingStarts(const std::vector<std::int64_t>& starts);
  void RestoreEvent(const TEvent& event, const QString& path);
  void ReadRecordingClock(const QString& path);
  // The clock read from file `path`, made the event's clock at its time 0.
  void ApplyRecordingStart(const QString& path, const QDateTime& fileStart);
  void PlaceAtEventStart();
  void SetEventNotice(const QString& text);
  void ReadAllPhotoFacts(std::vector<tpic>& photos);
  // Whether SaveEvent would write now; says why not when it is the file
  // that failed to load.
  bool MaySave();
  struct TSaveRun;
  // Writes `run` here and now, telling how it went.
  void SaveInPlace(TSaveRun& run);
  void StartNextSave();
  // Copies the event for the save asked for after a change, and queues it.
  void QueueScheduledSave();
  // The photos as they are now, to be written in the background: the copy
  // taken for the last such save when they have not changed since.
  std::shared_ptr<const std::vector<tpic>> PhotosToSave();
  // Tells how a background save went; once per run.
  void EndSave(const std::shared_ptr<TSaveRun>& run);
  void SaveSucceeded(const QString& path);
  void SaveFailed(const QString& path, const QString& error);
  // For the end: the saves still going or waiting written, no one told.
  void WriteSavesLeft() noexcept;

  std::unique_ptr<MediaPlayer> m_player;
  TDialogs& m_dialogs;
  TSyncState m_sync;
  std::unique_ptr<TimgData> m_reader;
  std::int32_t m_lastPosition = -1;
  std::int32_t m_shownIndex = -1;
  std::int32_t m_heldIndex = -1;
  std::int32_t m_heldMoment = -1;
  bool m_rawBesideJpeg = false;
  // The event file saved to; one that failed to load is never written.
  QString m_eventPath;
  QString m_unreadableEventPath;
  bool m_eventStarted = false;
  // Whether eventFileUsed has named m_eventPath yet.
  bool m_eventFileNamed = false;
  bool m_saveFailureTold = false;
  QString m_eventNotice;
  std::vector<std::size_t> m_missing;
  std::int32_t m_restoredShown = -1;
  std::int32_t m_restoredPosition = 0;
  // All the event's recordings, those that failed to open among them (they
  // stay in the event file), and where the open ones play.
  TRecordingTimeline m_timeline;
  std::vector<TRecordingPlace> m_places;
  // The start time the open recording carries, invalid when none.
  QDateTime m_recordingStart;
  TBackgroundTask m_clockRead;
  // The save being written in the background, and those waiting for it:
  // at most one per file, the latest.
  std::shared_ptr<TSaveRun> m_saveRun;
  std::vector<std::shared_ptr<TSaveRun>> m_pendingSaves;
  bool m_savingInPlace = false;
  bool m_saveScheduled = false;  // a copy to take a moment after a change
  std::shared_ptr<const std::vector<tpic>> m_photosSaved;
  TBackgroundTask m_saver;
  // The mapping as a timeline drag found it; -1: no drag going on.
  TMappingState m_beforeDrag;
  int m_draggedCamera = -1;
};

template <typename Change>
void TSession::EditMapping(const QString& what, Change&& change) {
  const TMappingState before = MappingState();
  change();
  emit mappingEdited(before, MappingState(), what);
}
