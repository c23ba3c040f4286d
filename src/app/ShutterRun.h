#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "ShutterMatch.h"
#include "SyncState.h"

class QThread;
class TForm1;

// The photos of one camera as the window holds them: their rows in the
// photo list and their times on the camera's clock.
struct TShutterCamera {
  QString Name;
  std::vector<std::size_t> Rows;
  TCameraTimes Times;  // in the order of Rows
};

// "Synchronise by shutter sounds": finds the recording's onsets and each
// camera's offset on a thread of its own, shows the onsets on the timeline
// and the result per camera as a line of text, and applies a clear result,
// asking first before it replaces a synchronisation the user made.
class TShutterRun : public QObject {
  Q_OBJECT

 public:
  explicit TShutterRun(TForm1& form, QObject* parent = nullptr);
  ~TShutterRun() override;

  // Starts on the open recording and the listed photos; a run already
  // going is abandoned. Throws TAppError when there is nothing to match.
  void Start();
  bool Running() const { return m_thread != nullptr; }
  // What the last run found, one line per camera.
  const QString& Summary() const { return m_summary; }

  // The photos grouped by camera. The list holds times to the second, and
  // no camera of their own yet: one camera of every photo with a time.
  static std::vector<TShutterCamera> CamerasOf(const TSyncState& sync);

 signals:
  void progressed(int percent);
  void finished(const QString& summary);

 private:
  struct TResult;
  void Finish(quint64 generation, const std::shared_ptr<TResult>& result);
  // The one place an offset becomes the window's synchronisation.
  QString Apply(const TShutterCamera& camera, const TShutterMatch& match);
  QString Describe(const TShutterCamera& camera, const TShutterMatch& match) const;
  // The first of the camera's photos (an index into Rows) whose moment lies
  // within the recording.
  std::optional<std::size_t> PhotoInRecording(const TShutterCamera& camera,
                                              const TShutterMatch& match) const;
  void Stop();

  TForm1& m_form;
  QThread* m_thread = nullptr;
  std::shared_ptr<std::atomic<bool>> m_cancel;
  quint64 m_generation = 0;
  std::vector<TShutterCamera> m_cameras;
  QString m_summary;
  // The pair this run last set: replacing it needs no question.
  bool m_applied = false;
  TSyncState::TPair m_appliedPair{0, 0};
};
