#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ShutterSync.h"

class QThread;
class TForm1;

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

 signals:
  void progressed(int percent);
  void finished(const QString& summary);

 private:
  struct TResult;
  void Finish(quint64 generation, const std::shared_ptr<TResult>& result);
  // What the run found for one camera, with the photo that names it.
  struct TFound {
    const TShutterCamera* Camera;
    TShutterMatch Match;
    std::optional<std::size_t> Photo;  // index into Camera->Rows
  };
  // The one place an offset found becomes a camera's offset; the
  // camera's line of the summary.
  QString Apply(const TFound& found);
  QString Describe(const TFound& found) const;
  void Stop();

  TForm1& m_form;
  QThread* m_thread = nullptr;
  std::shared_ptr<std::atomic<bool>> m_cancel;
  quint64 m_generation = 0;
  std::vector<TShutterCamera> m_cameras;
  QString m_summary;
  // Offsets set by the runs so far.
  std::size_t m_changes = 0;
};
