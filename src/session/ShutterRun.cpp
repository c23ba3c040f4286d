/*
 * Matches the shutter sounds heard in the event's recordings with the times of each camera's
 * photos, and turns the result into camera offsets. Start copies the cameras and files, a
 * background task collects the onsets and computes the findings, and Finish then applies them
 * camera by camera. Clear matches are applied there; ambiguous ones stay as candidates until Pick
 * takes one up. Both ways end in ApplyMatch, where the session is changed. m_cameras, m_results
 * and m_matches share one index per camera, which Pick depends on.
 */
#include "ShutterRun.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "Cameras.h"
#include "Dialogs.h"
#include "MediaPlayer.h"
#include "Session.h"
#include "UserError.h"
#include "Waveform.h"
#include "WaveformCache.h"

// Works in two passes: the spans of all recordings must be known before an onset can be judged,
// since a recording later in the list may cover it. Each file's onsets are then shifted, filtered
// and merged.
std::vector<TOnset> EventOnsets(const std::vector<TOnsetSource>& sources, const QString& cacheDir,
                                TProgress& progress) {
  // Each recording's span, its first file's start to its last file's end.
  std::vector<std::pair<double, double>> spans;
  for (const TOnsetSource& source : sources) {
    // The start value of maximum and 0 lets the first file set both ends. A recording number
    // without a source keeps that span, which contains no time, so it hides nothing.
    if (source.Recording >= spans.size())
      spans.resize(source.Recording + 1, {std::numeric_limits<double>::max(), 0});
    auto& [from, to] = spans[source.Recording];
    from = std::min(from, source.StartMs);
    to = std::max(to, source.StartMs + source.LengthMs);
  }
  // An onset is dropped when a recording that started later is playing at that moment. With spans
  // 0 to 60000 and 40000 to 90000, an onset at 45000 counts only from the second. The end is
  // exclusive, so at 90000 the second no longer hides anything.
  const auto playsAt = [&](std::size_t recording, double ms) {
    for (std::size_t other = 0; other < spans.size(); ++other)
      if (other != recording && spans[other].first > spans[recording].first &&
          ms >= spans[other].first && ms < spans[other].second)
        return false;
    return true;
  };
  std::vector<TOnset> all;
  const double count = double(std::max<std::size_t>(sources.size(), 1));
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const TOnsetSource& source = sources[i];
    // Each file gets an equal share of the progress whatever its length: the second of four runs
    // from 0.25 to 0.5.
    TProgress part = progress.Part(double(i) / count, double(i + 1) / count);
    std::vector<TOnset> onsets = Waveform::Onsets(source.Path, cacheDir, part);
    // The onsets of part of the event would match wrongly.
    if (progress.Cancelled()) return {};
    for (TOnset onset : onsets) {
      // From the file's own time to the event's; this must come before playsAt, which compares
      // with spans on the event's time.
      onset.TimeMs += source.StartMs;
      if (playsAt(source.Recording, onset.TimeMs)) all.push_back(onset);
    }
  }
  // The onsets were gathered file by file, so overlapping recordings or files listed out of order
  // leave them unsorted. Equal times keep the order of the sources.
  std::stable_sort(all.begin(), all.end(),
                   [](const TOnset& x, const TOnset& y) { return x.TimeMs < y.TimeMs; });
  return all;
}

TShutterRun::TShutterRun(TSession& session, QObject* parent) : QObject(parent), m_session(session) {
  connect(&m_task, &TBackgroundTask::progressed, this,
          [this](int percent, const QString&) { emit progressed(percent); });
}

TShutterRun::~TShutterRun() = default;

// Everything the task needs is gathered here and copied into it, so the worker does not read the
// session or this object's members.
void TShutterRun::Start() {
  if (!m_session.Player().isOpen()) throw TUserError(tr("Open a recording first").toStdString());
  m_cameras = ShutterCamerasOf(m_session.Sync());
  if (m_cameras.empty())
    throw TUserError(tr("No photo with a capture time to match").toStdString());
  // The player measured the event as the decode reads it.
  const double lengthMs = m_session.Player().length();
  std::vector<TOnsetSource> sources;
  for (const TSession::TRecordingPlace& place : m_session.RecordingPlaces())
    sources.push_back({place.File, place.Recording, double(place.StartMs), double(place.LengthMs)});
  // Without recorded places, the player's file stands as a single recording at 0 over the full
  // length.
  if (sources.empty()) sources.push_back({m_session.Player().fileName(), 0, 0, lengthMs});
  // Shared by the worker, which fills it, and the completion callback, which reads it, so it lives
  // as long as either needs it.
  auto findings = std::make_shared<TShutterFindings>();
  m_summary.clear();
  m_results.clear();
  m_matches.clear();
  m_task.Start(
      [cameras = m_cameras, sources, lengthMs, findings](TProgress& progress) {
        // The waveform's decode found the onsets already, when it ran.
        std::vector<TOnset> onsets = EventOnsets(sources, WaveformCache::Folder(), progress);
        if (progress.Cancelled()) return;
        *findings = FindShutterOffsets(cameras, std::move(onsets), lengthMs);
      },
      [this, findings] { Finish(*findings); },
      [this](const QString& error) {
        m_summary = error;
        emit finished(m_summary);
        emit failed(error);
      });
}

