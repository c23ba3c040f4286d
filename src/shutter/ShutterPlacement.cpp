#include "ShutterPlacement.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "Cameras.h"

namespace {

constexpr double SecondMs = 1000;
// How far a heard photo may lie off the fitted line: the detector's step.
// A shutter's lag is the same for every photo and goes into the offset.
constexpr double FitToleranceMs = 5;
// Speech and steps under a shutter stand out far less than it does.
constexpr float DominantDb = 10;

// recording position = t + A + (t - Anchor) * B, B being the rate less one.
struct TLine {
  double A = 0;
  std::int64_t Anchor = 0;
  double B = 0;
  double At(std::int64_t t) const { return double(t) + A + double(t - Anchor) * B; }
};

struct TWindow {
  double Lo, Hi;
};

// Where each photo's shutter may be heard: the second its time names (its
// time alone with sub-seconds), widened by `widenMs` on both sides.
std::vector<TWindow> Windows(const TCameraTimes& camera, const TLine& line, double widenMs) {
  std::vector<TWindow> windows;
  windows.reserve(camera.TimesMs.size());
  for (std::int64_t t : camera.TimesMs) {
    const double end = camera.SubSeconds ? line.At(t) : line.At(t + std::int64_t(SecondMs));
    windows.push_back({line.At(t) - widenMs, end + widenMs});
  }
  return windows;
}

// For each window, the index of its one onset when no other window holds
// that onset too; -1 for a window with none, several, or a shared one. An
// onset louder by DominantDb than every other in its window is its only one:
// a shutter a word or a step happened to come near.
std::vector<std::ptrdiff_t> UniqueTies(const std::vector<TWindow>& windows,
                                       const std::vector<TOnset>& onsets) {
  const auto earlier = [](const TOnset& o, double t) { return o.TimeMs < t; };
  const auto later = [](double t, const TOnset& o) { return t < o.TimeMs; };
  std::vector<std::ptrdiff_t> first(windows.size()), last(windows.size());
  std::vector<int> claims(onsets.size() + 1, 0);
  for (std::size_t k = 0; k < windows.size(); ++k) {
    first[k] =
        std::lower_bound(onsets.begin(), onsets.end(), windows[k].Lo, earlier) - onsets.begin();
    last[k] = std::upper_bound(onsets.begin(), onsets.end(), windows[k].Hi, later) - onsets.begin();
    if (first[k] < last[k]) {
      ++claims[std::size_t(first[k])];
      --claims[std::size_t(last[k])];
    }
  }
  for (std::size_t i = 1; i < claims.size(); ++i) claims[i] += claims[i - 1];
  std::vector<std::ptrdiff_t> ties(windows.size(), -1);
  for (std::size_t k = 0; k < windows.size(); ++k) {
    if (first[k] == last[k]) continue;
    std::ptrdiff_t loudest = first[k];
    for (std::ptrdiff_t i = first[k]; i < last[k]; ++i)
      if (onsets[std::size_t(i)].StrengthDb > onsets[std::size_t(loudest)].StrengthDb) loudest = i;
    bool alone = claims[std::size_t(loudest)] == 1;
    for (std::ptrdiff_t i = first[k]; i < last[k] && alone; ++i)
      alone = i == loudest || onsets[std::size_t(i)].StrengthDb + DominantDb <=
                                  onsets[std::size_t(loudest)].StrengthDb;
    if (alone) ties[k] = loudest;
  }
  return ties;
}

// A photo tied to an onset: x = t - anchor, d = onset - t, and how loud
// the onset stood out. Louder onsets are likelier shutters than speech is.
struct TPair {
  double X, D;
  float StrengthDb;
  // Whole numbers: sums of them are exact, so equal counts compare equal.
  double Weight() const { return std::max(1.0, std::round(double(StrengthDb))); }
};

// The offsets a pair allows at a rate: A in [d - x B - Below, d - x B + Above].
struct TBand {
  double Below, Above;
};

struct TDeepest {
  double Count = 0;       // the pairs' weight
  double Lo = 0, Hi = 0;  // the offsets that that many pairs allow
};

// The offset at rate B that the most pairs allow, each band widened by `widen`.
TDeepest Deepest(const std::vector<TPair>& pairs, double b, TBand band, double widen,
                 std::vector<std::pair<double, double>>& centres) {
  centres.clear();
  for (const TPair& p : pairs) centres.push_back({p.D - p.X * b, p.Weight()});
  // Every band has the same width: openings and closings come in the order
  // of the centres, so one sort and a merge of the two give the sweep.
  std::sort(centres.begin(), centres.end());
  const double below = band.Below + widen, above = band.Above + widen;
  TDeepest best;
  double depth = 0;
  bool inBest = false;
  std::size_t open = 0, close = 0;
  while (close < centres.size()) {
    // Bands are closed: at one place, openings come before closings.
    if (open < centres.size() && centres[open].first - below <= centres[close].first + above) {
      const double at = centres[open].first - below;
      depth += centres[open++].second;
      if (depth > best.Count) {
        best = {depth, at, at};
        inBest = true;
      }
    } else {
      const double at = centres[close].first + above;
      if (inBest && depth == best.Count) {
        best.Hi = at;
        inBest = false;
      }
      depth -= centres[close++].second;
    }
  }
  return best;
}

// The rates from `lo` to `hi` in `steps` steps whose count is the highest:
// the longest run of them, as its first and last rate.
struct TRun {
  double Lo, Hi;
};
TRun BestRates(const std::vector<TPair>& pairs, TBand band, double lo, double hi, int steps,
               double widen) {
  std::vector<std::pair<double, double>> edges;
  std::vector<double> counts(std::size_t(steps) + 1);
  const double step = (hi - lo) / steps;
  for (int k = 0; k <= steps; ++k)
    counts[std::size_t(k)] = Deepest(pairs, lo + k * step, band, widen, edges).Count;
  const double most = *std::max_element(counts.begin(), counts.end());
  int runStart = 0, bestStart = 0, bestLength = 0;
  for (int k = 0; k <= steps; ++k) {
    if (counts[std::size_t(k)] != most) {
      runStart = k + 1;
      continue;
    }
    if (k - runStart + 1 > bestLength) {
      bestLength = k - runStart + 1;
      bestStart = runStart;
    }
  }
  return {lo + bestStart * step, lo + (bestStart + bestLength - 1) * step};
}

struct TFit {
  TLine Line;
  double SpreadMs = 0;
};

// The middle of the offsets that the most pairs allow at rate B, and their
// spread.
TFit FitAt(const std::vector<TPair>& pairs, TBand band, std::int64_t anchor, double b,
           bool subSeconds) {
  std::vector<std::pair<double, double>> edges;
  const TDeepest deepest = Deepest(pairs, b, band, 0, edges);
  TFit fit{{(deepest.Lo + deepest.Hi) / 2, anchor, b}, deepest.Hi - deepest.Lo};
  if (!subSeconds) {
    // Among the pairs that agree, the loudest narrow the offsets first; a
    // quieter one that would leave none (a word that only happened to fall
    // in its photo's second) is passed over.
    std::vector<const TPair*> agreeing;
    for (const TPair& p : pairs) {
      const double c = p.D - p.X * b;
      if (c - band.Below <= fit.Line.A && fit.Line.A <= c + band.Above) agreeing.push_back(&p);
    }
    std::stable_sort(agreeing.begin(), agreeing.end(),
                     [](const TPair* x, const TPair* y) { return x->StrengthDb > y->StrengthDb; });
    double from = deepest.Lo - SecondMs, to = deepest.Hi + SecondMs;
    for (const TPair* p : agreeing) {
      const double c = p->D - p->X * b;
      const double lo = std::max(from, c - band.Below), hi = std::min(to, c + band.Above);
      if (lo > hi) continue;
      from = lo;
      to = hi;
    }
    fit.Line.A = (from + to) / 2;
    fit.SpreadMs = to - from;
  } else {
    double squares = 0;
    int n = 0;
    for (const TPair& p : pairs) {
      const double r = p.D - p.X * b - fit.Line.A;
      if (r < -band.Below || r > band.Above) continue;
      squares += r * r;
      ++n;
    }
    fit.SpreadMs = n ? std::sqrt(squares / n) : 0;
  }
  return fit;
}

// The offset and rate that the most pairs allow: a coarse search over the
// rates a clock may drift by, then a fine one around the best; the middle of
// the best rates, and the middle of the offsets they allow. Wrong pairs are
// outvoted rather than averaged in.
TFit FitLine(const std::vector<TPair>& pairs, TBand band, std::int64_t anchor, double spanMs,
             bool subSeconds, std::optional<double> prior) {
  // More drift than this would have kept the match from lining the photos
  // up at one offset.
  const double reach = std::min(TCameraSet::MaxDriftPpm * 1e-6, 1.5 * SecondMs / spanMs);
  constexpr int CoarseSteps = 300;
  const double coarse = 2 * reach / CoarseSteps;
  // A later round starts from the rate the last one found: only near it.
  const int steps = prior ? CoarseSteps / 10 : CoarseSteps;
  const double from = prior ? std::clamp(*prior, -reach, reach) - steps / 2 * coarse : -reach;
  // Half a coarse step moves the ends of the span (half of it either side
  // of the anchor) by this much: each band is widened by it, so the true
  // rate is never stepped over. Fine enough steps keep it to a few ms, far
  // less than a band, or the rate the photos were tied by would win.
  const TRun near = BestRates(pairs, band, from, from + steps * coarse, steps, coarse * spanMs / 4);
  constexpr int FineSteps = 50;
  const TRun best = BestRates(pairs, band, near.Lo - coarse, near.Hi + coarse, FineSteps, 0);
  // Every rate of that run lets the same pairs agree. The fractions of
  // the second are spread evenly, so the truest rate is the one that packs
  // the agreeing pairs' offsets closest together; their spread over the
  // rate is convex, so a narrowing search finds it.
  const double mid = (best.Lo + best.Hi) / 2;
  const TFit first = FitAt(pairs, band, anchor, mid, subSeconds);
  std::vector<TPair> agreeing;
  for (const TPair& p : pairs) {
    const double c = p.D - p.X * mid;
    if (c - band.Below <= first.Line.A && first.Line.A <= c + band.Above) agreeing.push_back(p);
  }
  const auto spread = [&](double b) {
    double lo = INFINITY, hi = -INFINITY;
    for (const TPair& p : agreeing) {
      lo = std::min(lo, p.D - p.X * b);
      hi = std::max(hi, p.D - p.X * b);
    }
    return hi - lo;
  };
  const double fine = (best.Hi - best.Lo) / FineSteps + coarse / FineSteps;
  double lo = best.Lo - fine, hi = best.Hi + fine;
  for (int i = 0; i < 100 && hi - lo > 1e-10; ++i) {
    const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
    if (spread(m1) <= spread(m2))
      hi = m2;
    else
      lo = m1;
  }
  return FitAt(agreeing.empty() ? pairs : agreeing, band, anchor, (lo + hi) / 2, subSeconds);
}

}  // namespace

