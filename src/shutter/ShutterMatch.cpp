#include "ShutterMatch.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double SecondMs = 1000;
// Offsets voted on per step: fine enough to keep the true one's votes
// together, coarse enough that the vote fits in the cache.
constexpr double SubSecondBinMs = MatchToleranceMs;
constexpr double WholeSecondBinMs = 250;
// A vote over days of clock error is coarsened rather than grown without end.
constexpr std::size_t MaxBins = std::size_t(1) << 22;
// Leading offsets of the vote counted exactly.
constexpr int Candidates = 12;

// The offsets a photo at t and an onset at o allow, d = o - t. With whole
// seconds the photo was taken in [t, t + 1 s), so the offset lies in
// (d - 1 s, d]; both widened by the tolerance.
struct TSpan {
  double Lo, Hi;
};

class TMatcher {
 public:
  TMatcher(const TCameraTimes& camera, const std::vector<TOnset>& onsets)
      : m_times(camera.TimesMs), m_sub(camera.SubSeconds) {
    m_onsets.reserve(onsets.size());
    for (const TOnset& onset : onsets) m_onsets.push_back(onset.TimeMs);
    std::sort(m_onsets.begin(), m_onsets.end());
    std::sort(m_times.begin(), m_times.end());
  }

  double SpanWidth() const {
    return m_sub ? 2 * MatchToleranceMs : SecondMs + 2 * MatchToleranceMs;
  }
  TSpan Allowed(double d) const {
    return m_sub ? TSpan{d - MatchToleranceMs, d + MatchToleranceMs}
                 : TSpan{d - SecondMs - MatchToleranceMs, d + MatchToleranceMs};
  }
  TSpan FullRange() const {
    const TSpan first = Allowed(m_onsets.front() - double(m_times.back()));
    const TSpan last = Allowed(m_onsets.back() - double(m_times.front()));
    return {first.Lo, last.Hi};
  }

  // Calls f(d) for every onset whose span from photo t reaches into [lo, hi].
  template <typename F>
  void ForPairs(double t, double lo, double hi, F&& f) const {
    // Span [d - a, d + b] meets [lo, hi] when d lies in [lo - b, hi + a].
    const double a = m_sub ? MatchToleranceMs : SecondMs + MatchToleranceMs;
    const double b = MatchToleranceMs;
    auto it = std::lower_bound(m_onsets.begin(), m_onsets.end(), t + lo - b);
    for (; it != m_onsets.end() && *it <= t + hi + a; ++it) f(*it - t);
  }

  // The first offsets of the vote's leading windows, as ranges to count exactly.
  std::vector<TSpan> Vote(TSpan range) const {
    double bin = m_sub ? SubSecondBinMs : WholeSecondBinMs;
    const double width = range.Hi - range.Lo;
    if (width / bin > double(MaxBins)) bin = width / double(MaxBins);
    const std::size_t bins = std::size_t(width / bin) + 1;
    std::vector<std::int32_t> votes(bins, 0);
    // The centre of a pair's span, as a bin: the hot loop of the search.
    const TSpan zero = Allowed(0);
    const double shift = (zero.Lo + zero.Hi) / 2 - range.Lo;
    const double perBin = 1 / bin;
    const double last = double(bins - 1);
    for (std::int64_t t : m_times)
      ForPairs(double(t), range.Lo, range.Hi, [&](double d) {
        const double at = std::clamp((d + shift) * perBin, 0.0, last);
        ++votes[std::size_t(at)];
      });
    // A window as wide as one pair's span gathers the votes of one offset.
    const std::size_t w = std::min(bins, std::size_t(std::ceil(SpanWidth() / bin)) + 1);
    std::vector<std::int64_t> sums(bins - w + 1, 0);
    std::int64_t run = 0;
    for (std::size_t k = 0; k < bins; ++k) {
      run += votes[k];
      if (k >= w) run -= votes[k - w];
      if (k + 1 >= w) sums[k + 1 - w] = run;
    }
    std::vector<TSpan> found;
    for (int c = 0; c < Candidates; ++c) {
      const auto best = std::max_element(sums.begin(), sums.end());
      if (*best <= 0) break;
      const std::size_t k = std::size_t(best - sums.begin());
      const double lo = range.Lo + double(k) * bin - SpanWidth();
      const double hi = range.Lo + double(k + w) * bin + SpanWidth();
      found.push_back({std::max(lo, range.Lo), std::min(hi, range.Hi)});
      // Neighbouring windows share its votes.
      const std::size_t from = k >= w ? k - w : 0;
      std::fill(sums.begin() + std::ptrdiff_t(from),
                sums.begin() + std::ptrdiff_t(std::min(sums.size(), k + w + 1)), 0);
    }
    return found;
  }

