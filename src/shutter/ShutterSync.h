#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Progress.h"
#include "ShutterMatch.h"
#include "ShutterPlacement.h"
#include "SyncState.h"

// The photos of one camera of an event's camera set: their rows in the
// photo list and their times on the camera's clock.
struct TShutterCamera {
  std::string Key;   // the camera's key in the camera set
  std::string Name;  // as the cameras panel names it
  std::vector<std::size_t> Rows;
  std::vector<std::string> Files;  // in the order of Rows
  TCameraTimes Times;              // in the order of Rows
  // Where the recording's clock puts the camera, when it does.
  std::optional<TOffsetGuess> Guess;
};

// How far around the recording clock's offset a camera is sought first: a
// camera's clock set by hand is rarely further off.
inline constexpr double ShutterGuessHalfWidthMs = 10 * 60 * 1000;

// One matching input per camera of the set that has photos with a time
// (with their sub-seconds where every photo of the camera has them);
// photos of no camera of the set are left out.
std::vector<TShutterCamera> ShutterCamerasOf(const TSyncState& sync);

// What the recording's sounds gave: its onsets and, per camera, the offset
// that lines its photos up with them.
struct TShutterFindings {
  std::vector<TOnset> Onsets;
  std::vector<TShutterMatch> Matches;  // in the order of the cameras
  double RecordingMs = 0;              // the recording's length
  // Each clear match's photos at their shutters, with its fitted rate.
  std::vector<TShutterPlacement> Placements;  // in the order of the cameras
};

// The one synchronisation by shutter sounds: finds the onsets of
// `recording` and matches each camera, first near its guess, then, if that
// is not clear, over the whole recording; the recording's ends tell offsets
// apart that fit about as well. `progress` hears of the fraction
// of the recording done; once it is cancelled the findings are empty.
// Throws MediaError when the recording cannot be read.
TShutterFindings FindShutterOffsets(const std::vector<TShutterCamera>& cameras,
                                    const std::string& recording, TProgress& progress);
TShutterFindings FindShutterOffsets(const std::vector<TShutterCamera>& cameras,
                                    const std::string& recording);
// The same on onsets already found in a recording of `recordingMs` (0 when
// its length is not known: then no offset loses for what it puts past the
// end).
TShutterFindings FindShutterOffsets(const std::vector<TShutterCamera>& cameras,
                                    std::vector<TOnset> onsets, double recordingMs);

// The first of the camera's photos (an index into Rows) whose moment lies
// within a recording of `lengthMs`: one before its start or after its end
// has no position to tie to.
std::optional<std::size_t> PhotoInRecording(const TShutterCamera& camera,
                                            const TShutterMatch& match, double lengthMs);

// A candidate offset of an unclear match, as a match to apply: the one the
// user picked.
TShutterMatch PickedCandidate(const TShutterMatch& match, std::size_t candidate);

// Makes a clear match the camera's offset ("by shutter sounds"), the pair
// showing `photo` (an index into camera.Rows) at its moment. Without a
// recording clock yet, this camera gives it, as a first synchronisation
// does. False, changing nothing, when the camera is no longer in the set.
bool ApplyShutterOffset(TSyncState& sync, const TShutterCamera& camera, const TShutterMatch& match,
                        std::size_t photo);

// As ApplyShutterOffset, with the placement's offset and fitted rate, and
// each photo it ties to an onset placed there (to the millisecond on its
// camera's clock); the camera's other photos lose an earlier run's ties.
bool ApplyShutterPlacement(TSyncState& sync, const TShutterCamera& camera,
                           const TShutterMatch& match, const TShutterPlacement& placement,
                           std::size_t photo);

// One camera's photos as read from their files, and the offset found for it.
struct TCameraShutter {
  std::string Camera;              // as the cameras panel names it
  std::string Key;                 // its key in the camera set
  std::vector<std::string> Paths;  // its photos with a readable capture time
  TCameraTimes Times;              // in the order of Paths
  TShutterMatch Match;
  TShutterPlacement Placement;
};

// Reads the photos' facts, groups them by camera as the window does and
// matches each camera on `recording` (near `guess` when given). Photos
// without a time are left out. Cancelled through `progress`, it finds
// nothing.
std::vector<TCameraShutter> SynchroniseByShutter(const std::vector<std::string>& photoPaths,
                                                 const std::string& recording,
                                                 std::optional<TOffsetGuess> guess,
                                                 TProgress& progress);
std::vector<TCameraShutter> SynchroniseByShutter(const std::vector<std::string>& photoPaths,
                                                 const std::string& recording,
                                                 std::optional<TOffsetGuess> guess = std::nullopt);