TShutterPlacement PlaceAtShutters(const TCameraTimes& camera, const TShutterMatch& match,
                                  const std::vector<TOnset>& onsets) {
  TShutterPlacement placement;
  placement.OffsetMs = match.OffsetMs;
  placement.SpreadMs = match.SpreadMs;
  if (match.Verdict != TMatchVerdict::Clear || camera.TimesMs.empty()) return placement;

  // The match chose among the strongest onsets; the weaker ones (speech,
  // steps) would make every window ambiguous.
  std::vector<TOnset> used;
  for (const TOnset& onset : onsets)
    if (onset.StrengthDb >= match.WeakestUsedDb) used.push_back(onset);
  std::sort(used.begin(), used.end(),
            [](const TOnset& a, const TOnset& b) { return a.TimeMs < b.TimeMs; });

  // Sub-seconds are mostly hundredths, cut rather than rounded.
  const TBand band = camera.SubSeconds ? TBand{FitToleranceMs + 10, FitToleranceMs}
                                       : TBand{SecondMs + FitToleranceMs, FitToleranceMs};
  const auto uncertainty = [&](double spread) {
    return camera.SubSeconds ? MatchToleranceMs : spread / 2 + MatchToleranceMs;
  };
  TLine line{match.OffsetMs, 0, 0};
  double widen = uncertainty(match.SpreadMs);
  bool fitted = false;
  // Each fit places the photos better, so a drifting camera's far photos
  // find their onsets in the next round, until the ties stay the same.
  std::vector<std::ptrdiff_t> before;
  for (int round = 0; round < 8; ++round) {
    const std::vector<std::ptrdiff_t> ties = UniqueTies(Windows(camera, line, widen), used);
    if (ties == before) break;
    before = ties;
    std::int64_t first = 0, last = 0;
    bool any = false;
    for (std::size_t k = 0; k < ties.size(); ++k) {
      if (ties[k] < 0) continue;
      const std::int64_t t = camera.TimesMs[k];
      first = any ? std::min(first, t) : t;
      last = any ? std::max(last, t) : t;
      any = true;
    }
    if (!any) break;
    const std::int64_t anchor = first + (last - first) / 2;
    std::vector<TPair> pairs;
    for (std::size_t k = 0; k < ties.size(); ++k)
      if (ties[k] >= 0)
        pairs.push_back({double(camera.TimesMs[k] - anchor),
                         used[std::size_t(ties[k])].TimeMs - double(camera.TimesMs[k]),
                         used[std::size_t(ties[k])].StrengthDb});
    // Too short a span for a rate: the offset alone, from the photos heard
    // (the match's tolerance allowed it more room than their onsets do).
    const bool rate = last - first >= ShutterRateSpanMs;
    const TFit fit =
        rate ? FitLine(pairs, band, anchor, double(last - first), camera.SubSeconds,
                       placement.RateFitted ? std::optional<double>(line.B) : std::nullopt)
             : FitAt(pairs, band, anchor, 0, camera.SubSeconds);
    line = fit.Line;
    widen = uncertainty(fit.SpreadMs);
    fitted = true;
    placement.RateFitted = rate;
    placement.OffsetMs = line.A;
    placement.AnchorMs = line.Anchor;
    placement.Rate = 1.0 + line.B;
    placement.SpreadMs = fit.SpreadMs;
  }

  // After a fit, a photo is tied only where its onset agrees with it: the
  // word the fit passed over stays untied.
  const double snap = camera.SubSeconds ? SubSecondSnapMs
                      : fitted          ? placement.SpreadMs / 2 + FitToleranceMs
                                        : widen;
  const std::vector<std::ptrdiff_t> ties = UniqueTies(Windows(camera, line, snap), used);
  for (std::size_t k = 0; k < ties.size(); ++k)
    if (ties[k] >= 0) placement.AtShutter.push_back({k, used[std::size_t(ties[k])].TimeMs});
  return placement;
}
