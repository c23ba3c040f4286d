#pragma once

#include <atomic>
#include <functional>
#include <string>

// How far one long job is, and whether it should stop: the one way every
// job (an export, the shutter search, a waveform, a photo set read) reports
// and learns it is cancelled. Used on the job's thread. Reports go out only
// when the whole percent or the stage changes, so a job may call Report as
// often as it likes.
class TProgress {
 public:
  using TReport = std::function<void(int percent, const std::string& stage)>;

  TProgress() = default;
  explicit TProgress(TReport report, const std::atomic<bool>* cancel = nullptr)
      : m_report(std::move(report)), m_cancel(cancel) {}

  // `fraction` of the job done, 0 to 1 (clamped), in `stage`.
  void Report(double fraction, const std::string& stage = {});
  bool Cancelled() const { return m_cancel && m_cancel->load(std::memory_order_relaxed); }
  // The share [from, to] of this job, for a job made of steps that each
  // report 0 to 1: it reports here and stops on this job's cancel. Lives no
  // longer than this.
  TProgress Part(double from, double to);

 private:
  TReport m_report;
  const std::atomic<bool>* m_cancel = nullptr;
  int m_percent = -1;
  std::string m_stage;
};
