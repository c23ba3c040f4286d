#include "Timeline.h"

#include <QFrame>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "Progress.h"
#include "Thumbnails.h"
#include "Waveform.h"

namespace {
// The closest zoom: a column per millisecond.
constexpr double FinestMsPerPixel = 1.0;
// Ctrl + one wheel notch zooms by this much; a notch without Ctrl scrolls
// this share of the view.
constexpr double ZoomPerNotch = 1.25;
constexpr double ScrollPerNotch = 0.1;
// Following pages the view so the playhead comes back in this far.
constexpr double FollowMargin = 0.1;

const char* const KeysText =
    "Click: seek; click a mark: show that photo at its moment\n"
    "Wheel: scroll; Ctrl+wheel: zoom\n"
    "Left/Right: -/+5 s; Shift+Left/Right: -/+1 s\n"
    "Page Up/Page Down: previous/next photo; Home/End: start/end\n"
    "Space: play/pause\n"
    "Shift+drag or Alt+drag a mark (or drag a mark of the camera selected in the cameras "
    "panel): move that camera's offset; Ctrl+Z undoes it\n"
    "Of several recordings: Shift+drag or Alt+drag off the marks moves a recording; "
    "right click or F2 types its start";

// The ruler's labels stand at least this far apart.
constexpr int RulerSpacing = 80;
}  // namespace

TTimeline::TTimeline(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Timeline1"));
  setAccessibleName(QStringLiteral("Timeline"));
  setAccessibleDescription(
      QStringLiteral("The recording's waveform with a mark for each photo and the playhead"));
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);

  m_preview = new QFrame(this, Qt::ToolTip);
  m_preview->setObjectName(QStringLiteral("MarkPreview"));
  static_cast<QFrame*>(m_preview)->setFrameShape(QFrame::Box);
  auto* previewLayout = new QVBoxLayout(m_preview);
  previewLayout->setContentsMargins(4, 4, 4, 4);
  m_previewPicture = new QLabel(m_preview);
  m_previewPicture->setObjectName(QStringLiteral("MarkPreviewPicture"));
  m_previewPicture->setAlignment(Qt::AlignCenter);
  m_previewText = new QLabel(m_preview);
  m_previewText->setObjectName(QStringLiteral("MarkPreviewText"));
  previewLayout->addWidget(m_previewPicture);
  previewLayout->addWidget(m_previewText);
  buildSpanControls();
}

// The waveform's job gives up at its next chunk; the task waits that long
// at most.
TTimeline::~TTimeline() = default;

void TTimeline::setThumbnails(TThumbnailSource* thumbnails) {
  if (m_thumbnails) disconnect(m_thumbnails, nullptr, this, nullptr);
  m_thumbnails = thumbnails;
  connect(m_thumbnails, &TThumbnailSource::ready, this, &TTimeline::onThumbnail);
}

TThumbnailSource& TTimeline::thumbnails() {
  if (!m_thumbnails) setThumbnails(new TThumbnailSource(this));
  return *m_thumbnails;
}

QSize TTimeline::sizeHint() const {
  return {400, 64};
}

void TTimeline::setRecording(const QString& path, qint64 lengthMs, const QString& cacheDir) {
  std::vector<TTimelineSource> sources;
  if (!path.isEmpty()) sources.push_back({path, 0, 0});
  setRecordings(std::move(sources), lengthMs, cacheDir);
}

