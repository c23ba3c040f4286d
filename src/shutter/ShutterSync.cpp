#include "ShutterSync.h"

#include <algorithm>
#include <cmath>

#include "AudioDecoder.h"
#include "ImgData.h"
#include "PhotoFacts.h"

std::vector<TShutterCamera> ShutterCamerasOf(const TSyncState& sync) {
  const TCameraSet& set = sync.Cameras;
  std::vector<TShutterCamera> cameras(set.Cameras.size());
  // Sub-seconds count only when every photo of the camera has them: a mix
  // would place the ones without up to a second early.
  std::vector<bool> allSub(set.Cameras.size(), true);
  for (std::size_t i = 0; i < sync.Photos.size(); ++i) {
    const tpic& photo = sync.Photos[i];
    const int camera = sync.CameraOf(i);
    if (photo.ShotTime == 0 || camera < 0) continue;
    TShutterCamera& c = cameras[std::size_t(camera)];
    c.Rows.push_back(i);
    c.Files.push_back(photo.FileName);
    c.Times.TimesMs.push_back(DateTimeToMs(photo.ShotTime));
    allSub[std::size_t(camera)] = allSub[std::size_t(camera)] && photo.SubSeconds;
  }
  std::vector<TShutterCamera> found;
  for (std::size_t k = 0; k < cameras.size(); ++k) {
    TShutterCamera& c = cameras[k];
    if (c.Rows.empty()) continue;
    const TCamera& camera = set.Cameras[k];
    c.Key = camera.Key;
    c.Name = camera.Name;
    c.Times.SubSeconds = allSub[k];
    // A camera that maps through the recording's own clock is sought near
    // where that clock puts it.
    TCameraSet::TMapping mapping;
    if (camera.Source == TOffsetSource::None && set.Leader() < 0 && set.RecordingClockKnown &&
        set.MappingOf(k, mapping))
      c.Guess =
          TOffsetGuess{double(mapping.OffsetMs - *set.RecordingStartMs), ShutterGuessHalfWidthMs};
    found.push_back(std::move(c));
  }
  return found;
}

TShutterFindings FindShutterOffsets(const std::vector<TShutterCamera>& cameras,
                                    const std::string& recording) {
  TProgress unwatched;
  return FindShutterOffsets(cameras, recording, unwatched);
}

TShutterFindings FindShutterOffsets(const std::vector<TShutterCamera>& cameras,
                                    const std::string& recording, TProgress& progress) {
  std::vector<TOnset> onsets = DetectOnsetsInFile(recording, progress);
  // The onsets of part of the recording would match wrongly.
  if (progress.Cancelled()) return {};
  // Measured as the detection decoded it: frame 0 is the player's 0.
  const AudioDecoder decoder(recording);
  return FindShutterOffsets(cameras, std::move(onsets),
                            double(decoder.lengthFrames()) * 1000 / decoder.sampleRate());
}

TShutterFindings FindShutterOffsets(const std::vector<TShutterCamera>& cameras,
                                    std::vector<TOnset> onsets, double recordingMs) {
  TShutterFindings findings;
  findings.Onsets = std::move(onsets);
  findings.RecordingMs = recordingMs;
  for (const TShutterCamera& camera : cameras) {
    TShutterMatch match =
        MatchShutter(camera.Times, findings.Onsets, camera.Guess, findings.RecordingMs);
    // A clock further off than the guess allows: the whole recording.
    if (camera.Guess && match.Verdict != TMatchVerdict::Clear) {
      const TShutterMatch anywhere =
          MatchShutter(camera.Times, findings.Onsets, std::nullopt, findings.RecordingMs);
      // Within the guess's reach, the clock has had its say: a clear offset
      // there that the guess left open is one the clock disagrees with.
      const bool beyond =
          std::abs(anywhere.OffsetMs - camera.Guess->GuessMs) > camera.Guess->HalfWidthMs;
      if (anywhere.Verdict == TMatchVerdict::Clear && beyond) match = anywhere;
    }
    findings.Matches.push_back(match);
    findings.Placements.push_back(PlaceAtShutters(camera.Times, match, findings.Onsets));
  }
  return findings;
}

std::optional<std::size_t> PhotoInRecording(const TShutterCamera& camera,
                                            const TShutterMatch& match, double lengthMs) {
  for (std::size_t k = 0; k < camera.Rows.size(); ++k) {
    const double at = double(camera.Times.TimesMs[k]) + match.OffsetMs;
    if (at >= 0 && at <= lengthMs) return k;
  }
  return std::nullopt;
}

TShutterMatch PickedCandidate(const TShutterMatch& match, std::size_t candidate) {
  const TShutterCandidate& picked = match.Candidates.at(candidate);
  TShutterMatch chosen;
  chosen.Verdict = TMatchVerdict::Clear;
  chosen.OffsetMs = picked.OffsetMs;
  chosen.Matched = picked.Matched;
  // The best of the others is what the user chose against.
  for (std::size_t k = 0; k < match.Candidates.size(); ++k)
    if (k != candidate) chosen.RunnerUp = std::max(chosen.RunnerUp, match.Candidates[k].Matched);
  return chosen;
}

