#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <vector>

#include "BackgroundTask.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class TThumbnailSource;

// One photo on the timeline: where it falls in the recording and what the
// hover says about it.
struct TTimelineMark {
  qint64 PositionMs = 0;
  QString Name;
  QString Time;
  QString Path;     // the photo file, for its thumbnail
  int Camera = -1;  // index of its camera, which picks the colour; -1: none
  QString CameraName;
  QString RawName = {};  // the camera raw file of the same shot; empty for none
  // Placed at its own shutter sound: linked to that onset from where its
  // camera alone would put it.
  bool AtShutter = false;
  qint64 CameraPositionMs = 0;
  // Name, Time, Path and RawName are made when first wanted, by the
  // timeline's text maker: of 20,000 marks, few are ever hovered.
  bool TextsToCome = false;
};

// One recording of an event of several: where it plays on the event's time
// and its name.
struct TTimelineSpan {
  qint64 StartMs = 0;
  qint64 LengthMs = 0;
  QString Name;
  std::size_t Recording = 0;  // its index in the event's list
};

// One file of the recordings shown: where it starts on the event's time and
// how long it plays (0: as long as its waveform says).
struct TTimelineSource {
  QString Path;
  qint64 StartMs = 0;
  qint64 LengthMs = 0;
};

// The whole recording across the window: its waveform (computed on a worker
// thread and drawn as it arrives), the playhead and a mark per photo. A
// click asks for a seek, a click on a mark for that photo; Ctrl + wheel
// zooms around the pointer, the wheel scrolls; a time ruler along the top
// follows the zoom. The view follows the playhead while `setFollowPlayhead`
// is on. Dragging a mark with Shift or Alt held, or any mark of the
// selected camera, moves that camera's photos: the
// drag's signals carry the time dragged, and the owner moves the marks.
// Of an event of several recordings, Shift or Alt and a drag off the marks
// moves a recording; its context menu, or F2 for the one at the playhead,
// opens a field for its start: the owner hears where it is to start.
class TTimeline : public QWidget {
  Q_OBJECT

 public:
  explicit TTimeline(QWidget* parent = nullptr);
  ~TTimeline() override;

  // Where the hover's thumbnails come from, shared with the photo list; the
  // timeline makes its own when given none.
  void setThumbnails(TThumbnailSource* thumbnails);

  // Shows `path` of `lengthMs` whole and starts its waveform; the cache
  // lives in `cacheDir` (none when empty). An empty path draws no waveform.
  void setRecording(const QString& path, qint64 lengthMs, const QString& cacheDir);
  // The same for an event of several files, each file's waveform drawn at
  // its place, one after another; the time no file covers is silence.
  void setRecordings(std::vector<TTimelineSource> sources, qint64 lengthMs,
                     const QString& cacheDir);
  void clear();
  void setMarks(std::vector<TTimelineMark> marks);
  // The marks handed over, to be changed and set again: none meanwhile.
  std::vector<TTimelineMark> takeMarks();
  // The marks are to be made by `make` (which sets them) at the next turn
  // of the event loop, or as soon as they are drawn, hit or read, whichever
  // comes first: a change of thousands of marks and the repaint it brings
  // are two turns, and nothing sees the old marks meanwhile.
  void setMarksLater(std::function<void()> make);
  // Makes the texts of mark `i` that has TextsToCome (the marks are of the
  // photos, in order).
  void setMarkTexts(std::function<void(std::size_t i, TTimelineMark& mark)> make);
  bool marksPending() const { return bool(m_pendingMarks); }
  // The photos re-sorted (order[new index] = old index): each mark, the one
  // hovered and the one pressed go with their photo. Another count, or an
  // order that is not one of the marks, leaves them as they are.
  void reorderMarks(const std::vector<std::size_t>& order);
  // Sounds heard as shutters (ms into the recording), drawn as short ticks
  // along the bottom; none clears them.
  void setOnsets(std::vector<qint64> onsetsMs);
  // The recordings of an event of several, each named at its start; the
  // gaps between them are greyed and overlaps tinted. Empty for one.
  void setSpans(std::vector<TTimelineSpan> spans);
  const std::vector<TTimelineSpan>& spans() const { return m_spans; }
  // The span that plays at `ms` (the later one where two overlap); -1 for
  // none or an event of one recording.
  int spanAt(qint64 ms) const;
  // Opens the field for span `span`'s start, over its start, focused.
  void editSpanStart(int span);
  // That field, hidden while nothing is typed; and the menu of a span,
  // shown by its context menu.
  QLineEdit* spanStartEdit() const { return m_startEdit; }
  QMenu* spanMenu() const { return m_spanMenu; }
  const std::vector<qint64>& onsets() const { return m_onsets; }
  void setFollowPlayhead(bool on) { m_follow = on; }
  // The camera whose marks are dragged without Shift or Alt; -1 for none.
  void setSelectedCamera(int camera) { m_selectedCamera = camera; }
  int selectedCamera() const { return m_selectedCamera; }
  // The time ruler's step at a zoom: labels fit between its ticks (0.1 s
  // up to hours); and a tick's label, "m:ss" or "h:mm:ss", tenths with
  // steps under a second.
  static qint64 rulerStep(double msPerPixel);
  static QString rulerLabel(qint64 ms, qint64 step);
  // The colour of a camera's marks: a fixed palette in camera order, so
  // that a camera keeps its colour; grey for photos of no camera.
  static QColor cameraColour(int camera);
  // A mark's tip: a triangle over its line, 9 by 7 pixels.
  static constexpr int TipWidth = 10;
  static constexpr int TipHeight = 8;