void TTimeline::setRecordings(std::vector<TTimelineSource> sources, qint64 lengthMs,
                              const QString& cacheDir) {
  clear();
  m_length = std::max<qint64>(lengthMs, 0);
  m_msPerPixel = fullMsPerPixel();
  if (sources.empty()) return update();
  // Of an event of several, the time no file covers is known silence from
  // the start: only the files' own buckets wait for their peaks.
  if (sources.size() > 1) {
    growPeaks((m_length + Waveform::BucketMs - 1) / Waveform::BucketMs);
    m_known.fill('\1');
    for (const TTimelineSource& source : sources) {
      const qint64 from =
          std::clamp<qint64>(source.StartMs / Waveform::BucketMs, 0, m_known.size());
      const qint64 to = std::clamp<qint64>(
          (source.StartMs + source.LengthMs + Waveform::BucketMs - 1) / Waveform::BucketMs, from,
          m_known.size());
      std::fill(m_known.begin() + from, m_known.begin() + to, '\0');
    }
  }
  const quint64 generation = m_generation;
  struct TPlaced {
    QString Path;
    qint64 Offset;
  };
  std::vector<TPlaced> placed;
  for (const TTimelineSource& source : sources)
    placed.push_back({source.Path, std::max<qint64>(0, (source.StartMs + Waveform::BucketMs / 2) /
                                                           Waveform::BucketMs)});
  // Peaks are queued to this thread as they are made, and dropped there
  // once another recording is shown.
  const auto sinkFor = [this, generation](qint64 offset) {
    return Waveform::TSink{
        [this, generation, offset](qint64 buckets) {
          QMetaObject::invokeMethod(
              this, [this, generation, offset, buckets] { onStarted(generation, offset, buckets); },
              Qt::QueuedConnection);
        },
        [this, generation, offset](qint64 first, const QByteArray& peaks) {
          QMetaObject::invokeMethod(
              this,
              [this, generation, offset, first, peaks] {
                onPeaks(generation, offset, first, peaks);
              },
              Qt::QueuedConnection);
        }};
  };
  std::vector<Waveform::TSink> sinks;
  for (const TPlaced& p : placed) sinks.push_back(sinkFor(p.Offset));
  const bool several = placed.size() > 1;
  m_waveform.Start(
      [placed, cacheDir, sinks, several](TProgress& progress) {
        for (std::size_t i = 0; i < placed.size() && !progress.Cancelled(); ++i) {
          if (!several) {
            Waveform::Compute(placed[i].Path, cacheDir, progress, sinks[i]);
            continue;
          }
          // One file that cannot be read leaves its span blank; the player
          // names it, and the others are still drawn.
          try {
            Waveform::Compute(placed[i].Path, cacheDir, progress, sinks[i]);
          } catch (const std::exception&) {
          }
        }
      },
      // A failure ends the waveform only; the player reports its own.
      [this, generation] { onFinished(generation); });
  update();
}

void TTimeline::clear() {
  ++m_generation;
  m_waveform.Cancel();
  m_length = 0;
  m_playhead = 0;
  m_peaks.clear();
  m_known.clear();
  m_complete = false;
  m_marks.clear();
  m_pendingMarks = nullptr;
  m_marksLayerStale = true;
  m_onsets.clear();
  setSpans({});
  m_viewStart = 0;
  m_zoomed = false;
  m_msPerPixel = 1;
  update();
}

void TTimeline::growPeaks(qint64 end) {
  if (end <= m_peaks.size()) return;
  // Grown in place, without a block of zeros made to be copied.
  for (QByteArray* bytes : {&m_peaks, &m_known}) {
    const qsizetype was = bytes->size();
    bytes->resize(qsizetype(end));
    std::fill(bytes->begin() + was, bytes->end(), '\0');
  }
}

void TTimeline::onStarted(quint64 generation, qint64 offset, qint64 buckets) {
  if (generation != m_generation) return;  // an older recording's
  // Room only: ten hours are megabytes, which zeroed here would be a stall
  // of their own. Past their size the peaks are drawn as not yet known.
  const qint64 end = offset + buckets;
  if (end > m_peaks.capacity()) {
    m_peaks.reserve(qsizetype(end));
    m_known.reserve(qsizetype(end));
  }
}

void TTimeline::onPeaks(quint64 generation, qint64 offset, qint64 first, const QByteArray& peaks) {
  if (generation != m_generation) return;
  const qint64 at = offset + first;
  if (at == 0 && m_peaks.isEmpty() && peaks.size() >= m_peaks.capacity()) {
    // All of them at once (a cached waveform): shared, not copied.
    m_peaks = peaks;
    m_known = QByteArray(peaks.size(), '\1');
  } else {
    growPeaks(at + peaks.size());
    // Where two recordings overlap, the louder is drawn: both are heard
    // there by someone, and the overlap is tinted. Over raw bytes: peaks
    // arrive by the million.
    auto* to = reinterpret_cast<unsigned char*>(m_peaks.data()) + at;
    const auto* from = reinterpret_cast<const unsigned char*>(peaks.constData());
    for (qsizetype i = 0; i < peaks.size(); ++i) to[i] = std::max(to[i], from[i]);
    std::fill_n(m_known.data() + at, peaks.size(), '\1');
  }
  // Only the columns the peaks fall in.
  const int left = columnOf(at * Waveform::BucketMs);
  const int right = columnOf((at + peaks.size()) * Waveform::BucketMs);
  if (right >= 0 && left <= width()) update(QRect(left - 1, 0, right - left + 3, height()));
}