bool ApplyShutterOffset(TSyncState& sync, const TShutterCamera& camera, const TShutterMatch& match,
                        std::size_t photo) {
  // The list may have changed while the sounds were sought.
  const int index = sync.Cameras.Find(camera.Key);
  if (index < 0) return false;
  const std::int64_t offset = std::llround(match.OffsetMs);
  if (!sync.Cameras.RecordingStartMs) sync.Cameras.RecordingStartMs = -offset;
  sync.Cameras.SetOffset(std::size_t(index), offset + *sync.Cameras.RecordingStartMs,
                         TOffsetSource::Detected);
  // The pair shows the last tie made: this camera's photo and its moment.
  const std::int64_t photoMs = camera.Times.TimesMs.at(photo);
  sync.TimeOrigin = MsToDateTime(photoMs);
  sync.TimeShift = std::int32_t(photoMs + offset);
  return true;
}

namespace {

// The camera-clock moment that `camera` maps to playback `position`: the
// inverse of its drift, settled to the millisecond.
std::int64_t CameraMomentAt(const TCameraSet& set, std::size_t camera, std::int64_t near,
                            std::int64_t position) {
  std::int64_t moment = near;
  for (int step = 0; step < 4; ++step) {
    const std::optional<std::int64_t> at = set.PositionOf(camera, moment);
    if (!at || *at == position) break;
    moment += position - *at;
  }
  return moment;
}

// The row of the camera's photo k now: the list may have changed since.
std::optional<std::size_t> RowOf(const TSyncState& sync, const TShutterCamera& camera,
                                 std::size_t k) {
  const std::size_t row = camera.Rows.at(k);
  if (row < sync.Photos.size() && sync.Photos[row].FileName == camera.Files.at(k)) return row;
  for (std::size_t i = 0; i < sync.Photos.size(); ++i)
    if (sync.Photos[i].FileName == camera.Files[k]) return i;
  return std::nullopt;
}

}  // namespace

bool ApplyShutterPlacement(TSyncState& sync, const TShutterCamera& camera,
                           const TShutterMatch& match, const TShutterPlacement& placement,
                           std::size_t photo) {
  TShutterMatch placed = match;
  placed.OffsetMs = placement.OffsetMs;
  if (!ApplyShutterOffset(sync, camera, placed, photo)) return false;
  const std::size_t index = std::size_t(sync.Cameras.Find(camera.Key));
  TCamera& c = sync.Cameras.Cameras[index];
  c.Rate = placement.Rate;
  c.AnchorMs = placement.AnchorMs;
  const std::int64_t photoMs = camera.Times.TimesMs.at(photo);
  if (const auto at = sync.Cameras.PositionOf(index, photoMs)) sync.TimeShift = std::int32_t(*at);
  for (tpic& p : sync.Photos)
    if (p.CameraKey == camera.Key) p.ShutterMs.reset();
  for (const TPhotoAtShutter& heard : placement.AtShutter) {
    const std::optional<std::size_t> row = RowOf(sync, camera, heard.Photo);
    if (!row) continue;
    const std::int64_t time = camera.Times.TimesMs.at(heard.Photo);
    const std::int64_t onset = std::llround(heard.PositionMs);
    const std::optional<std::int64_t> at = sync.Cameras.PositionOf(index, time);
    if (!at) continue;
    sync.Photos[*row].ShutterMs = CameraMomentAt(sync.Cameras, index, time + (onset - *at), onset);
  }
  return true;
}

std::vector<TCameraShutter> SynchroniseByShutter(const std::vector<std::string>& photoPaths,
                                                 const std::string& recording,
                                                 std::optional<TOffsetGuess> guess) {
  TProgress unwatched;
  return SynchroniseByShutter(photoPaths, recording, guess, unwatched);
}

std::vector<TCameraShutter> SynchroniseByShutter(const std::vector<std::string>& photoPaths,
                                                 const std::string& recording,
                                                 std::optional<TOffsetGuess> guess,
                                                 TProgress& progress) {
  TSyncState sync;
  TimgData reader;
  for (const std::string& path : photoPaths) {
    tpic photo(path);
    ReadPhotoFacts(reader, photo);
    sync.Photos.push_back(std::move(photo));
  }
  sync.GroupCameras();
  std::vector<TShutterCamera> cameras = ShutterCamerasOf(sync);
  if (guess)
    for (TShutterCamera& camera : cameras) camera.Guess = guess;
  const TShutterFindings findings = FindShutterOffsets(cameras, recording, progress);
  std::vector<TCameraShutter> results;
  for (std::size_t i = 0; i < findings.Matches.size(); ++i)
    results.push_back({cameras[i].Name, cameras[i].Key, cameras[i].Files, cameras[i].Times,
                       findings.Matches[i], findings.Placements[i]});
  return results;
}
