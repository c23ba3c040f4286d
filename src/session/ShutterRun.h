#pragma once

#include <QObject>
#include <QString>
#include <cstddef>
#include <optional>
#include <vector>

#include "BackgroundTask.h"
#include "RegionalSettings.h"
#include "ShutterSync.h"

class TSession;

// "Synchronise by shutter sounds": finds the recording's onsets and each
// camera's offset in the background, tells the onsets and the result per
// camera, and applies a clear result to the session,
// asking first before it replaces a synchronisation the user made.
class TShutterRun : public QObject {
  Q_OBJECT

 public:
  explicit TShutterRun(TSession& session, QObject* parent = nullptr);
  ~TShutterRun() override;

  // Starts on the open recording and the listed photos; a run already
  // going is abandoned. Throws TUserError when there is nothing to match.
  void Start();
  bool Running() const { return m_task.Running(); }
  // What the last run found, one line per camera.
  const QString& Summary() const { return m_summary; }
  // The same, per camera: what was done in a few words, and the whole of
  // what was found.
  struct TCameraResult {
    QString Camera;
    QString Outcome;  // "synchronised", "nothing was changed", ...
    QString Detail;
  };
  const std::vector<TCameraResult>& Results() const { return m_results; }

 signals:
  void progressed(int percent);
  // The onsets found, ms into the recording, for the timeline.
  void onsetsFound(const std::vector<qint64>& onsets);
  // At least one camera's offset was set: the photos have new places.
  void offsetsApplied();
  // The recording could not be read.
  void failed(const QString& error);
  void finished(const QString& summary);

 private:
  void Finish(const TShutterFindings& findings);
  // What the run found for one camera, with the photo that names it.
  struct TFound {
    const TShutterCamera* Camera;
    TShutterMatch Match;
    std::optional<std::size_t> Photo;  // index into Camera->Rows
    TShutterPlacement Placement;
  };
  // The one place an offset found becomes a camera's offset; the camera's
  // result.
  TCameraResult Apply(const TFound& found);
  QString Describe(const TFound& found) const;
  // How far the offset found moves the camera's photos from where they
  // are now ("+0:00:12.345"); empty where the photo named is gone.
  QString Move(const TFound& found) const;

  TSession& m_session;
  TRegionalSettings m_regional;
  TBackgroundTask m_task;
  std::vector<TShutterCamera> m_cameras;
  QString m_summary;
  std::vector<TCameraResult> m_results;
  // Offsets set by the runs so far.
  std::size_t m_changes = 0;
};