void TTimeline::onFinished(quint64 generation) {
  if (generation != m_generation) return;
  m_complete = true;
  update();
  emit waveformFinished();
}

void TTimeline::setPlayhead(qint64 ms) {
  const int before = columnOf(m_playhead);
  m_playhead = ms;
  if (m_follow && m_zoomed) {
    const double span = width() * m_msPerPixel;
    if (ms < m_viewStart || ms > m_viewStart + span * (1 - FollowMargin)) {
      m_viewStart = ms - span * FollowMargin;
      clampView();
      update();
      return;
    }
  }
  // Only the columns the playhead leaves and enters are drawn again.
  const int after = columnOf(ms);
  if (after != before) {
    update(QRect(before - 1, 0, 3, height()));
    update(QRect(after - 1, 0, 3, height()));
  }
}

void TTimeline::setOnsets(std::vector<qint64> onsetsMs) {
  m_onsets = std::move(onsetsMs);
  std::sort(m_onsets.begin(), m_onsets.end());
  update();
}

qint64 TTimeline::dragDelta(int x) const {
  return qint64(std::llround((x - m_pressX) * m_msPerPixel));
}

void TTimeline::mouseMoveEvent(QMouseEvent* event) {
  if (moveSpan(int(event->position().x()))) return;
  if (m_pressedMark >= 0) {
    const int x = int(event->position().x());
    const int camera = m_pressedCamera;
    if (!m_dragging && x != m_pressX) {
      m_dragging = true;
      showPreview(-1);
      emit cameraDragStarted(camera);
    }
    if (m_dragging) emit cameraDragged(camera, dragDelta(x));
    return;
  }
  const int mark = markAt(event->position().toPoint());
  if (mark != m_hovered) showPreview(mark);
  QWidget::mouseMoveEvent(event);
}

void TTimeline::leaveEvent(QEvent* event) {
  showPreview(-1);
  QWidget::leaveEvent(event);
}

void TTimeline::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && releaseSpan(int(event->position().x()))) return;
  if (event->button() != Qt::LeftButton || m_pressedMark < 0)
    return QWidget::mouseReleaseEvent(event);
  const int mark = m_pressedMark;
  const int camera = m_pressedCamera;
  m_pressedMark = -1;
  if (m_dragging) {
    m_dragging = false;
    emit cameraDragFinished(camera, dragDelta(int(event->position().x())));
  } else {
    // Pressed and let go in place: a click after all.
    emit markClicked(mark);
  }
}

void TTimeline::showPreview(int mark) {
  makePendingMarks();
  m_hovered = mark;
  if (mark < 0 || std::size_t(mark) >= m_marks.size()) {
    m_hovered = -1;
    m_preview->hide();
    return;
  }
  makeMarkTexts(std::size_t(mark));
  const TTimelineMark& m = m_marks[std::size_t(mark)];
  QString text = m.Name + u'\n' + m.Time;
  if (!m.CameraName.isEmpty()) text += u'\n' + m.CameraName;
  if (!m.RawName.isEmpty()) text += QStringLiteral("\nRAW: ") + m.RawName;
  m_previewText->setText(text);
  const std::optional<QImage> kept = thumbnails().Find(m.Path, TThumbnailSource::Box);
  // Made off this thread; the preview fills in when it arrives.
  if (!kept) thumbnails().Request(m.Path, TThumbnailSource::Box);
  const QImage picture = kept.value_or(QImage());
  m_previewPicture->setPixmap(picture.isNull() ? QPixmap() : QPixmap::fromImage(picture));
  m_previewPicture->setVisible(!picture.isNull());
  m_preview->adjustSize();
  const QPoint at = mapToGlobal(QPoint(columnOf(m.PositionMs) + 8, height() + 4));
  m_preview->move(at);
  m_preview->show();
}

