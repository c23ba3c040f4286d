#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ShutterMatch.h"
#include "ShutterOnsets.h"

// A photo heard at its own shutter: an index into the camera's times and the
// recording position of its onset, ms.
struct TPhotoAtShutter {
  std::size_t Photo = 0;
  double PositionMs = 0;
};

// A camera placed by its shutter sounds: its clock's mapping, refined from
// the photos heard, and each photo that can be tied to its own onset.
// recording position = t + OffsetMs + (t - AnchorMs) * (Rate - 1).
struct TShutterPlacement {
  double OffsetMs = 0;
  std::int64_t AnchorMs = 0;
  double Rate = 1.0;
  // The rate was fitted: the heard photos span RateSpanMs or more.
  bool RateFitted = false;
  // Whole seconds: the width of the offsets every heard photo allows at the
  // fitted rate. Sub-seconds: the root mean square of their residuals.
  double SpreadMs = 0;
  std::vector<TPhotoAtShutter> AtShutter;  // in the order of the photos

  double RatePpm() const { return (Rate - 1.0) * 1e6; }
};

// Heard photos spanning this much of the camera's clock fit its rate too:
// the same span a second synchronisation needs.
inline constexpr std::int64_t ShutterRateSpanMs = 10 * 60 * 1000;
// A camera that writes sub-seconds is already precise: its photo moves to an
// onset only this close to where its own time puts it.
inline constexpr double SubSecondSnapMs = 8;

// Places a camera's photos after a match: each photo whose window (the
// second its time names, mapped by the camera's offset and rate and widened
// by the offset's uncertainty; for sub-seconds, SubSecondSnapMs around its
// time) holds exactly one onset that the match used, an onset in no other
// photo's window, is tied to that onset. Several onsets, none, or one that
// another photo claims too: the photo keeps its camera's placement. With the
// heard photos spanning ShutterRateSpanMs the offset and rate are fitted to
// them as the mapping that agrees with the most of them, so a few wrong
// ties do not move it. An unmatched camera gets its match's offset only.
TShutterPlacement PlaceAtShutters(const TCameraTimes& camera, const TShutterMatch& match,
                                  const std::vector<TOnset>& onsets);
