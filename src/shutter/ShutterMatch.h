#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "ShutterOnsets.h"

// One camera's photos: their capture times in ms on the camera's clock (any
// fixed epoch). Without sub-seconds a camera writes the second its photo was
// taken in, so the true moment lies up to a second after the time written.
struct TCameraTimes {
  std::vector<std::int64_t> TimesMs;
  bool SubSeconds = false;
};

// Where to look: offsets within HalfWidthMs of GuessMs (from the recording's
// own clock, for example). Without one the whole recording is searched.
struct TOffsetGuess {
  double GuessMs = 0;
  double HalfWidthMs = 0;
};

enum class TMatchVerdict {
  Nothing,     // no offset lines up enough photos with onsets
  Suggestion,  // one offset leads, or several tie, not clearly enough to apply unasked
  Clear,       // one offset lines up many photos, far more than any other
};

// An offset that lines up nearly as many photos as the best.
struct TShutterCandidate {
  double OffsetMs = 0;
  int Matched = 0;
  int Inside = 0;  // photos it places within the recording
};

// What else told apart offsets that line up about as many photos, as bits.
enum TTieBreak : unsigned {
  TieByClock = 1,     // the recording's own clock lies nearer one of them
  TieByEnds = 2,      // the others place photos it matches outside the
                      // recording, or leave a click at an end unmatched
  TieByStrength = 4,  // it matches clearly stronger onsets
};

// The offset that ties a camera's clock to the recording:
// recording position = camera time + OffsetMs.
struct TShutterMatch {
  TMatchVerdict Verdict = TMatchVerdict::Nothing;
  double OffsetMs = 0;
  int Matched = 0;   // photos with an onset where the offset puts them
  int RunnerUp = 0;  // the same for the best clearly different offset
  int Margin() const { return Matched - RunnerUp; }
  // Sub-seconds: the root mean square of the matched photos' residuals.
  // Whole seconds: the width of the offsets that every matched photo allows.
  double SpreadMs = 0;
  // When it is not clear: the offsets that fit about as well, the best
  // first (photos taken at even intervals fit one interval off nearly as
  // well), at most MaxShutterCandidates.
  std::vector<TShutterCandidate> Candidates;
  // More offsets fit about as well than Candidates hold.
  bool MoreCandidates = false;
  // Clear only by a tie-break: which ones decided (TTieBreak bits).
  unsigned DecidedBy = 0;
  // The weakest onset the match looked at: weaker ones played no part.
  float WeakestUsedDb = std::numeric_limits<float>::lowest();
};

inline constexpr std::size_t MaxShutterCandidates = 5;

// An offset is applied unasked only with at least this many photos matched,
// half as many again as the runner-up and ahead of it by MinimumClearMargin.
// Whole-second photos each allow a second of offsets, so among the many
// offsets tried some match a fair share by chance: the runner-up measures
// that share.
inline constexpr int MinimumClearMatches = 5;
inline constexpr int MinimumClearMargin = 2;
// Fewer matches than this are nothing.
inline constexpr int MinimumSuggestedMatches = 3;

// Onsets matched by one offset and not the other tell the shutters apart
// from weaker sounds when their median is louder by this much.
inline constexpr float ClearStrengthDb = 6;

// How far an onset may lie from where the offset puts a photo: the
// detector's step, a shutter's lag and its sound's way to the recorder.
inline constexpr double MatchToleranceMs = 25;

// Finds the offset that lines up the most photos with an onset: a vote over
// the differences between onsets and photos, then, around the leading
// offsets, an exact count of the photos each offset explains (each photo
// once). Whole-second times confine the offset to the intersection of the
// matched photos' one-second intervals. `onsets` are in time order. With a
// guess, offsets that fit nearly as well are told apart by it: one rival
// lies further from the guess than another by more than the span one photo
// allows. They are also told apart by the recording's ends (from 0 to
// `recordingMs` when known, else from 0 on) and by the onsets' strengths.
// An offset is taken when it beats every rival by one of these and no rival
// beats it by another; otherwise the rivals stay Candidates.
TShutterMatch MatchShutter(const TCameraTimes& camera, const std::vector<TOnset>& onsets,
                           std::optional<TOffsetGuess> guess = std::nullopt,
                           std::optional<double> recordingMs = std::nullopt);