void TTimeline::onThumbnail(const QString& path, QSize box, const QImage&) {
  if (box != TThumbnailSource::Box) return;  // the list's
  if (m_hovered >= 0 && std::size_t(m_hovered) < m_marks.size() &&
      m_marks[std::size_t(m_hovered)].Path == path)
    showPreview(m_hovered);
}

double TTimeline::fullMsPerPixel() const {
  return std::max(FinestMsPerPixel, double(m_length) / std::max(1, width()));
}

void TTimeline::clampView() {
  const double full = fullMsPerPixel();
  m_msPerPixel = std::clamp(m_msPerPixel, std::min(FinestMsPerPixel, full), full);
  m_zoomed = m_msPerPixel < full;
  const double span = width() * m_msPerPixel;
  m_viewStart = std::clamp(m_viewStart, 0.0, std::max(0.0, double(m_length) - span));
}

void TTimeline::zoomAround(int x, double factor) {
  if (m_length <= 0 || factor <= 0) return;
  const double anchor = m_viewStart + x * m_msPerPixel;
  m_msPerPixel /= factor;
  clampView();
  m_viewStart = anchor - x * m_msPerPixel;
  clampView();
  update();
}

void TTimeline::scrollBy(double ms) {
  m_viewStart += ms;
  clampView();
  update();
}

void TTimeline::resizeEvent(QResizeEvent* event) {
  // Zoomed out, the whole recording keeps fitting the new width.
  if (!m_zoomed) m_msPerPixel = fullMsPerPixel();
  clampView();
  QWidget::resizeEvent(event);
}

qint64 TTimeline::positionAt(int x) const {
  const double ms = m_viewStart + (x + 0.5) * m_msPerPixel;
  return std::clamp<qint64>(qint64(std::floor(ms)), 0, m_length);
}

int TTimeline::columnOf(qint64 ms) const {
  return int(std::floor((double(ms) - m_viewStart) / m_msPerPixel));
}

int TTimeline::columnPeak(int x) const {
  const qint64 from = qint64(std::floor((m_viewStart + x * m_msPerPixel) / Waveform::BucketMs));
  const qint64 to = std::max(
      from + 1, qint64(std::floor((m_viewStart + (x + 1) * m_msPerPixel) / Waveform::BucketMs)));
  // The peaks where known, the others as 0, and whether any is known: a
  // loop without branches over bytes, which the compiler does many buckets
  // at a time (zoomed out, a column spans thousands).
  const auto* peaks = reinterpret_cast<const unsigned char*>(m_peaks.constData());
  const auto* known = reinterpret_cast<const unsigned char*>(m_known.constData());
  const qint64 first = std::max<qint64>(from, 0);
  const qint64 end = std::min<qint64>(to, m_peaks.size());
  unsigned char highest = 0;
  unsigned char any = 0;
  for (qint64 b = first; b < end; ++b) {
    const auto mask = static_cast<unsigned char>(0u - unsigned(known[b] != 0));
    highest = std::max(highest, static_cast<unsigned char>(peaks[b] & mask));
    any |= mask;
  }
  return any ? int(highest) : -1;
}

