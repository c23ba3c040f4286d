#include "ShutterRun.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <cmath>
#include <memory>

#include "Cameras.h"
#include "Dialogs.h"
#include "MediaPlayer.h"
#include "Session.h"
#include "UserError.h"

TShutterRun::TShutterRun(TSession& session, QObject* parent) : QObject(parent), m_session(session) {
  connect(&m_task, &TBackgroundTask::progressed, this,
          [this](int percent, const QString&) { emit progressed(percent); });
}

TShutterRun::~TShutterRun() = default;

void TShutterRun::Start() {
  if (!m_session.Player().isOpen()) throw TUserError(tr("Open a recording first").toStdString());
  m_cameras = ShutterCamerasOf(m_session.Sync());
  if (m_cameras.empty())
    throw TUserError(tr("No photo with a capture time to match").toStdString());
  const std::string path = m_session.Player().fileName().toStdString();
  auto findings = std::make_shared<TShutterFindings>();
  m_summary.clear();
  m_results.clear();
  m_task.Start(
      [cameras = m_cameras, path, findings](TProgress& progress) {
        *findings = FindShutterOffsets(cameras, path, progress);
      },
      [this, findings] { Finish(*findings); },
      [this](const QString& error) {
        m_summary = error;
        emit finished(m_summary);
        emit failed(error);
      });
}

void TShutterRun::Finish(const TShutterFindings& findings) {
  std::vector<qint64> onsets;
  onsets.reserve(findings.Onsets.size());
  for (const TOnset& onset : findings.Onsets) onsets.push_back(qint64(std::llround(onset.TimeMs)));
  emit onsetsFound(onsets);

  // A photo taken before the recording began, or after it ended, has no
  // position in it to tie to.
  const double length = m_session.Player().length();
  std::vector<TFound> found;
  for (std::size_t i = 0; i < m_cameras.size() && i < findings.Matches.size(); ++i) {
    TShutterPlacement placement;
    placement.OffsetMs = findings.Matches[i].OffsetMs;
    if (i < findings.Placements.size()) placement = findings.Placements[i];
    found.push_back({&m_cameras[i], findings.Matches[i],
                     PhotoInRecording(m_cameras[i], findings.Matches[i], length), placement});
  }
  QStringList lines;
  const std::size_t changes = m_changes;
  for (const TFound& f : found) {
    m_results.push_back(Apply(f));
    lines << m_results.back().Detail;
  }
  m_summary = lines.join(u'\n');
  if (m_changes != changes) {
    emit offsetsApplied();
    m_session.SetFollowing(true);
  }
  emit finished(m_summary);
}

TShutterRun::TCameraResult TShutterRun::Apply(const TFound& f) {
  const QString name = QString::fromStdString(f.Camera->Name);
  const QString line = Describe(f);
  const auto result = [&](const QString& outcome, const QString& tail) {
    return TCameraResult{name, outcome, line + tail};
  };
  const QString unchanged = tr("nothing was changed");
  if (f.Match.Verdict == TMatchVerdict::Nothing) return {name, unchanged, line};
  if (f.Match.Verdict != TMatchVerdict::Clear) return {name, tr("not clear enough to apply"), line};
  if (!f.Photo)
    return result(unchanged, tr("; no photo falls within the recording, nothing was changed."));
  // The list may have changed while the run went on.
  const int index = m_session.Sync().Cameras.Find(f.Camera->Key);
  if (index < 0) return result(unchanged, tr("; its photos are gone, nothing was changed."));
  const TCamera& camera = m_session.Sync().Cameras.Cameras[std::size_t(index)];
  // An offset the program worked out (the recording's clock, "same as", an
  // earlier run) gives way; one the user made is the user's to give up,
  // knowing what was found and how far it moves the photos.
  const bool userMade =
      camera.Source == TOffsetSource::Synchronised || camera.Source == TOffsetSource::Typed;
  if (userMade) {
    const QString move = Move(f);
    const QString question =
        tr("The shutter sounds match %1 of the %2 photos of %3.")
            .arg(f.Match.Matched)
            .arg(int(f.Camera->Rows.size()))
            .arg(name) +
        (move.isEmpty() ? QString() : tr(" Their offset would move the photos by %1.").arg(move)) +
        u'\n' +
        tr("Replace the synchronisation you made for %1 with the one the shutter sounds "
           "give?")
            .arg(name);
    if (!m_session.Dialogs().AskYesNo(QCoreApplication::applicationName(), question))
      return result(tr("your synchronisation was kept"), tr("; your synchronisation was kept."));
  }
  if (!m_session.ApplyShutterPlacement(*f.Camera, f.Match, f.Placement, *f.Photo))
    return result(unchanged, tr("; its photos are gone, nothing was changed."));
  ++m_changes;
  const int heard = int(f.Placement.AtShutter.size());
  QString placed = heard == 1 ? tr("; synchronised, 1 photo at its own shutter")
                              : tr("; synchronised, %1 photos at their own shutters").arg(heard);
  if (f.Placement.RateFitted)
    placed += tr(", its clock drifting %1 ppm").arg(f.Placement.RatePpm(), 0, 'f', 1);
  return result(tr("synchronised"), placed + u'.');
}

QString TShutterRun::Move(const TFound& f) const {
  const std::size_t k = f.Photo.value_or(0);
  if (k >= f.Camera->Rows.size()) return {};
  const std::size_t row = f.Camera->Rows[k];
  const std::vector<tpic>& photos = m_session.Sync().Photos;
  if (row >= photos.size() || photos[row].FileName != f.Camera->Files[k]) return {};
  const qint64 at = std::llround(double(f.Camera->Times.TimesMs[k]) + f.Match.OffsetMs);
  return QString::fromStdString(FormatOffset(at - m_session.Sync().PhotoPosition(row)));
}

QString TShutterRun::Describe(const TFound& f) const {
  const TShutterCamera& camera = *f.Camera;
  const TShutterMatch& match = f.Match;
  const QString name = QString::fromStdString(camera.Name);
  const int photos = int(camera.Rows.size());
  switch (match.Verdict) {
    case TMatchVerdict::Nothing:
      return tr("%1: no shutter sounds match the photos' times; nothing was changed.").arg(name);
    case TMatchVerdict::Suggestion:
    case TMatchVerdict::Clear:
      break;
  }
  const std::size_t k = f.Photo.value_or(0);
  const qint64 at = std::llround(double(camera.Times.TimesMs[k]) + match.OffsetMs);
  const QString where = tr("%1 of %2 photos match shutter sounds with %3 at %4 (next best: %5, "
                           "spread %6 ms)")
                            .arg(match.Matched)
                            .arg(photos)
                            .arg(QFileInfo(QString::fromStdString(camera.Files[k])).fileName())
                            .arg(m_regional.FormatRecTime(at))
                            .arg(match.RunnerUp)
                            .arg(std::lround(match.SpreadMs));
  if (match.Verdict == TMatchVerdict::Suggestion)
    return tr("%1: perhaps %2; not clear enough to apply.").arg(name, where);
  return tr("%1: %2").arg(name, where);
}
