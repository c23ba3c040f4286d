// The timeline's marks: set at once or made at a later turn, moved with
// their photos on a re-sort, drawn once per view into a layer of their own,
// and hit by the pointer.
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>

#include "Timeline.h"

namespace {
// A mark is hit this many pixels either side of its line.
constexpr int MarkReach = 4;

// Distinguishable side by side and against the blue waveform.
const QRgb CameraPalette[] = {0xe69f00, 0xcc3311, 0x009e73, 0x882299,
                              0x00a0c0, 0x8c564b, 0xee3377, 0x6b8e23};
}  // namespace

void TTimeline::setMarks(std::vector<TTimelineMark> marks) {
  m_pendingMarks = nullptr;
  m_marks = std::move(marks);
  m_marksLayerStale = true;
  showPreview(-1);
  if (!m_painting) update();
}

void TTimeline::setMarksLater(std::function<void()> make) {
  m_pendingMarks = std::move(make);
  if (!m_marksTimer) {
    m_marksTimer = new QTimer(this);
    m_marksTimer->setSingleShot(true);
    m_marksTimer->setInterval(0);
    connect(m_marksTimer, &QTimer::timeout, this, [this] { makePendingMarks(); });
  }
  m_marksTimer->start();
}

void TTimeline::makePendingMarks() const {
  if (!m_pendingMarks) return;
  // Taken first: the maker sets the marks, which must not run it again.
  const std::function<void()> make =
      std::exchange(const_cast<std::function<void()>&>(m_pendingMarks), std::function<void()>());
  make();
}

const std::vector<TTimelineMark>& TTimeline::marks() const {
  makePendingMarks();
  for (std::size_t i = 0; i < m_marks.size(); ++i) makeMarkTexts(i);
  return m_marks;
}

void TTimeline::setMarkTexts(std::function<void(std::size_t, TTimelineMark&)> make) {
  m_makeMarkTexts = std::move(make);
}

void TTimeline::makeMarkTexts(std::size_t i) const {
  TTimelineMark& mark = m_marks[i];
  if (!mark.TextsToCome || !m_makeMarkTexts) return;
  mark.TextsToCome = false;
  m_makeMarkTexts(i, mark);
}

std::vector<TTimelineMark> TTimeline::takeMarks() {
  m_marksLayerStale = true;
  return std::exchange(m_marks, {});
}

void TTimeline::reorderMarks(const std::vector<std::size_t>& order) {
  if (order.size() != m_marks.size()) return;
  std::vector<int> moved(order.size(), -1);
  for (std::size_t to = 0; to < order.size(); ++to) {
    if (order[to] >= order.size() || moved[order[to]] >= 0) return;
    moved[order[to]] = int(to);
  }
  std::vector<TTimelineMark> marks(m_marks.size());
  for (std::size_t to = 0; to < order.size(); ++to) marks[to] = std::move(m_marks[order[to]]);
  m_marks = std::move(marks);
  const auto follow = [&](int& mark) {
    if (mark >= 0 && std::size_t(mark) < moved.size()) mark = moved[std::size_t(mark)];
  };
  follow(m_hovered);
  follow(m_pressedMark);
  // Where marks of cameras meet, the later is drawn over the earlier: the
  // next drawing follows the new order (the marks set next ask for it).
  m_marksLayerStale = true;
}

QColor TTimeline::cameraColour(int camera) {
  if (camera < 0) return QColor(0x80, 0x80, 0x80);
  return QColor(CameraPalette[std::size_t(camera) % std::size(CameraPalette)]);
}

int TTimeline::markAt(QPoint point) const {
  makePendingMarks();
  int best = -1;
  int bestDistance = MarkReach + 1;
  for (std::size_t i = 0; i < m_marks.size(); ++i) {
    const int distance = std::abs(columnOf(m_marks[i].PositionMs) - point.x());
    if (distance < bestDistance) {
      best = int(i);
      bestDistance = distance;
    }
  }
  return best;
}

