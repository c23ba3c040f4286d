#pragma once

#include <QObject>
#include <QString>
#include <cstddef>
#include <optional>
#include <vector>

#include "BackgroundTask.h"
#include "RegionalSettings.h"
#include "ShutterSync.h"

class TProgress;
class TSession;

// One file of an event's recordings, for its shutter onsets: where it
// starts on the event's time, how long it plays and which recording (a
// take of several files is one) it is part of.
struct TOnsetSource {
  QString Path;
  std::size_t Recording = 0;
  double StartMs = 0;
  double LengthMs = 0;
};

// The onsets of all the files on the event's time, in time order, each
// file's from its waveform's cache in `cacheDir` or a decode. Where two
// recordings overlap the later one plays, so only its onsets count there.
// Empty when cancelled. Throws the decoder's failure.
std::vector<TOnset> EventOnsets(const std::vector<TOnsetSource>& sources, const QString& cacheDir,
                                TProgress& progress);

// "Synchronise by shutter sounds": finds the recording's onsets and each
// camera's offset in the background, tells the onsets and the result per
// camera, and applies a clear result to the session, asking first before it
// replaces a synchronisation the user made. Where offsets tie (evenly spaced
// photos), it applies none and offers them for the user to pick one.
class TShutterRun : public QObject {
  Q_OBJECT

 public:
  explicit TShutterRun(TSession& session, QObject* parent = nullptr);
  ~TShutterRun() override;

  // Starts on the open recordings and the listed photos; a run already
  // going is abandoned. Throws TUserError when there is nothing to match.
  void Start();
  bool Running() const { return m_task.Running(); }
  // What the last run found, one line per camera.
  const QString& Summary() const { return m_summary; }
  // The same, per camera: what was done in a few words, and the whole of
  // what was found.
  // An offset that fits about as well as the others, offered when none is
  // clear: how far it lies from the first offered, how many photos it
  // matches and where it places them.
  struct TCandidate {
    QString Shift;  // from the first offered: "+0:00:00.000", "+0:00:07.200", ...
    int Matched = 0;
    QString Places;  // "DSC_0101.JPG at 0:00:03.000; 498 of 500 photos in the recording"
  };
  struct TCameraResult {
    QString Camera;
    QString Outcome;  // "synchronised", "nothing was changed", ...
    QString Detail;
    std::vector<TCandidate> Candidates;  // to pick from; empty when none is offered
  };
  const std::vector<TCameraResult>& Results() const { return m_results; }
  // Makes offered candidate `candidate` of result `result` the camera's
  // offset, as one change the user can undo. False, changing nothing, when
  // there is no such candidate, its camera's photos are gone or none falls
  // within the recording.
  bool Pick(std::size_t result, std::size_t candidate);

 signals:
  void progressed(int percent);
  // The onsets found, ms on the event's time, for the timeline.
  void onsetsFound(const std::vector<qint64>& onsets);
  // At least one camera's offset was set: the photos have new places.
  void offsetsApplied();
  // The recording could not be read.
  void failed(const QString& error);
  void finished(const QString& summary);
  // A result changed after the run: a candidate was picked.
  void resultsChanged();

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
  // Makes the match the camera's offset as one change for undo.
  bool ApplyMatch(const TFound& found);
  std::vector<TCandidate> Offered(const TFound& found) const;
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
  std::vector<TShutterMatch> m_matches;  // in the order of m_results
  double m_lengthMs = 0;                 // of the recording matched
  // Offsets set by the runs so far.
  std::size_t m_changes = 0;
};
