/*
 * Passes on progress as whole percents, with a part's reports scaled into its parent's range.
 */
#include "Progress.h"

#include <algorithm>
#include <cmath>

void TProgress::Report(double fraction, const std::string& stage) {
  if (!m_report) return;
  // NaN counts as nothing done.
  const double clamped = fraction >= 0 ? std::min(fraction, 1.0) : 0.0;
  // Rounded down, so 100 waits for the whole job: 0.999 gives 99.
  const int percent = int(std::floor(clamped * 100));
  if (percent == m_percent && stage == m_stage) return;
  m_percent = percent;
  m_stage = stage;
  m_report(percent, stage);
}

TProgress TProgress::Part(double from, double to) {
  return TProgress(
      [this, from, to](int percent, const std::string& stage) {
        // Part(0.5, 1) at 50 percent reports 0.75 here.
        Report(from + (to - from) * percent / 100.0, stage);
      },
      m_cancel);
}