  struct TCount {
    int Matched = 0;
    double Lo = 0, Hi = 0;  // the offsets that explain that many photos
  };

  // The offset in [lo, hi] that the most photos allow, each photo counted once.
  TCount Count(TSpan range) const {
    std::vector<std::pair<double, int>> edges;
    std::vector<TSpan> spans;
    for (std::int64_t t : m_times) {
      spans.clear();
      ForPairs(double(t), range.Lo, range.Hi, [&](double d) {
        const TSpan s = Allowed(d);
        const TSpan c{std::max(s.Lo, range.Lo), std::min(s.Hi, range.Hi)};
        if (c.Lo > c.Hi) return;
        // Onsets come in order: a span overlapping the last one joins it.
        if (!spans.empty() && c.Lo <= spans.back().Hi)
          spans.back().Hi = std::max(spans.back().Hi, c.Hi);
        else
          spans.push_back(c);
      });
      for (const TSpan& s : spans) {
        edges.push_back({s.Lo, +1});
        edges.push_back({s.Hi, -1});
      }
    }
    // Spans are closed: at one place, openings come before closings.
    std::sort(edges.begin(), edges.end(), [](const auto& a, const auto& b) {
      return a.first < b.first || (a.first == b.first && a.second > b.second);
    });
    TCount best;
    int depth = 0;
    bool inBest = false;
    for (const auto& [at, step] : edges) {
      if (step > 0) {
        if (++depth > best.Matched) {
          best = {depth, at, at};
          inBest = true;
        }
      } else {
        if (inBest && depth == best.Matched) {
          best.Hi = at;
          inBest = false;
        }
        --depth;
      }
    }
    return best;
  }

  // The offset within a counted range and the spread of its photos.
  void Settle(const TCount& count, TShutterMatch& result) const {
    const double mid = (count.Lo + count.Hi) / 2;
    if (!m_sub) {
      result.OffsetMs = mid;
      result.SpreadMs = count.Hi - count.Lo;
      return;
    }
    // Each matched photo's onset nearest the range; their median is the offset.
    std::vector<double> residuals;
    const double reach = MatchToleranceMs + (count.Hi - count.Lo) / 2;
    for (std::int64_t t : m_times) {
      double nearest = reach + 1;
      ForPairs(double(t), count.Lo, count.Hi, [&](double d) {
        if (std::abs(d - mid) < std::abs(nearest)) nearest = d - mid;
      });
      if (std::abs(nearest) <= reach) residuals.push_back(nearest);
    }
    if (residuals.empty()) {
      result.OffsetMs = mid;
      return;
    }
    std::nth_element(residuals.begin(), residuals.begin() + std::ptrdiff_t(residuals.size() / 2),
                     residuals.end());
    const double median = residuals[residuals.size() / 2];
    result.OffsetMs = mid + median;
    double squares = 0;
    for (double r : residuals) squares += (r - median) * (r - median);
    result.SpreadMs = std::sqrt(squares / double(residuals.size()));
  }

  bool Empty() const { return m_times.empty() || m_onsets.empty(); }

 private:
  std::vector<std::int64_t> m_times;
  std::vector<double> m_onsets;
  bool m_sub;
};

TMatchVerdict Judge(int matched, int runnerUp) {
  if (matched >= MinimumClearMatches && 2 * matched >= 3 * runnerUp &&
      matched - runnerUp >= MinimumClearMargin)
    return TMatchVerdict::Clear;
  if (matched >= MinimumSuggestedMatches && matched > runnerUp) return TMatchVerdict::Suggestion;
  return TMatchVerdict::Nothing;
}

}  // namespace

