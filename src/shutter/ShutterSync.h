#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ShutterMatch.h"

// One camera's photos as read from their files, and the offset found for it.
struct TCameraShutter {
  std::string Camera;  // "make model" as the photos name it; empty when they do not
  // Make, model and body serial joined by '\x1f' ("" when the photos have
  // none of them): the key the window's camera set groups photos by.
  std::string Key;
  std::vector<std::string> Paths;  // its photos with a readable capture time
  TCameraTimes Times;              // in the order of Paths
  TShutterMatch Match;
};

// The capture time of an EXIF date/time text "yyyy:mm:dd hh:mm:ss" in ms
// since 1899-12-30 00:00 (the epoch of the window's date-time values), with
// the fraction of a second `subSeconds` (the digits of SubSecTimeOriginal,
// "" for none) added; nothing when the text is not a valid date and time.
std::optional<std::int64_t> CaptureTimeMs(const std::string& dateTime,
                                          const std::string& subSeconds = "");

// Reads the photos' capture times (with their sub-seconds where every photo
// of a camera has them), groups them by camera (make, model and body serial,
// as the window does), finds the onsets of
// `recording` and matches each camera. Photos without a time are left out.
// `progress` gets the fraction of the recording done and returns false to
// stop (the results are then empty). Throws MediaError when the recording
// cannot be read.
std::vector<TCameraShutter> SynchroniseByShutter(const std::vector<std::string>& photoPaths,
                                                 const std::string& recording,
                                                 std::optional<TOffsetGuess> guess = std::nullopt,
                                                 const std::function<bool(double)>& progress = {});
