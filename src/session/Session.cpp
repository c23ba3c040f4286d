#include "Session.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <limits>
#include <set>
#include <unordered_map>

#include "Dialogs.h"
#include "ImgData.h"
#include "MediaPlayer.h"
#include "PhotoFacts.h"
#include "RawPairs.h"
#include "RecordingClock.h"
#include "UserError.h"

namespace {

// Day 0 of the date-time values, in UTC.
const QDateTime DayZero(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);

// A local wall-clock time as ms since day 0, and its zone in minutes.
std::int64_t LocalMs(const QDateTime& local) {
  return DayZero.msecsTo(QDateTime(local.date(), local.time(), Qt::UTC));
}

}  // namespace

TSession::TSession(std::unique_ptr<MediaPlayer> player, TDialogs& dialogs, QObject* parent)
    : QObject(parent),
      m_player(std::move(player)),
      m_dialogs(dialogs),
      m_reader(std::make_unique<TimgData>(255)) {}

// The saves still waiting are written first; the clock read stops (its
// task's destructor waits for it); the player goes last.
TSession::~TSession() {
  WriteSavesLeft();
}

void TSession::SetDecimalSeparator(const std::string& separator) {
  if (m_reader) m_reader->Context.DecimalSeparator = separator;
}

void TSession::CloseReader() {
  m_reader.reset();
}

void TSession::SetFollowing(bool on) {
  if (m_sync.Following == on) return;
  m_sync.Following = on;
  emit followingChanged(on);
}

void TSession::Hold(std::int32_t index) {
  m_heldIndex = index;
  m_heldMoment = m_sync.FindPhotoAt(m_player->position());
}

std::int32_t TSession::PhotoToFollow() {
  std::int32_t i = m_sync.FindPhotoAt(m_player->position());
  if (i < 0 || std::size_t(i) >= m_sync.Photos.size()) return -1;
  if (m_heldIndex >= 0) {
    if (i == m_heldMoment && std::size_t(m_heldIndex) < m_sync.Photos.size())
      i = m_heldIndex;
    else
      m_heldIndex = -1;  // playback has moved on to another photo's moment
  }
  return i;
}

std::int64_t TSession::NextPhotoMoment(std::int64_t position) const {
  // A photo comes on screen once the wall-clock time, taken the lead ahead
  // of the position, reaches its shot time.
  std::int64_t next = -1;
  for (std::size_t i = 0; i < m_sync.Photos.size(); ++i) {
    const std::int64_t moment = m_sync.PhotoPosition(i) - TSyncState::WorldTimeLeadMs;
    if (moment > position && (next < 0 || moment < next)) next = moment;
  }
  return next;
}

std::int32_t TSession::PhotoBeside(int direction) const {
  if (!HasMapping()) return -1;  // photos have no moments yet
  const std::int64_t position = m_player->position();
  const std::int64_t length = m_player->length();
  std::int32_t best = -1;
  std::int64_t bestMoment = 0;
  for (std::size_t i = 0; i < m_sync.Photos.size(); ++i) {
    const std::int64_t moment = m_sync.PhotoPosition(i);
    if (moment < 0 || moment > length) continue;
    // Strictly before or after: a photo at the position is the one left.
    const bool ahead = direction > 0 ? moment > position : moment < position;
    const bool closer = best < 0 || (direction > 0 ? moment < bestMoment : moment > bestMoment);
    if (ahead && closer) {
      best = std::int32_t(i);
      bestMoment = moment;
    }
  }
  return best;
}

bool TSession::HasMapping() const {
  return m_sync.UsesCameras() || m_sync.TimeOrigin != 0 || m_sync.TimeShift != 0;
}

void TSession::ReadPhotoFacts(tpic& photo) {
  if (m_reader)
    ::ReadPhotoFacts(*m_reader, photo);
  else
    photo.ShotTime = 0;
}

void TSession::ReadAllPhotoFacts(std::vector<tpic>& photos) {
  if (!m_reader) return;
  // A few photos take less than a frame: read in place with the one reader
  // of the run. Thousands take a good part of a second: read off the
  // window's thread, each half with a reader of its own (one reader per
  // thread).
  constexpr std::size_t OffThreadPhotos = 64;
  if (photos.size() < OffThreadPhotos) {
    for (tpic& photo : photos) ::ReadPhotoFacts(*m_reader, photo);
    return;
  }
  auto second = std::make_unique<TimgData>(m_reader->ReadMode);
  second->Context.DecimalSeparator = m_reader->Context.DecimalSeparator;
  const std::size_t half = photos.size() / 2;
  const auto read = [&photos](TimgData& reader, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) ::ReadPhotoFacts(reader, photos[i]);
  };
  TimgData& first = *m_reader;
  TBackgroundTask::RunAndWait(
      {[&] { read(first, 0, half); }, [&] { read(*second, half, photos.size()); }});
}

