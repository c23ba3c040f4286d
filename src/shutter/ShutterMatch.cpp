#include "ShutterMatch.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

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
    std::vector<TOnset> sorted = onsets;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TOnset& a, const TOnset& b) { return a.TimeMs < b.TimeMs; });
    m_onsets.reserve(sorted.size());
    m_strengths.reserve(sorted.size());
    for (const TOnset& onset : sorted) {
      m_onsets.push_back(onset.TimeMs);
      m_strengths.push_back(onset.StrengthDb);
    }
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
    ForPairsAt(t, lo, hi, [&](double d, std::size_t) { f(d); });
  }
  // The same, with the onset's index.
  template <typename F>
  void ForPairsAt(double t, double lo, double hi, F&& f) const {
    // Span [d - a, d + b] meets [lo, hi] when d lies in [lo - b, hi + a].
    const double a = m_sub ? MatchToleranceMs : SecondMs + MatchToleranceMs;
    const double b = MatchToleranceMs;
    auto it = std::lower_bound(m_onsets.begin(), m_onsets.end(), t + lo - b);
    for (; it != m_onsets.end() && *it <= t + hi + a; ++it)
      f(*it - t, std::size_t(it - m_onsets.begin()));
  }

  // The leading windows of the vote, as ranges to count exactly: the best
  // first, then those about as good, nearest `centre` first when given (so
  // that the guess sees its neighbours among many equals). `unseen` is the
  // best vote of the windows left out: no offset left out fits more photos.
  std::vector<TSpan> Vote(TSpan range, std::optional<double> centre, std::int64_t& unseen) const {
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
    const std::int64_t top = *std::max_element(sums.begin(), sums.end());
    // About as good: not beaten by half as many again.
    const auto near = [&](std::int64_t sum) { return sum > 0 && 3 * sum > 2 * top; };
    const auto middle = [&](std::size_t k) { return range.Lo + (double(k) + double(w) / 2) * bin; };
    std::vector<TSpan> found;
    for (int c = 0; c < Candidates; ++c) {
      auto pick = std::max_element(sums.begin(), sums.end());
      if (*pick <= 0) break;
      if (c > 0 && centre && near(*pick)) {
        // Among those about as good, the one nearest the centre.
        double nearest = std::numeric_limits<double>::infinity();
        for (auto it = sums.begin(); it != sums.end(); ++it) {
          if (!near(*it)) continue;
          const double from = std::abs(middle(std::size_t(it - sums.begin())) - *centre);
          if (from < nearest) {
            nearest = from;
            pick = it;
          }
        }
      }
      const std::size_t k = std::size_t(pick - sums.begin());
      const double lo = range.Lo + double(k) * bin - SpanWidth();
      const double hi = range.Lo + double(k + w) * bin + SpanWidth();
      found.push_back({std::max(lo, range.Lo), std::min(hi, range.Hi)});
      // Neighbouring windows share its votes.
      const std::size_t from = k >= w ? k - w : 0;
      std::fill(sums.begin() + std::ptrdiff_t(from),
                sums.begin() + std::ptrdiff_t(std::min(sums.size(), k + w + 1)), 0);
    }
    unseen = *std::max_element(sums.begin(), sums.end());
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

  // Which onset each photo (in time order) has where an offset puts it, and
  // which photos it places outside the recording.
  struct TFit {
    std::vector<std::ptrdiff_t> OnsetOf;  // -1: none
    std::vector<bool> Outside;
    std::vector<bool> OnsetUsed;
    std::ptrdiff_t FirstPhoto = -1, LastPhoto = -1;  // the first and last matched
    std::ptrdiff_t FirstOnset = -1, LastOnset = -1;  // the onsets they have
    int Inside = 0;
  };

  // The fit of a counted range, settled at `offsetMs`. A photo matches as in
  // Count: an onset whose span reaches into the range.
  TFit Fit(const TCount& count, double offsetMs, std::optional<double> recordingMs) const {
    TFit fit;
    fit.OnsetOf.assign(m_times.size(), -1);
    fit.Outside.assign(m_times.size(), false);
    fit.OnsetUsed.assign(m_onsets.size(), false);
    const double mid = (count.Lo + count.Hi) / 2;
    // Whole seconds: the photo's moment lies within the second after its time.
    const double within = m_sub ? 0 : SecondMs;
    for (std::size_t i = 0; i < m_times.size(); ++i) {
      const double t = double(m_times[i]);
      std::ptrdiff_t nearest = -1;
      double distance = 0;
      ForPairsAt(t, count.Lo, count.Hi, [&](double d, std::size_t k) {
        const TSpan s = Allowed(d);
        if (s.Hi < count.Lo || s.Lo > count.Hi) return;
        const double off = std::abs(d - within / 2 - mid);
        if (nearest < 0 || off < distance) {
          nearest = std::ptrdiff_t(k);
          distance = off;
        }
      });
      if (nearest >= 0) {
        fit.OnsetOf[i] = nearest;
        fit.OnsetUsed[std::size_t(nearest)] = true;
        if (fit.FirstPhoto < 0) fit.FirstPhoto = std::ptrdiff_t(i);
        fit.LastPhoto = std::ptrdiff_t(i);
        fit.FirstOnset = fit.FirstOnset < 0 ? nearest : std::min(fit.FirstOnset, nearest);
        fit.LastOnset = std::max(fit.LastOnset, nearest);
      }
      const double from = t + offsetMs;
      const double to = from + within;
      fit.Outside[i] =
          to < -MatchToleranceMs || (recordingMs && from > *recordingMs + MatchToleranceMs);
      if (!fit.Outside[i]) ++fit.Inside;
    }
    return fit;
  }

  // What the ends tell for `a` against `b`: a photo `a` matches that `b`
  // places outside the recording, or the onset of `a`'s first or last
  // matched photo left unmatched by `b` beyond all `b` matches. Photos
  // outside count only when both ends are known: the start alone would
  // favour every offset that moves photos later.
  bool EndsFavour(const TFit& a, const TFit& b, bool endKnown) const {
    if (endKnown)
      for (std::size_t i = 0; i < a.OnsetOf.size(); ++i)
        if (a.OnsetOf[i] >= 0 && b.Outside[i]) return true;
    for (const std::ptrdiff_t photo : {a.FirstPhoto, a.LastPhoto}) {
      if (photo < 0) continue;
      const std::ptrdiff_t onset = a.OnsetOf[std::size_t(photo)];
      if (b.OnsetUsed[std::size_t(onset)]) continue;
      if (b.FirstOnset < 0 || onset < b.FirstOnset || onset > b.LastOnset) return true;
    }
    return false;
  }

  // The onsets `b` matches and `a` does not are clearly weaker than those
  // `a` matches and `b` does not, and than the ones both match (the
  // shutters both agree on): a few clicks of varying loudness at the ends
  // do not decide.
  bool StrengthFavours(const TFit& a, const TFit& b) const {
    std::vector<float> mine, theirs, shared;
    for (std::size_t k = 0; k < m_onsets.size(); ++k) {
      if (a.OnsetUsed[k] && !b.OnsetUsed[k]) mine.push_back(m_strengths[k]);
      if (b.OnsetUsed[k] && !a.OnsetUsed[k]) theirs.push_back(m_strengths[k]);
      if (a.OnsetUsed[k] && b.OnsetUsed[k]) shared.push_back(m_strengths[k]);
    }
    if (mine.empty() || theirs.empty()) return false;
    const float weaker = Median(theirs) + ClearStrengthDb;
    return Median(mine) >= weaker && (shared.empty() || Median(shared) >= weaker);
  }

 private:
  static float Median(std::vector<float>& values) {
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
  }

  std::vector<std::int64_t> m_times;
  std::vector<double> m_onsets;
  std::vector<float> m_strengths;  // in the order of m_onsets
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
                         std::optional<TOffsetGuess> guess, std::optional<double> recordingMs) {
  TShutterMatch result;
  const TMatcher matcher(camera, onsets);
  if (matcher.Empty()) return result;
  const TSpan range =
      guess ? TSpan{guess->GuessMs - guess->HalfWidthMs, guess->GuessMs + guess->HalfWidthMs}
            : matcher.FullRange();
  if (!(range.Lo <= range.Hi)) return result;

  std::vector<TMatcher::TCount> counts;
  std::int64_t unseen = 0;
  std::optional<double> centre;
  if (guess) centre = guess->GuessMs;
  for (const TSpan& candidate : matcher.Vote(range, centre, unseen))
    counts.push_back(matcher.Count(candidate));
  if (counts.empty()) return result;
  const auto best =
      std::max_element(counts.begin(), counts.end(),
                       [](const auto& a, const auto& b) { return a.Matched < b.Matched; });
  result.Matched = best->Matched;
  // Offsets left out of the count may fit as many photos as the best.
  const bool more = unseen >= best->Matched;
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

  // The offsets that keep it from being clear, one per offset, best first,
  // each with the photos and onsets it matches.
  struct TNear {
    const TMatcher::TCount* Count;
    TShutterMatch Settled;
    TMatcher::TFit Fit;
  };
  std::vector<TNear> near;
  near.push_back({&*best, result, matcher.Fit(*best, result.OffsetMs, recordingMs)});
  std::vector<const TMatcher::TCount*> rivals;
  for (const auto& other : counts) rivals.push_back(&other);
  std::stable_sort(rivals.begin(), rivals.end(),
                   [](const auto* a, const auto* b) { return a->Matched > b->Matched; });
  const auto midOf = [](const TMatcher::TCount& c) { return (c.Lo + c.Hi) / 2; };
  for (const auto* rival : rivals) {
    if (Judge(result.Matched, rival->Matched) == TMatchVerdict::Clear) break;
    if (std::any_of(near.begin(), near.end(), [&](const TNear& n) {
          return std::abs(midOf(*n.Count) - midOf(*rival)) <= apart;
        }))
      continue;
    TShutterMatch settled;
    settled.Matched = rival->Matched;
    matcher.Settle(*rival, settled);
    near.push_back({rival, settled, matcher.Fit(*rival, settled.OffsetMs, recordingMs)});
  }

  const bool endKnown = recordingMs.has_value();
  // The tie-breaks that favour `a` over `b`. Evidence both ways of one kind
  // tells nothing: both offsets leave out photos at an end, say.
  const auto favour = [&](const TNear& a, const TNear& b) {
    unsigned kinds = 0;
    // The recording's clock is off by less than half an interval between
    // photos: a rival about as near to it (within a pair's span) stays one.
    if (guess && std::abs(b.Settled.OffsetMs - guess->GuessMs) >=
                     std::abs(a.Settled.OffsetMs - guess->GuessMs) + apart)
      kinds |= TieByClock;
    if (a.Count->Matched >= b.Count->Matched && matcher.EndsFavour(a.Fit, b.Fit, endKnown) &&
        !matcher.EndsFavour(b.Fit, a.Fit, endKnown))
      kinds |= TieByEnds;
    if (matcher.StrengthFavours(a.Fit, b.Fit)) kinds |= TieByStrength;
    return kinds;
  };
  // An offset wins when it beats every rival by something and no rival
  // beats it by anything: evidence that disagrees leaves the tie a tie.
  for (std::size_t w = 0; w < near.size(); ++w) {
    if (near[w].Count->Matched < MinimumClearMatches) continue;
    unsigned used = 0;
    bool wins = true;
    for (std::size_t o = 0; o < near.size() && wins; ++o) {
      if (o == w) continue;
      unsigned mine = favour(near[w], near[o]);
      // Unseen offsets about as good may beat it by the ends or strength:
      // then only the clock, nearest to which the offsets were sought, decides.
      if (more) mine &= TieByClock;
      wins = mine != 0 && favour(near[o], near[w]) == 0;
      used |= mine;
    }
    if (!wins) continue;
    TShutterMatch won = near[w].Settled;
    won.Matched = near[w].Count->Matched;
    won.RunnerUp = 0;
    for (const auto& other : counts)
      if (std::abs(midOf(other) - midOf(*near[w].Count)) > apart)
        won.RunnerUp = std::max(won.RunnerUp, other.Matched);
    won.Verdict = TMatchVerdict::Clear;
    won.DecidedBy = used;
    return won;
  }
  // Offsets that tie are an offer to choose from, not nothing found.
  if (result.Verdict == TMatchVerdict::Nothing && result.Matched >= MinimumClearMatches &&
      near.size() > 1)
    result.Verdict = TMatchVerdict::Suggestion;
  result.MoreCandidates = more || near.size() > MaxShutterCandidates;
  for (const TNear& n : near) {
    if (result.Candidates.size() == MaxShutterCandidates) break;
    result.Candidates.push_back({n.Settled.OffsetMs, n.Count->Matched, n.Fit.Inside});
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
                           std::optional<TOffsetGuess> guess, std::optional<double> recordingMs) {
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
    TShutterMatch match = MatchAmong(camera, chosen, guess, recordingMs);
    if (n > 0) match.WeakestUsedDb = strongest[n - 1].StrengthDb;
    if (first || Better(match, best)) best = match;
    first = false;
    // More onsets only add chance matches to a clear answer.
    if (best.Verdict == TMatchVerdict::Clear || n == strongest.size() || take >= 8 * photos) break;
  }
  return best;
}