namespace {

TShutterMatch MatchAmong(const TCameraTimes& camera, const std::vector<TOnset>& onsets,
                         std::optional<TOffsetGuess> guess) {
  TShutterMatch result;
  const TMatcher matcher(camera, onsets);
  if (matcher.Empty()) return result;
  const TSpan range =
      guess ? TSpan{guess->GuessMs - guess->HalfWidthMs, guess->GuessMs + guess->HalfWidthMs}
            : matcher.FullRange();
  if (!(range.Lo <= range.Hi)) return result;

  std::vector<TMatcher::TCount> counts;
  for (const TSpan& candidate : matcher.Vote(range)) counts.push_back(matcher.Count(candidate));
  if (counts.empty()) return result;
  const auto best =
      std::max_element(counts.begin(), counts.end(),
                       [](const auto& a, const auto& b) { return a.Matched < b.Matched; });
  result.Matched = best->Matched;
  const double bestMid = (best->Lo + best->Hi) / 2;
  // Another offset counts as a rival only when no photo could be explained
  // by both: further apart than one pair's span.
  const double apart = matcher.SpanWidth();
  for (const auto& other : counts)
    if (std::abs((other.Lo + other.Hi) / 2 - bestMid) > apart)
      result.RunnerUp = std::max(result.RunnerUp, other.Matched);
  matcher.Settle(*best, result);
  result.Verdict = Judge(result.Matched, result.RunnerUp);
  if (result.Verdict == TMatchVerdict::Clear) return result;

  // The rivals that keep it from being clear, one per offset, best first.
  std::vector<const TMatcher::TCount*> rivals;
  for (const auto& other : counts) rivals.push_back(&other);
  std::stable_sort(rivals.begin(), rivals.end(),
                   [](const auto* a, const auto* b) { return a->Matched > b->Matched; });
  std::vector<double> taken{bestMid};
  result.Candidates.push_back({result.OffsetMs, result.Matched});
  bool alone = guess.has_value() && result.Matched >= MinimumClearMatches;
  const double fromGuess = guess ? std::abs(result.OffsetMs - guess->GuessMs) : 0;
  for (const auto* rival : rivals) {
    const double mid = (rival->Lo + rival->Hi) / 2;
    if (Judge(result.Matched, rival->Matched) == TMatchVerdict::Clear) break;
    if (std::any_of(taken.begin(), taken.end(),
                    [&](double at) { return std::abs(at - mid) <= apart; }))
      continue;
    taken.push_back(mid);
    TShutterMatch settled;
    matcher.Settle(*rival, settled);
    if (result.Candidates.size() < MaxShutterCandidates)
      result.Candidates.push_back({settled.OffsetMs, rival->Matched});
    // The recording's clock is off by less than half an interval between
    // photos: a rival about as near to it (within a pair's span) stays one.
    if (guess && std::abs(settled.OffsetMs - guess->GuessMs) < fromGuess + apart) alone = false;
  }
  if (alone) {
    result.Verdict = TMatchVerdict::Clear;
    result.Candidates.clear();
  }
  return result;
}

bool Better(const TShutterMatch& a, const TShutterMatch& b) {
  if (a.Verdict != b.Verdict) return a.Verdict > b.Verdict;
  if (a.Margin() != b.Margin()) return a.Margin() > b.Margin();
  return a.Matched > b.Matched;
}

}  // namespace

TShutterMatch MatchShutter(const TCameraTimes& camera, const std::vector<TOnset>& onsets,
                           std::optional<TOffsetGuess> guess) {
  // Speech and music give many weak onsets; among them a photo's second
  // nearly always holds one by chance. The shutters are among the strongest
  // sounds near the recorder, so the strongest onsets are matched first, a
  // few photos' worth, then more of them.
  std::vector<TOnset> strongest = onsets;
  std::stable_sort(strongest.begin(), strongest.end(),
                   [](const TOnset& a, const TOnset& b) { return a.StrengthDb > b.StrengthDb; });
  const std::size_t photos = std::max<std::size_t>(camera.TimesMs.size(), 1);
  TShutterMatch best;
  bool first = true;
  for (std::size_t take = photos;; take *= 2) {
    const std::size_t n = std::min(take, strongest.size());
    std::vector<TOnset> chosen(strongest.begin(), strongest.begin() + std::ptrdiff_t(n));
    std::sort(chosen.begin(), chosen.end(),
              [](const TOnset& a, const TOnset& b) { return a.TimeMs < b.TimeMs; });
    TShutterMatch match = MatchAmong(camera, chosen, guess);
    if (n > 0) match.WeakestUsedDb = strongest[n - 1].StrengthDb;
    if (first || Better(match, best)) best = match;
    first = false;
    // More onsets only add chance matches to a clear answer.
    if (best.Verdict == TMatchVerdict::Clear || n == strongest.size() || take >= 8 * photos) break;
  }
  return best;
}