void TTimeline::paintMarks(QPainter& painter) {
  const qreal ratio = devicePixelRatioF();
  const QSize pixels = (QSizeF(size()) * ratio).toSize();
  if (m_marksLayerStale || m_marksLayer.size() != pixels || m_layerViewStart != m_viewStart ||
      m_layerMsPerPixel != m_msPerPixel)
    drawMarksLayer();
  painter.drawImage(QPointF(0, 0), m_marksLayer);
}

void TTimeline::drawMarksLayer() {
  const qreal ratio = devicePixelRatioF();
  m_marksLayer = QImage((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  m_marksLayer.setDevicePixelRatio(ratio);
  m_marksLayer.fill(Qt::transparent);
  m_marksLayerStale = false;
  m_layerViewStart = m_viewStart;
  m_layerMsPerPixel = m_msPerPixel;
  // A mark's line is opaque, one pixel wide and as high as the layer: at
  // one pixel per point it is written straight into the layer's column,
  // the same pixels the painter would fill, a hundred times faster.
  const bool direct = ratio == 1.0 && m_marksLayer.width() == width() &&
                      m_marksLayer.height() == height() && height() > 0;
  const auto stride = std::size_t(m_marksLayer.bytesPerLine() / 4);
  auto* pixels = reinterpret_cast<QRgb*>(direct ? m_marksLayer.bits() : nullptr);
  const auto line = [&](int x, const QColor& colour, QPainter& painter) {
    if (!direct || colour.alpha() != 255) return painter.fillRect(QRect(x, 0, 1, height()), colour);
    if (x < 0 || x >= width()) return;
    const QRgb rgb = colour.rgba();
    for (std::size_t y = 0, end = std::size_t(height()) * stride; y < end; y += stride)
      pixels[y + std::size_t(x)] = rgb;
  };
  QPainter painter(&m_marksLayer);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // Zoomed out, hundreds of photos share a column: a camera's mark is drawn
  // once per column (cameras past the 63rd are drawn every time).
  std::vector<std::uint64_t> drawn(std::size_t(std::max(0, width()) + 2 * MarkReach + 1), 0);
  // Each camera's tip is drawn once and stamped: smoothing a polygon per
  // column costs more than the whole rest of the layer.
  std::unordered_map<QRgb, QImage> tips;
  const auto tipOf = [&](const QColor& colour) -> const QImage& {
    QImage& tip = tips[colour.rgba()];
    if (tip.isNull()) {
      tip = QImage((QSizeF(TipWidth, TipHeight) * ratio).toSize(),
                   QImage::Format_ARGB32_Premultiplied);
      tip.setDevicePixelRatio(ratio);
      tip.fill(Qt::transparent);
      QPainter stamp(&tip);
      stamp.setRenderHint(QPainter::Antialiasing);
      stamp.setPen(Qt::NoPen);
      stamp.setBrush(colour);
      const QPointF corners[] = {{0, 0}, {9.0, 0}, {4.5, 7.0}};
      stamp.drawPolygon(corners, 3);
    }
    return tip;
  };
  for (const TTimelineMark& m : m_marks) {
    const int x = columnOf(m.PositionMs);
    if (x < -MarkReach || x > width() + MarkReach) continue;
    if (m.Camera + 1 < 64) {
      std::uint64_t& cameras = drawn[std::size_t(x + MarkReach)];
      const std::uint64_t bit = std::uint64_t(1) << (m.Camera + 1);
      if (cameras & bit) continue;
      cameras |= bit;
    }
    const QColor mark = cameraColour(m.Camera);
    line(x, mark, painter);
    painter.drawImage(QPointF(x - 4.0, 0), tipOf(mark));
    if (m.AtShutter) {
      // From where its camera alone would put it down to the onset it is
      // tied to, ringed at the onsets' ticks.
      const QPointF onset(x + 0.5, height() - OnsetTickLength());
      painter.setPen(QPen(mark, 1));
      painter.drawLine(QPointF(columnOf(m.CameraPositionMs) + 0.5, 7.0), onset);
      painter.setBrush(Qt::NoBrush);
      painter.drawEllipse(onset, 3.0, 3.0);
      painter.setPen(Qt::NoPen);
    }
  }
}