void TTimeline::paintEvent(QPaintEvent* event) {
  {
    // Made now, they are drawn now: no second repaint for them.
    const QScopedValueRollback painting(m_painting, true);
    makePendingMarks();
  }
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Base));
  if (m_length <= 0) return;
  paintSpans(painter);
  paintWaveform(painter, event->rect().left(), event->rect().right());
  paintRuler(painter);
  paintOnsets(painter);
  paintMarks(painter);
  const int x = columnOf(m_playhead);
  painter.fillRect(QRect(x - 1, 0, 2, height()), QColor(0xd0, 0x20, 0x20));
  if (hasFocus()) {
    painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

void TTimeline::paintWaveform(QPainter& painter, int fromX, int toX) {
  const int middle = height() / 2;
  const double half = (height() - 8) / 2.0;
  const QColor wave(0x3a, 0x6e, 0xa5);
  // A column of ten hours zoomed out spans thousands of peaks: only the
  // columns asked for are measured.
  for (int x = std::max(0, fromX); x <= std::min(width() - 1, toX); ++x) {
    const int peak = columnPeak(x);
    if (peak < 0) continue;
    const int reach = std::max(1, int(std::lround(half * peak / 255.0)));
    painter.fillRect(QRect(x, middle - reach, 1, 2 * reach), wave);
  }
}

qint64 TTimeline::rulerStep(double msPerPixel) {
  static constexpr qint64 Steps[] = {100,    200,    500,     1000,    2000,    5000,
                                     10000,  15000,  30000,   60000,   120000,  300000,
                                     600000, 900000, 1800000, 3600000, 7200000, 21600000};
  for (const qint64 step : Steps)
    if (step / msPerPixel >= RulerSpacing) return step;
  return Steps[std::size(Steps) - 1];
}

QString TTimeline::rulerLabel(qint64 ms, qint64 step) {
  const qint64 hours = ms / 3600000;
  const qint64 minutes = ms / 60000 % 60;
  const qint64 seconds = ms / 1000 % 60;
  QString text = hours > 0 ? QStringLiteral("%1:%2:%3")
                                 .arg(hours)
                                 .arg(minutes, 2, 10, QChar(u'0'))
                                 .arg(seconds, 2, 10, QChar(u'0'))
                           : QStringLiteral("%1:%2").arg(minutes).arg(seconds, 2, 10, QChar(u'0'));
  // Tenths only where the step needs them to tell the labels apart.
  if (step < 1000) text += u'.' + QString::number(ms / 100 % 10);
  return text;
}

void TTimeline::paintRuler(QPainter& painter) {
  const qint64 step = rulerStep(m_msPerPixel);
  QFont small = font();
  small.setPixelSize(9);
  painter.setFont(small);
  painter.setPen(QColor(0x60, 0x60, 0x60));
  const qint64 last = positionAt(width() - 1);
  for (qint64 ms = qint64(std::floor(m_viewStart / double(step))) * step; ms <= last; ms += step) {
    if (ms < 0) continue;
    const int x = columnOf(ms);
    painter.fillRect(QRect(x, 0, 1, 4), QColor(0x60, 0x60, 0x60));
    painter.drawText(QPoint(x + 2, 1 + QFontMetrics(small).ascent()), rulerLabel(ms, step));
  }
}

void TTimeline::paintOnsets(QPainter& painter) {
  const QColor tick(0x20, 0x20, 0x20);
  const int length = OnsetTickLength();
  // Only the onsets in view: an hour may hold thousands.
  const auto first =
      std::lower_bound(m_onsets.begin(), m_onsets.end(), qint64(std::floor(m_viewStart)));
  for (auto it = first; it != m_onsets.end(); ++it) {
    const int x = columnOf(*it);
    if (x > width()) break;
    painter.fillRect(QRect(x, height() - length, 1, length), tick);
  }
}

void TTimeline::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || m_length <= 0) return QWidget::mousePressEvent(event);
  const QPoint at = event->position().toPoint();
  if (const int mark = markAt(at); mark >= 0) {
    const int camera = m_marks[std::size_t(mark)].Camera;
    // Shift as well as Alt: many desktops keep Alt+drag for moving windows.
    const bool draggable =
        camera >= 0 && ((event->modifiers() & (Qt::AltModifier | Qt::ShiftModifier)) ||
                        camera == m_selectedCamera);
    if (draggable) {
      // A drag, or a click once let go in place.
      m_pressedMark = mark;
      m_pressedCamera = camera;
      m_pressX = at.x();
      m_dragging = false;
    } else {
      emit markClicked(mark);
    }
  } else if (!pressSpan(at, event->modifiers())) {
    emit seekRequested(positionAt(at.x()));
  }
}

void TTimeline::wheelEvent(QWheelEvent* event) {
  const double notches = event->angleDelta().y() / 120.0;
  if (notches == 0 || m_length <= 0) return QWidget::wheelEvent(event);
  if (event->modifiers() & Qt::ControlModifier)
    zoomAround(int(event->position().x()), std::pow(ZoomPerNotch, notches));
  else
    scrollBy(-notches * ScrollPerNotch * width() * m_msPerPixel);
  event->accept();
}

bool TTimeline::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    // Over a mark the preview says it all.
    if (markAt(help->pos()) >= 0)
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), QString::fromUtf8(KeysText), this);
    return true;
  }
  return QWidget::event(event);
}
