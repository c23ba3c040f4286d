// The one progress of a long job: what reaches the watcher, and the cancel.

#include "Progress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using TShown = std::vector<std::pair<int, std::string>>;

TEST(Progress, ReportsOnlyANewWholePercentOrANewStage) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct TStep {
    double Fraction;
    const char* Stage;
    TShown Shown;  // what the watcher hears from this report
  };
  const TStep steps[] = {
      {0, "read", {{0, "read"}}},
      {0.004, "read", {}},
      {0.0099, "read", {}},
      {0.01, "read", {{1, "read"}}},
      {0.015, "read", {}},
      {0.015, "write", {{1, "write"}}},
      {0.5, "write", {{50, "write"}}},
      {0.25, "write", {{25, "write"}}},  // a job that starts a part over says so
      {1.7, "write", {{100, "write"}}},
      {1, "write", {}},
      {inf, "write", {}},
      {-0.2, "write", {{0, "write"}}},
      {nan, "write", {}},
      {nan, "done", {{0, "done"}}},
      {-inf, "done", {}},
      {0.999, "done", {{99, "done"}}},
  };
  TShown heard;
  TProgress progress(
      [&](int percent, const std::string& stage) { heard.emplace_back(percent, stage); });
  for (const TStep& step : steps) {
    SCOPED_TRACE(std::to_string(step.Fraction) + " " + step.Stage);
    heard.clear();
    progress.Report(step.Fraction, step.Stage);
    EXPECT_EQ(heard, step.Shown);
  }
}

TEST(Progress, TheFirstReportAlwaysGoesOutAndTheStageMayBeLeftEmpty) {
  TShown heard;
  TProgress progress(
      [&](int percent, const std::string& stage) { heard.emplace_back(percent, stage); });
  progress.Report(0.42);
  progress.Report(0.425);
  progress.Report(0.43);
  EXPECT_EQ(heard, (TShown{{42, ""}, {43, ""}}));
}

TEST(Progress, CancelledFollowsTheFlagAndNoWatcherIsNeeded) {
  TProgress unwatched;
  unwatched.Report(0.5, "any");  // nothing to tell: no harm
  EXPECT_FALSE(unwatched.Cancelled());

  std::atomic<bool> cancel = false;
  int reports = 0;
  TProgress progress([&](int, const std::string&) { ++reports; }, &cancel);
  EXPECT_FALSE(progress.Cancelled());
  cancel = true;
  EXPECT_TRUE(progress.Cancelled());
  // A cancel does not silence the reports; the job decides when it stops.
  progress.Report(0.5);
  EXPECT_EQ(reports, 1);
  cancel = false;
  EXPECT_FALSE(progress.Cancelled());

  TProgress noFlag([&](int, const std::string&) { ++reports; });
  EXPECT_FALSE(noFlag.Cancelled());
}

}  // namespace