void TSession::SetPhotos(std::vector<std::string> paths) {
  // Built aside and put in place at the end: a failure on the way leaves
  // the previous photos as they were.
  std::vector<tpic> photos;
  photos.reserve(paths.size());
  for (std::string& path : paths) photos.push_back({std::move(path), 0});
  ReadAllPhotoFacts(photos);
  // Paired, grouped and put in time order aside, on a state like this one
  // over the new photos: for thousands, each takes most of a frame, so they
  // are done off the window's thread, which reads the state in place.
  TSyncState next;
  next.Photos = std::move(photos);
  next.TimeOrigin = m_sync.TimeOrigin;
  next.TimeShift = m_sync.TimeShift;
  next.Following = m_sync.Following;
  next.Cameras = m_sync.Cameras;
  const auto arrange = [&] {
    if (!m_rawBesideJpeg) JoinRawPairs(next.Photos);
    next.GroupCameras();
    next.SortPhotos();
  };
  if (next.Photos.size() < 1000)
    arrange();
  else
    TBackgroundTask::RunAndWait({arrange});
  m_sync.Photos = std::move(next.Photos);
  m_sync.Cameras = std::move(next.Cameras);
  emit mappingReset();
  // None of the new photos is on screen yet, so the follower shows the
  // first one it finds, index 0 included.
  m_shownIndex = -1;
  // The next poll shows the photo of the moment, also where it saw the
  // position before.
  m_lastPosition = -1;
  m_heldIndex = -1;
  if (!m_sync.Photos.empty()) m_eventStarted = true;
}

void TSession::AddPhotos(std::vector<std::string> paths) {
  // A photo listed already stays once, where it is.
  std::set<std::string> listed;
  for (const tpic& photo : m_sync.Photos) {
    listed.insert(photo.FileName);
    if (!photo.RawFile.empty()) listed.insert(photo.RawFile);
  }
  std::vector<tpic> added;
  for (std::string& path : paths)
    if (listed.insert(path).second) added.push_back({std::move(path), 0});
  ReadAllPhotoFacts(added);
  // Built aside: a failed read above leaves the list as it was.
  const std::size_t firstNew = m_sync.Photos.size();
  for (tpic& photo : added) m_sync.Photos.push_back(std::move(photo));
  // The photos listed keep their places, so the shown one stays shown.
  if (!m_rawBesideJpeg) JoinRawPairs(m_sync.Photos, firstNew);
  // New cameras join; the known ones keep their offsets.
  m_sync.GroupCameras();
  m_eventStarted = true;
}

void TSession::SetRawBesideJpeg(bool both) {
  // Applied even when unchanged: a restored event keeps the pairs it was
  // saved with.
  m_rawBesideJpeg = both;
  if (both) {
    std::vector<tpic> photos = m_sync.Photos;
    const std::size_t listed = photos.size();
    SplitRawPairs(photos);
    std::vector<tpic> raws(std::make_move_iterator(photos.begin() + std::ptrdiff_t(listed)),
                           std::make_move_iterator(photos.end()));
    ReadAllPhotoFacts(raws);
    // Built aside: a failed read above leaves the pairs as they were.
    photos.resize(listed);
    for (tpic& raw : raws) photos.push_back(std::move(raw));
    m_sync.Photos = std::move(photos);
  } else {
    const std::vector<std::size_t> moved = JoinRawPairs(m_sync.Photos);
    // A raw file on screen or held gives way to its JPEG.
    const auto follow = [&moved](std::int32_t& index) {
      if (index >= 0 && std::size_t(index) < moved.size()) index = std::int32_t(moved[index]);
    };
    follow(m_shownIndex);
    follow(m_heldIndex);
    follow(m_heldMoment);
  }
  m_sync.GroupCameras();
}

std::int32_t TSession::MovedIndex(const std::vector<std::size_t>& order, std::int32_t old) {
  if (old < 0) return old;
  for (std::size_t i = 0; i < order.size(); ++i)
    if (order[i] == std::size_t(old)) return std::int32_t(i);
  return -1;
}

std::vector<std::size_t> TSession::ResortPhotos() {
  const std::vector<std::size_t> order = m_sync.SortPhotos();
  // Indices follow their photos to the new places; the moment that keeps a
  // photo held is a photo too, not a place in the list.
  m_shownIndex = MovedIndex(order, m_shownIndex);
  m_heldIndex = MovedIndex(order, m_heldIndex);
  m_heldMoment = MovedIndex(order, m_heldMoment);
  return order;
}

TMappingState TSession::MappingState() const {
  TMappingState state{m_sync.Cameras, m_sync.TimeOrigin, m_sync.TimeShift, {}};
  for (const TTimelineRecording& recording : m_timeline.Recordings)
    state.RecordingStarts.push_back(recording.StartMs);
  for (const tpic& photo : m_sync.Photos)
    if (photo.ShutterMs) state.AtShutter.emplace_back(photo.FileName, *photo.ShutterMs);
  return state;
}

