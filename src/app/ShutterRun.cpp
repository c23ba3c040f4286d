#include "ShutterRun.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <cmath>
#include <exception>
#include <limits>
#include <optional>

#include "AppError.h"
#include "Form1.h"
#include "MediaPlayer.h"
#include "ShutterOnsets.h"
#include "Timeline.h"

struct TShutterRun::TResult {
  std::vector<TOnset> Onsets;
  std::vector<TShutterMatch> Matches;  // one per camera
  QString Error;
};

TShutterRun::TShutterRun(TForm1& form, QObject* parent) : QObject(parent), m_form(form) {}

TShutterRun::~TShutterRun() {
  Stop();
}

std::vector<TShutterCamera> TShutterRun::CamerasOf(const TSyncState& sync) {
  TShutterCamera all;
  all.Name = tr("All photos");
  all.Times.SubSeconds = false;
  for (std::size_t i = 0; i < sync.Photos.size(); ++i) {
    const double shot = sync.Photos[i].ShotTime;
    if (shot == 0) continue;
    all.Rows.push_back(i);
    all.Times.TimesMs.push_back(std::llround(shot * MsPerDay));
  }
  if (all.Rows.empty()) return {};
  return {all};
}

void TShutterRun::Stop() {
  if (!m_thread) return;
  // The decoder checks between pieces of a few ms: the wait is short.
  m_cancel->store(true);
  m_thread->wait();
  delete m_thread;
  m_thread = nullptr;
}

void TShutterRun::Start() {
  Stop();
  if (!m_form.Player().isOpen()) throw TAppError(tr("Open a recording first"));
  m_cameras = CamerasOf(m_form.Sync);
  if (m_cameras.empty()) throw TAppError(tr("No photo with a capture time to match"));

  m_cancel = std::make_shared<std::atomic<bool>>(false);
  std::vector<TCameraTimes> times;
  for (const TShutterCamera& camera : m_cameras) times.push_back(camera.Times);
  const std::string path = m_form.Player().fileName().toStdString();
  const quint64 generation = ++m_generation;
  m_thread = QThread::create([this, cancel = m_cancel, times, path, generation] {
    auto result = std::make_shared<TResult>();
    int shown = -1;
    try {
      result->Onsets = DetectOnsetsInFile(path, [&](double done) {
        const int percent = int(done * 100);
        if (percent != shown) {
          shown = percent;
          QMetaObject::invokeMethod(
              this, [this, percent] { emit progressed(percent); }, Qt::QueuedConnection);
        }
        return !cancel->load();
      });
      for (const TCameraTimes& camera : times)
        result->Matches.push_back(MatchShutter(camera, result->Onsets));
    } catch (const std::exception& e) {
      result->Error = QString::fromUtf8(e.what());
    }
    if (cancel->load()) return;
    QMetaObject::invokeMethod(
        this, [this, result, generation] { Finish(generation, result); }, Qt::QueuedConnection);
  });
  m_summary.clear();
  m_thread->start();
}

void TShutterRun::Finish(quint64 generation, const std::shared_ptr<TResult>& result) {
  // A run abandoned for a newer one may have finished meanwhile.
  if (generation != m_generation) return;
  Stop();
  if (!result->Error.isEmpty()) {
    m_summary = result->Error;
    emit finished(m_summary);
    m_form.ReportError(result->Error);
    return;
  }
  std::vector<qint64> onsets;
  onsets.reserve(result->Onsets.size());
  for (const TOnset& onset : result->Onsets) onsets.push_back(qint64(std::llround(onset.TimeMs)));
  m_form.Timeline1->setOnsets(std::move(onsets));

  QStringList lines;
  for (std::size_t i = 0; i < m_cameras.size() && i < result->Matches.size(); ++i)
    lines << Apply(m_cameras[i], result->Matches[i]);
  m_summary = lines.join(QStringLiteral("  "));
  emit finished(m_summary);
}

std::optional<std::size_t> TShutterRun::PhotoInRecording(const TShutterCamera& camera,
                                                         const TShutterMatch& match) const {
  // A photo taken before the recording began, or after it ended, has no
  // position in it to tie to.
  const double length = m_form.Player().length();
  for (std::size_t k = 0; k < camera.Rows.size(); ++k) {
    const double at = double(camera.Times.TimesMs[k]) + match.OffsetMs;
    if (at >= 0 && at <= length) return k;
  }
  return std::nullopt;
}

QString TShutterRun::Apply(const TShutterCamera& camera, const TShutterMatch& match) {
  const QString found = Describe(camera, match);
  if (match.Verdict != TMatchVerdict::Clear) return found;
  const std::optional<std::size_t> pick = PhotoInRecording(camera, match);
  if (!pick) return found + tr("; no photo falls within the recording, nothing was changed.");
  TSyncState& sync = m_form.Sync;
  const bool userMade = (sync.TimeOrigin != 0 || sync.TimeShift != 0) &&
                        !(m_applied && sync.TimeOrigin == m_appliedPair.TimeOrigin &&
                          sync.TimeShift == m_appliedPair.TimeShift);
  if (userMade &&
      !m_form.Dialogs().AskYesNo(
          QCoreApplication::applicationName(),
          tr("Replace the synchronisation you made with the one the shutter sounds give?")))
    return found + tr("; your synchronisation was kept.");
  const double position = double(camera.Times.TimesMs[*pick]) + match.OffsetMs;
  m_form.ApplySynchronisation(camera.Rows[*pick], std::int32_t(std::llround(position)));
  m_applied = true;
  m_appliedPair = {sync.TimeOrigin, sync.TimeShift};
  return found + tr("; synchronised.");
}

QString TShutterRun::Describe(const TShutterCamera& camera, const TShutterMatch& match) const {
  const int photos = int(camera.Rows.size());
  switch (match.Verdict) {
    case TMatchVerdict::Nothing:
      return tr("%1: no shutter sounds match the photos' times; nothing was changed.")
          .arg(camera.Name);
    case TMatchVerdict::Suggestion:
    case TMatchVerdict::Clear:
      break;
  }
  const std::size_t k = PhotoInRecording(camera, match).value_or(0);
  const tpic& photo = m_form.Sync.Photos[camera.Rows[k]];
  const qint64 at = std::llround(double(camera.Times.TimesMs[k]) + match.OffsetMs);
  const QString where = tr("%1 of %2 photos match shutter sounds with %3 at %4 (next best: %5, "
                           "spread %6 ms)")
                            .arg(match.Matched)
                            .arg(photos)
                            .arg(QFileInfo(QString::fromStdString(photo.FileName)).fileName())
                            .arg(m_form.Regional().FormatRecTime(at))
                            .arg(match.RunnerUp)
                            .arg(std::lround(match.SpreadMs));
  if (match.Verdict == TMatchVerdict::Suggestion)
    return tr("%1: perhaps %2; not clear enough to apply.").arg(camera.Name, where);
  return tr("%1: %2").arg(camera.Name, where);
}
