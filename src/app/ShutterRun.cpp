#include "ShutterRun.h"

#include <QCheckBox>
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
  const TCameraSet& set = sync.Cameras;
  std::vector<TShutterCamera> cameras(set.Cameras.size());
  // Sub-seconds count only when every photo of the camera has them: a mix
  // would place the ones without up to a second early.
  std::vector<bool> allSub(set.Cameras.size(), true);
  for (std::size_t i = 0; i < sync.Photos.size(); ++i) {
    const tpic& photo = sync.Photos[i];
    const int camera = sync.CameraOf(i);
    if (photo.ShotTime == 0 || camera < 0) continue;
    TShutterCamera& c = cameras[std::size_t(camera)];
    c.Rows.push_back(i);
    c.Files.push_back(photo.FileName);
    c.Times.TimesMs.push_back(DateTimeToMs(photo.ShotTime));
    allSub[std::size_t(camera)] = allSub[std::size_t(camera)] && photo.SubSeconds;
  }
  std::vector<TShutterCamera> found;
  for (std::size_t k = 0; k < cameras.size(); ++k) {
    TShutterCamera& c = cameras[k];
    if (c.Rows.empty()) continue;
    const TCamera& camera = set.Cameras[k];
    c.Key = camera.Key;
    c.Name = QString::fromStdString(camera.Name);
    c.Times.SubSeconds = allSub[k];
    // A camera that maps through the recording's own clock is sought near
    // where that clock puts it.
    TCameraSet::TMapping mapping;
    if (camera.Source == TOffsetSource::None && set.Leader() < 0 && set.RecordingClockKnown &&
        set.MappingOf(k, mapping))
      c.Guess = TOffsetGuess{double(mapping.OffsetMs - *set.RecordingStartMs), GuessHalfWidthMs};
    found.push_back(std::move(c));
  }
  return found;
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
  TSyncState& sync = m_form.Sync;
  for (std::size_t i = 0; i < sync.Photos.size(); ++i)
    if (sync.CameraOf(i) < 0) {
      sync.GroupCameras();
      break;
    }
  m_cameras = CamerasOf(sync);
  if (m_cameras.empty()) throw TAppError(tr("No photo with a capture time to match"));

  m_cancel = std::make_shared<std::atomic<bool>>(false);
  std::vector<std::pair<TCameraTimes, std::optional<TOffsetGuess>>> times;
  for (const TShutterCamera& camera : m_cameras) times.emplace_back(camera.Times, camera.Guess);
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
      for (const auto& [camera, guess] : times) {
        TShutterMatch match = MatchShutter(camera, result->Onsets, guess);
        // A clock further off than the guess allows: the whole recording.
        if (guess && match.Verdict != TMatchVerdict::Clear) {
          const TShutterMatch anywhere = MatchShutter(camera, result->Onsets);
          if (anywhere.Verdict == TMatchVerdict::Clear) match = anywhere;
        }
        result->Matches.push_back(match);
      }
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

  std::vector<TFound> found;
  for (std::size_t i = 0; i < m_cameras.size() && i < result->Matches.size(); ++i)
    found.push_back(
        {&m_cameras[i], result->Matches[i], PhotoInRecording(m_cameras[i], result->Matches[i])});
  QStringList lines;
  const std::size_t changes = m_changes;
  for (const TFound& f : found) lines << Apply(f);
  m_summary = lines.join(QStringLiteral("  "));
  if (m_changes != changes) {
    m_form.CamerasChanged();
    m_form.CheckBox1->setChecked(true);
  }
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

QString TShutterRun::Apply(const TFound& f) {
  const QString line = Describe(f);
  if (f.Match.Verdict != TMatchVerdict::Clear) return line;
  if (!f.Photo) return line + tr("; no photo falls within the recording, nothing was changed.");
  TSyncState& sync = m_form.Sync;
  // The list may have changed while the run went on.
  const int index = sync.Cameras.Find(f.Camera->Key);
  if (index < 0) return line + tr("; its photos are gone, nothing was changed.");
  const TCamera& camera = sync.Cameras.Cameras[std::size_t(index)];
  // An offset the program worked out (the recording's clock, "same as", an
  // earlier run) gives way; one the user made is the user's to give up.
  const bool userMade =
      camera.Source == TOffsetSource::Synchronised || camera.Source == TOffsetSource::Typed;
  if (userMade &&
      !m_form.Dialogs().AskYesNo(QCoreApplication::applicationName(),
                                 tr("Replace the synchronisation you made for %1 with the one "
                                    "the shutter sounds give?")
                                     .arg(f.Camera->Name)))
    return line + tr("; your synchronisation was kept.");
  const std::int64_t offset = std::llround(f.Match.OffsetMs);
  // Without a recording clock yet, the first camera found gives it, as the
  // first synchronisation does.
  if (!sync.Cameras.RecordingStartMs) sync.Cameras.RecordingStartMs = -offset;
  sync.Cameras.SetOffset(std::size_t(index), offset + *sync.Cameras.RecordingStartMs,
                         TOffsetSource::Detected);
  // The pair shows the last tie made: this camera's photo and its moment.
  const std::int64_t photoMs = f.Camera->Times.TimesMs[*f.Photo];
  sync.TimeOrigin = MsToDateTime(photoMs);
  sync.TimeShift = std::int32_t(photoMs + offset);
  ++m_changes;
  return line + tr("; synchronised.");
}

QString TShutterRun::Describe(const TFound& f) const {
  const TShutterCamera& camera = *f.Camera;
  const TShutterMatch& match = f.Match;
  const int photos = int(camera.Rows.size());
  switch (match.Verdict) {
    case TMatchVerdict::Nothing:
      return tr("%1: no shutter sounds match the photos' times; nothing was changed.")
          .arg(camera.Name);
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
                            .arg(m_form.Regional().FormatRecTime(at))
                            .arg(match.RunnerUp)
                            .arg(std::lround(match.SpreadMs));
  if (match.Verdict == TMatchVerdict::Suggestion)
    return tr("%1: perhaps %2; not clear enough to apply.").arg(camera.Name, where);
  return tr("%1: %2").arg(camera.Name, where);
}