// First pairs each camera with its match and the photo that names it, then applies them in the
// cameras' order. The results and matches are appended together to keep their indices equal.
void TShutterRun::Finish(const TShutterFindings& findings) {
  std::vector<qint64> onsets;
  onsets.reserve(findings.Onsets.size());
  for (const TOnset& onset : findings.Onsets) onsets.push_back(qint64(std::llround(onset.TimeMs)));
  emit onsetsFound(onsets);

  // A photo taken before the recording began, or after it ended, has no
  // position in it to tie to.
  const double length = m_session.Player().length();
  // Must be set before Apply, because Offered reads it; Pick uses it later, so a candidate is
  // judged by the length it was offered with.
  m_lengthMs = length;
  std::vector<TFound> found;
  for (std::size_t i = 0; i < m_cameras.size() && i < findings.Matches.size(); ++i) {
    // Without a placement of its own, the camera gets one holding just the match's offset.
    TShutterPlacement placement;
    placement.OffsetMs = findings.Matches[i].OffsetMs;
    if (i < findings.Placements.size()) placement = findings.Placements[i];
    found.push_back({&m_cameras[i], findings.Matches[i],
                     PhotoInRecording(m_cameras[i], findings.Matches[i], length), placement});
  }
  QStringList lines;
  // Compared after the loop, so that offsetsApplied is sent once for the run, however many cameras
  // changed, and not at all when none did.
  const std::size_t changes = m_changes;
  for (const TFound& f : found) {
    m_results.push_back(Apply(f));
    m_matches.push_back(f.Match);
    lines << m_results.back().Detail;
  }
  m_summary = lines.join(u'\n');
  if (m_changes != changes) {
    emit offsetsApplied();
    m_session.SetFollowing(true);
  }
  emit finished(m_summary);
}

// Goes through the reasons not to apply, one after another: no match, not clear, no photo inside
// the recording, camera no longer listed, the user declining. Only a match that passes them all
// reaches ApplyMatch.
TShutterRun::TCameraResult TShutterRun::Apply(const TFound& f) {
  const QString name = QString::fromStdString(f.Camera->Name);
  const QString line = Describe(f);
  // The tails begin with a semicolon because they continue the sentence that Describe left open.
  const auto result = [&](const QString& outcome, const QString& tail) {
    return TCameraResult{name, outcome, line + tail, {}};
  };
  const QString unchanged = tr("nothing was changed");
  if (f.Match.Verdict == TMatchVerdict::Nothing) return {name, unchanged, line, {}};
  if (f.Match.Verdict != TMatchVerdict::Clear) {
    // Offered returns nothing for fewer than two candidates, so the outcome invites a pick only
    // when there is something to pick from.
    TCameraResult unclear{name, tr("not clear enough to apply"), line, Offered(f)};
    if (!unclear.Candidates.empty()) unclear.Outcome = tr("pick one of the offsets found");
    return unclear;
  }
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
    // Empty when the naming photo is no longer in its row; the question then leaves out the
    // sentence about the distance.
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
  if (!ApplyMatch(f)) return result(unchanged, tr("; its photos are gone, nothing was changed."));
  const int heard = int(f.Placement.AtShutter.size());
  QString placed = heard == 1 ? tr("; synchronised, 1 photo at its own shutter")
                              : tr("; synchronised, %1 photos at their own shutters").arg(heard);
  if (f.Placement.RateFitted)
    placed += tr(", its clock drifting %1 ppm").arg(f.Placement.RatePpm(), 0, 'f', 1);
  return result(tr("synchronised"), placed + u'.');
}

// The test for the photo comes first because the call dereferences it. The count goes up only on
// success, which is how Finish knows that something changed.
bool TShutterRun::ApplyMatch(const TFound& f) {
  // One step for undo, as any other change of the mapping.
  if (!f.Photo || !m_session.ApplyShutterPlacement(*f.Camera, f.Match, f.Placement, *f.Photo))
    return false;
  ++m_changes;
  return true;
}