  qint64 lengthMs() const { return m_length; }
  qint64 playhead() const { return m_playhead; }
  const std::vector<TTimelineMark>& marks() const;
  // The view: the recording from viewStartMs(), msPerPixel() per column.
  double viewStartMs() const { return m_viewStart; }
  double msPerPixel() const { return m_msPerPixel; }
  // Zooms by `factor` (over 1 zooms in) keeping the time under column `x` in place.
  void zoomAround(int x, double factor);
  // Moves the view by `ms`, within the recording.
  void scrollBy(double ms);

  // The recording's time at column `x`, within the recording.
  qint64 positionAt(int x) const;
  // The column of `ms` (may lie outside the widget).
  int columnOf(qint64 ms) const;
  // The mark drawn at `point`, -1 when none.
  int markAt(QPoint point) const;
  // The loudest peak (0..255) of the waveform in column `x`; -1 where the
  // waveform has not arrived.
  int columnPeak(int x) const;
  bool waveformComplete() const { return m_complete; }
  // The picture shown while the pointer is over a mark: its thumbnail,
  // name and time; hidden otherwise.
  QWidget* markPreview() const { return m_preview; }

  QSize sizeHint() const override;

 public slots:
  void setPlayhead(qint64 ms);

 signals:
  void seekRequested(qint64 ms);
  void markClicked(int index);
  void waveformFinished();
  // A drag of `camera`'s marks: begun, moved `deltaMs` from where it began
  // (as the pointer moves), and let go at `deltaMs`.
  void cameraDragStarted(int camera);
  void cameraDragged(int camera, qint64 deltaMs);
  void cameraDragFinished(int camera, qint64 deltaMs);
  // The user placed recording `recording` to start at `startMs`, typed or
  // dragged.
  void recordingMoveRequested(std::size_t recording, qint64 startMs);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Peaks of the file whose first bucket is `offset` on the event's time.
  void onStarted(quint64 generation, qint64 offset, qint64 buckets);
  void onPeaks(quint64 generation, qint64 offset, qint64 first, const QByteArray& peaks);
  // Makes room for buckets up to `end`.
  void growPeaks(qint64 end);
  void onFinished(quint64 generation);
  void onThumbnail(const QString& path, QSize box, const QImage& thumbnail);
  TThumbnailSource& thumbnails();
  void showPreview(int mark);
  qint64 dragDelta(int x) const;
  void clampView();
  double fullMsPerPixel() const;
  void paintWaveform(QPainter& painter, int fromX, int toX);
  // Runs the marks' maker, if one waits.
  void makePendingMarks() const;
  // The texts of mark `i`, made if they are still to come.
  void makeMarkTexts(std::size_t i) const;
  void paintMarks(QPainter& painter);
  void drawMarksLayer();
  void paintOnsets(QPainter& painter);
  void paintSpans(QPainter& painter);
  void buildSpanControls();
  // A press with Shift or Alt off the marks: the span it may drag.
  bool pressSpan(QPoint at, Qt::KeyboardModifiers modifiers);
  // The pressed span's drag; false when no span is pressed.
  bool moveSpan(int x);
  bool releaseSpan(int x);
  void commitSpanStart();
  int OnsetTickLength() const { return std::max(4, height() / 6); }
  void paintRuler(QPainter& painter);

  TBackgroundTask m_waveform;
  // Of the recording shown: peaks of an older one arriving late are dropped.
  quint64 m_generation = 0;

  qint64 m_length = 0;
  qint64 m_playhead = 0;
  QByteArray m_peaks;  // one per Waveform::BucketMs of the event's time
  // 1 where the peak is known: arrived, or in a gap between recordings.
  QByteArray m_known;
  bool m_complete = false;
  // Mutable: a mark's texts are made when it is first read.
  mutable std::vector<TTimelineMark> m_marks;
  std::function<void()> m_pendingMarks;
  std::function<void(std::size_t, TTimelineMark&)> m_makeMarkTexts;
  QTimer* m_marksTimer = nullptr;
  bool m_painting = false;
  std::vector<qint64> m_onsets;  // in time order
  std::vector<TTimelineSpan> m_spans;
  // The marks drawn once for the view they were drawn in: the playhead's
  // moves and the waveform's arrival draw only a few columns again, and
  // thousands of marks would take tens of milliseconds each time.
  QImage m_marksLayer;
  bool m_marksLayerStale = true;
  double m_layerViewStart = 0;
  double m_layerMsPerPixel = 0;

  double m_viewStart = 0;
  double m_msPerPixel = 1;
  bool m_zoomed = false;  // false: the whole recording fits the width
  bool m_follow = false;

  TThumbnailSource* m_thumbnails = nullptr;
  QWidget* m_preview = nullptr;
  QLabel* m_previewPicture = nullptr;
  QLabel* m_previewText = nullptr;
  int m_hovered = -1;

  int m_selectedCamera = -1;
  // The mark pressed that may become a drag of its camera: -1 for none.
  int m_pressedMark = -1;
  int m_pressedCamera = -1;
  int m_pressX = 0;
  bool m_dragging = false;

  // The span pressed that may become a drag of its recording: -1 for none.
  int m_pressedSpan = -1;
  bool m_spanDragging = false;
  qint64 m_spanDelta = 0;
  QLineEdit* m_startEdit = nullptr;
  int m_editedSpan = -1;
  QMenu* m_spanMenu = nullptr;
  QAction* m_moveAction = nullptr;
};