void TSession::RestoreMapping(const TMappingState& state) {
  m_sync.Cameras = state.Cameras;
  m_sync.TimeOrigin = state.TimeOrigin;
  m_sync.TimeShift = state.TimeShift;
  RestoreRecordingStarts(state.RecordingStarts);
  std::unordered_map<std::string, std::int64_t> placed(state.AtShutter.begin(),
                                                       state.AtShutter.end());
  for (tpic& photo : m_sync.Photos) {
    const auto found = placed.find(photo.FileName);
    photo.ShutterMs = found == placed.end() ? std::nullopt : std::optional(found->second);
  }
  // Photos added since keep their cameras.
  m_sync.GroupCameras();
  m_eventStarted = true;
}

void TSession::Synchronise(std::size_t row, std::int32_t position) {
  EditMapping(QStringLiteral("synchronisation"), [&] { m_sync.Synchronise(row, position); });
  m_eventStarted = true;
}

void TSession::SetCameraOffset(std::size_t camera, std::int64_t offsetMs) {
  EditMapping(QStringLiteral("typed offset"), [&] {
    m_sync.Cameras.SetOffset(camera, offsetMs, TOffsetSource::Typed);
    m_eventStarted = true;
  });
}

void TSession::RemoveCameraPoint(std::size_t camera, std::size_t point) {
  EditMapping(QStringLiteral("removed point"), [&] {
    m_sync.Cameras.RemovePoint(camera, point);
    m_eventStarted = true;
  });
}

void TSession::StartCameraDrag(int camera) {
  m_beforeDrag = MappingState();
  m_draggedCamera = camera;
}

bool TSession::DragCamera(int camera, std::int64_t deltaMs) {
  if (camera != m_draggedCamera) return false;
  // Always from where the drag began: the moves do not add up roundings.
  m_sync.Cameras = m_beforeDrag.Cameras;
  return m_sync.Cameras.MoveOffset(std::size_t(camera), deltaMs);
}

bool TSession::FinishCameraDrag(int camera, std::int64_t deltaMs) {
  if (camera != m_draggedCamera) return false;
  m_draggedCamera = -1;
  m_sync.Cameras = m_beforeDrag.Cameras;
  if (deltaMs == 0 || !m_sync.Cameras.MoveOffset(std::size_t(camera), deltaMs)) return false;
  m_eventStarted = true;
  emit mappingEdited(m_beforeDrag, MappingState(), QStringLiteral("move on the timeline"));
  return true;
}

bool TSession::ApplyShutterPlacement(const TShutterCamera& camera, const TShutterMatch& match,
                                     const TShutterPlacement& placement, std::size_t photo) {
  if (m_sync.Cameras.Find(camera.Key) < 0) return false;
  EditMapping(QStringLiteral("shutter sounds"),
              [&] { ::ApplyShutterPlacement(m_sync, camera, match, placement, photo); });
  m_eventStarted = true;
  return true;
}

bool TSession::ForgetShutterPlacements() {
  if (m_sync.AtShutterCount() == 0) return false;
  EditMapping(QStringLiteral("forget shutter placements"),
              [&] { m_sync.ForgetShutterPlacements(); });
  return true;
}

void TSession::GuessRecordingStart() {
  if (!m_player->isOpen()) throw TUserError("Open a recording before guessing its start");
  const QString file = m_player->fileName();
  const QDateTime modified = QFileInfo(file).lastModified();
  if (!modified.isValid()) throw TUserError("The recording file has no modification time");
  // A recorder stamps a file when it ends it: of several recordings, that
  // is where this file ends on the event's time, not where the event does.
  std::int64_t endMs = m_player->length();
  for (const TRecordingPlace& place : m_places)
    if (place.File == file) endMs = place.StartMs + place.LengthMs;
  const QDateTime local = modified.addMSecs(-endMs).toLocalTime();
  m_sync.Cameras.SetRecordingStart(LocalMs(local), local.offsetFromUtc() / 60, true);
  m_eventStarted = true;
}

void TSession::ReadRecordingClock(const QString& path) {
  // Off the window's thread: the read opens the file.
  m_recordingStart = QDateTime();
  auto start = std::make_shared<QDateTime>();
  m_clockRead.Start([path, start](TProgress&) { *start = ReadRecordingStart(path); },
                    [this, path, start] {
                      if (start->isValid()) ApplyRecordingStart(path, *start);
                    });
}

void TSession::PlaceByRecordingStart() {
  if (m_recordingStart.isValid()) PlaceAtEventStart();
}

void TSession::ApplyRecordingStart(const QString& path, const QDateTime& fileStart) {
  // The clock is the file's: the event's time 0 lies as far before it as
  // the file starts into the event.
  m_recordingStart = fileStart;
  for (const TRecordingPlace& place : m_places)
    if (place.File == path) {
      m_recordingStart = fileStart.addMSecs(-place.StartMs);
      break;
    }
  if (path == m_player->fileName()) PlaceAtEventStart();
}

void TSession::PlaceAtEventStart() {
  // A first guess only: a synchronisation made, or restored, stands. With
  // no photos yet (the clock may be read before the folder's photos are),
  // the photos place themselves when they come.
  if (HasMapping() || m_sync.Photos.empty()) return;
  const QDateTime local = m_recordingStart.toLocalTime();
  m_sync.Cameras.SetRecordingStart(LocalMs(local), local.offsetFromUtc() / 60);
  emit recordingStartApplied();
}