// Lists every candidate in the match's order, even one that places no photo within the recording,
// because Pick uses the position in this list as an index into match.Candidates.
std::vector<TShutterRun::TCandidate> TShutterRun::Offered(const TFound& f) const {
  std::vector<TCandidate> offered;
  const TShutterCamera& camera = *f.Camera;
  const std::vector<TShutterCandidate>& candidates = f.Match.Candidates;
  // A single one is the match itself, not a choice.
  if (candidates.size() < 2) return offered;
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    const TShutterCandidate& c = candidates[k];
    TCandidate choice;
    // Measured from the first candidate, which itself shows zero: offsets of 5000 and 12200 give
    // shifts of 0 and 7200 ms.
    const qint64 shift = std::llround(c.OffsetMs - candidates.front().OffsetMs);
    choice.Shift = QString::fromStdString(FormatOffset(shift));
    choice.Matched = c.Matched;
    // Built just as Pick builds it, so the photo named in the offer is the one a pick would use.
    const TShutterMatch picked = PickedCandidate(f.Match, k);
    const std::optional<std::size_t> photo = PhotoInRecording(camera, picked, m_lengthMs);
    const QString within =
        tr("%1 of %2 photos in the recording").arg(c.Inside).arg(int(camera.Rows.size()));
    if (photo) {
      // A photo's place is its camera time plus the offset: a time of 10000 with an offset of
      // -7000 lands at 3000.
      const qint64 at = std::llround(double(camera.Times.TimesMs[*photo]) + c.OffsetMs);
      choice.Places = tr("%1 at %2; %3")
                          .arg(QFileInfo(QString::fromStdString(camera.Files[*photo])).fileName(),
                               m_regional.FormatRecTime(at), within);
    } else {
      choice.Places = tr("no photo within the recording");
    }
    offered.push_back(choice);
  }
  return offered;
}

// Refuses during a run, since Start has cleared the results, and for results that offered nothing.
// The candidates stay in the result after a pick, so another can be chosen later.
bool TShutterRun::Pick(std::size_t result, std::size_t candidate) {
  // The cameras are checked as well because Start replaces them before it can throw for having
  // none, while the old results still stand.
  if (Running() || result >= m_results.size() || result >= m_cameras.size()) return false;
  const TShutterMatch& match = m_matches[result];
  if (candidate >= match.Candidates.size() || m_results[result].Candidates.empty()) return false;
  TFound f{&m_cameras[result], PickedCandidate(match, candidate), std::nullopt, {}};
  f.Photo = PhotoInRecording(*f.Camera, f.Match, m_lengthMs);
  // The offset picked alone: its photos keep the camera's placement.
  f.Placement.OffsetMs = f.Match.OffsetMs;
  // Also fails when the candidate leaves no photo within the recording; nothing shown has been
  // altered by then.
  if (!ApplyMatch(f)) return false;
  TCameraResult& shown = m_results[result];
  shown.Outcome = tr("synchronised with the offset picked");
  shown.Detail = Describe(f) + tr("; synchronised with the offset picked.");
  // The summary is joined again from all the details, so it agrees with the changed result.
  QStringList lines;
  for (const TCameraResult& r : m_results) lines << r.Detail;
  m_summary = lines.join(u'\n');
  emit offsetsApplied();
  m_session.SetFollowing(true);
  emit resultsChanged();
  return true;
}

// The difference between where the match puts the naming photo and where it is now: 15345 against
// 3000 gives 12345 ms.
QString TShutterRun::Move(const TFound& f) const {
  const std::size_t k = f.Photo.value_or(0);
  if (k >= f.Camera->Rows.size()) return {};
  const std::size_t row = f.Camera->Rows[k];
  const std::vector<tpic>& photos = m_session.Sync().Photos;
  // Rows were taken when the run started. The file name is compared because the list may have
  // changed since, and the row could now hold a different photo.
  if (row >= photos.size() || photos[row].FileName != f.Camera->Files[k]) return {};
  const qint64 at = std::llround(double(f.Camera->Times.TimesMs[k]) + f.Match.OffsetMs);
  return QString::fromStdString(FormatOffset(at - m_session.Sync().PhotoPosition(row)));
}

// Words the finding by verdict. A match of Nothing returns before any photo is looked up; the
// clear and suggested ones share the sentence built after the switch.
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
  // Falls back to the camera's first photo when none lies within the recording, so the position
  // shown can then be outside it.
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
  if (match.Verdict == TMatchVerdict::Suggestion) {
    // The same limit of two as in Offered, so the text asks for a pick only when a list is offered
    // with it.
    if (match.Candidates.size() < 2)
      return tr("%1: perhaps %2; not clear enough to apply.").arg(name, where);
    // Evenly spaced photos fit one interval off about as well.
    return tr("%1: perhaps %2; %3 offsets fit about as well%4, nothing was applied: pick one.")
        .arg(name, where)
        .arg(int(match.Candidates.size()))
        .arg(match.MoreCandidates ? tr(" (and more)") : QString());
  }
  // DecidedBy is a set of bits, and zero means that no tie had to be broken. With several bits
  // set, the reasons are joined by "and".
  if (match.DecidedBy == 0) return tr("%1: %2").arg(name, where);
  QStringList by;
  if (match.DecidedBy & TieByClock) by << tr("the recording's clock");
  if (match.DecidedBy & TieByEnds) by << tr("the recording's ends");
  if (match.DecidedBy & TieByStrength) by << tr("the clicks' strength");
  return tr("%1: %2; told apart from offsets that fit about as well by %3")
      .arg(name, where, by.join(tr(" and ")));
}
