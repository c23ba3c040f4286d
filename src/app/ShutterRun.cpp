/*
 * Matches the shutter sounds of the open recording to the photos' capture times on a worker
 * thread, and turns clear matches into camera offsets. Start copies what the search needs, so the
 * worker never touches the form; progress and the result come back as queued calls on this
 * object's thread. There Finish hands the onsets to the timeline, passes each camera's match
 * through Apply, and joins the sentences into one summary. Starting again ends the previous run
 * first.
 */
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

// Filled by the worker and read in Finish, held alive by the queued call between them. An empty
// Error means that Findings counts.
struct TShutterRun::TResult {
  TShutterFindings Findings;
  QString Error;
};

TShutterRun::TShutterRun(TForm1& form, QObject* parent) : QObject(parent), m_form(form) {}

// The worker's lambda holds this object's pointer, so the thread must have ended before the
// members go.
TShutterRun::~TShutterRun() {
  Stop();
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
  // One photo without a camera is enough to group them all again.
  for (std::size_t i = 0; i < sync.Photos.size(); ++i)
    if (sync.CameraOf(i) < 0) {
      sync.GroupCameras();
      break;
    }
  m_cameras = ShutterCamerasOf(sync);
  if (m_cameras.empty()) throw TAppError(tr("No photo with a capture time to match"));

  // A fresh flag for each run: the previous one may already be set and would cancel this run at
  // once.
  m_cancel = std::make_shared<std::atomic<bool>>(false);
  const std::string path = m_form.Player().fileName().toStdString();
  // Stop cannot take back a result already queued. If run 1 has posted its Finish and run 2
  // starts, the number is 2 when that call arrives with 1, and it is dropped.
  const quint64 generation = ++m_generation;
  m_thread = QThread::create([this, cancel = m_cancel, cameras = m_cameras, path, generation] {
    auto result = std::make_shared<TResult>();
    TProgress progress(
        [this](int percent, const std::string&) {
          QMetaObject::invokeMethod(
              this, [this, percent] { emit progressed(percent); }, Qt::QueuedConnection);
        },
        cancel.get());
    // An exception that left the thread's function would end the program, so its text travels back
    // in the result.
    try {
      result->Findings = FindShutterOffsets(cameras, path, progress);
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
  // Posting the result was the worker's last step, so this wait is brief and frees the thread
  // object.
  Stop();
  if (!result->Error.isEmpty()) {
    m_summary = result->Error;
    emit finished(m_summary);
    m_form.ReportError(result->Error);
    return;
  }
  std::vector<qint64> onsets;
  const TShutterFindings& findings = result->Findings;
  onsets.reserve(findings.Onsets.size());
  // Rounded to whole milliseconds, halves away from zero: 1234.5 becomes 1235.
  for (const TOnset& onset : findings.Onsets) onsets.push_back(qint64(std::llround(onset.TimeMs)));
  m_form.Timeline1->setOnsets(std::move(onsets));

  std::vector<TFound> found;
  // A photo taken before the recording began, or after it ended, has no
  // position in it to tie to.
  const double length = m_form.Player().length();
  // Matches pair with cameras by position; the shorter list sets the end.
  for (std::size_t i = 0; i < m_cameras.size() && i < findings.Matches.size(); ++i)
    found.push_back({&m_cameras[i], findings.Matches[i],
                     PhotoInRecording(m_cameras[i], findings.Matches[i], length)});
  QStringList lines;
  // Compared after the loop, so that the form is told once however many cameras changed.
  const std::size_t changes = m_changes;
  for (const TFound& f : found) lines << Apply(f);
  m_summary = lines.join(QStringLiteral("  "));
  if (m_changes != changes) {
    m_form.CamerasChanged();
    m_form.CheckBox1->setChecked(true);
  }
  emit finished(m_summary);
}

// Changes the offset only for a clear verdict, a photo inside the recording, a camera still listed
// and, where the user set the offset, a yes. Each refusal returns the description with its reason
// added.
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
                                     .arg(QString::fromStdString(f.Camera->Name))))
    return line + tr("; your synchronisation was kept.");
  ApplyShutterOffset(sync, *f.Camera, f.Match, *f.Photo);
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
          .arg(QString::fromStdString(camera.Name));
    case TMatchVerdict::Suggestion:
    case TMatchVerdict::Clear:
      break;
  }
  // Without a photo inside the recording the first one serves as the example, so the position
  // shown may lie outside it. The camera must have at least one photo.
  const std::size_t k = f.Photo.value_or(0);
  // Capture time plus offset gives the position: 5000 ms with an offset of -1500.4 gives 3499.6,
  // shown as 3500.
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
    return tr("%1: perhaps %2; not clear enough to apply.")
        .arg(QString::fromStdString(camera.Name), where);
  return tr("%1: %2").arg(QString::fromStdString(camera.Name), where);
}
