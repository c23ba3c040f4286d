// The timeline's recordings of an event of several: each named at its
// start with the gaps greyed, and moved by the user, dragged with Shift or
// Alt or its start typed.
#include <QAction>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <algorithm>

#include "Cameras.h"
#include "Timeline.h"

namespace {

// The start as the field shows it: the cameras panel's form, unsigned.
QString StartText(qint64 ms) {
  QString text = QString::fromStdString(FormatOffset(ms));
  if (text.startsWith(u'+')) text.remove(0, 1);
  return text;
}

}  // namespace

void TTimeline::buildSpanControls() {
  m_startEdit = new QLineEdit(this);
  m_startEdit->setObjectName(QStringLiteral("RecordingStartEdit"));
  m_startEdit->setAccessibleName(QStringLiteral("Recording start"));
  m_startEdit->setToolTip(
      QStringLiteral("Where the recording starts on the event's time, as h:mm:ss.fff; Enter "
                     "moves it, Esc leaves it"));
  m_startEdit->hide();
  m_startEdit->installEventFilter(this);
  connect(m_startEdit, &QLineEdit::returnPressed, this, &TTimeline::commitSpanStart);

  // F2 on the timeline: the recording at the playhead, without a mouse.
  m_moveAction = new QAction(QStringLiteral("Move recording..."), this);
  m_moveAction->setObjectName(QStringLiteral("MoveRecordingAction"));
  m_moveAction->setShortcut(QKeySequence(Qt::Key_F2));
  m_moveAction->setShortcutContext(Qt::WidgetShortcut);
  connect(m_moveAction, &QAction::triggered, this, [this] {
    const int span =
        m_moveAction->data().isValid() ? m_moveAction->data().toInt() : spanAt(m_playhead);
    m_moveAction->setData({});
    // After the menu has closed and given the focus back, so that the field
    // keeps it.
    QMetaObject::invokeMethod(
        this, [this, span] { editSpanStart(span); }, Qt::QueuedConnection);
  });
  addAction(m_moveAction);
}

void TTimeline::setSpans(std::vector<TTimelineSpan> spans) {
  m_spans = std::move(spans);
  m_pressedSpan = -1;
  m_spanDragging = false;
  m_editedSpan = -1;
  if (m_startEdit) m_startEdit->hide();
  update();
}

int TTimeline::spanAt(qint64 ms) const {
  if (m_spans.size() < 2) return -1;
  int found = -1;
  for (std::size_t i = 0; i < m_spans.size(); ++i) {
    const TTimelineSpan& span = m_spans[i];
    // The later one plays where two overlap.
    if (ms >= span.StartMs && ms < span.StartMs + span.LengthMs &&
        (found < 0 || span.StartMs > m_spans[std::size_t(found)].StartMs))
      found = int(i);
  }
  return found;
}

void TTimeline::editSpanStart(int span) {
  if (span < 0 || std::size_t(span) >= m_spans.size()) return;
  m_editedSpan = span;
  const TTimelineSpan& edited = m_spans[std::size_t(span)];
  m_startEdit->setText(StartText(edited.StartMs));
  m_startEdit->setStyleSheet(QString());
  const QSize size(
      m_startEdit->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00.0000")) + 12,
      m_startEdit->sizeHint().height());
  m_startEdit->resize(size);
  // Over the recording's start, within the timeline.
  const int x = std::clamp(columnOf(edited.StartMs), 0, std::max(0, width() - size.width()));
  m_startEdit->move(x, std::max(0, (height() - size.height()) / 2));
  m_startEdit->show();
  m_startEdit->raise();
  m_startEdit->selectAll();
  m_startEdit->setFocus(Qt::OtherFocusReason);
}

void TTimeline::commitSpanStart() {
  if (m_editedSpan < 0 || std::size_t(m_editedSpan) >= m_spans.size()) return;
  const std::optional<std::int64_t> start = ParseOffset(m_startEdit->text().toStdString());
  // Not a time, or before the event's start: the field stays for another
  // try, marked.
  if (!start || *start < 0) {
    m_startEdit->setStyleSheet(QStringLiteral("QLineEdit { background: #f8d0d0; }"));
    return;
  }
  const std::size_t recording = m_spans[std::size_t(m_editedSpan)].Recording;
  m_editedSpan = -1;
  m_startEdit->hide();
  setFocus(Qt::OtherFocusReason);
  emit recordingMoveRequested(recording, *start);
}

bool TTimeline::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_startEdit && m_startEdit->isVisible()) {
    const bool escape = event->type() == QEvent::KeyPress &&
                        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    // Esc, or the focus going elsewhere in the window, leaves the start as
    // it was; a menu, or another window, takes the focus only for a while.
    const Qt::FocusReason reason = event->type() == QEvent::FocusOut
                                       ? static_cast<QFocusEvent*>(event)->reason()
                                       : Qt::OtherFocusReason;
    const bool left = event->type() == QEvent::FocusOut && reason != Qt::PopupFocusReason &&
                      reason != Qt::ActiveWindowFocusReason;
    if (escape || left) {
      m_editedSpan = -1;
      m_startEdit->hide();
      if (escape) setFocus(Qt::OtherFocusReason);
      return escape;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TTimeline::contextMenuEvent(QContextMenuEvent* event) {
  // From the keyboard, the recording at the playhead.
  const int span = event->reason() == QContextMenuEvent::Mouse ? spanAt(positionAt(event->x()))
                                                               : spanAt(m_playhead);
  if (span < 0) return QWidget::contextMenuEvent(event);
  if (!m_spanMenu) {
    m_spanMenu = new QMenu(this);
    m_spanMenu->setObjectName(QStringLiteral("RecordingMenu"));
    m_spanMenu->addAction(m_moveAction);
  }
  m_moveAction->setText(QStringLiteral("Move \"%1\"...").arg(m_spans[std::size_t(span)].Name));
  m_moveAction->setData(span);
  const QPoint at =
      event->reason() == QContextMenuEvent::Mouse
          ? event->globalPos()
          : mapToGlobal(QPoint(std::clamp(columnOf(m_playhead), 0, width()), height() / 2));
  // Not exec(): the window's loop runs on, and a test finds the menu open.
  m_spanMenu->popup(at);
  event->accept();
}

bool TTimeline::pressSpan(QPoint at, Qt::KeyboardModifiers modifiers) {
  if (!(modifiers & (Qt::AltModifier | Qt::ShiftModifier))) return false;
  const int span = spanAt(positionAt(at.x()));
  if (span < 0) return false;
  // A drag, or a seek once let go in place.
  m_pressedSpan = span;
  m_pressX = at.x();
  m_spanDragging = false;
  m_spanDelta = 0;
  return true;
}

bool TTimeline::moveSpan(int x) {
  if (m_pressedSpan < 0) return false;
  if (x != m_pressX) m_spanDragging = true;
  if (m_spanDragging) {
    // Not before the event's start.
    m_spanDelta = std::max(dragDelta(x), -m_spans[std::size_t(m_pressedSpan)].StartMs);
    update();
  }
  return true;
}

bool TTimeline::releaseSpan(int x) {
  if (m_pressedSpan < 0) return false;
  const TTimelineSpan span = m_spans[std::size_t(m_pressedSpan)];
  const bool dragged = m_spanDragging;
  moveSpan(x);
  const qint64 delta = m_spanDelta;
  m_pressedSpan = -1;
  m_spanDragging = false;
  m_spanDelta = 0;
  update();
  if (!dragged)
    emit seekRequested(positionAt(m_pressX));
  else if (delta != 0)
    emit recordingMoveRequested(span.Recording, span.StartMs + delta);
  return true;
}

void TTimeline::paintSpans(QPainter& painter) {
  if (m_spans.empty()) return;
  const QColor gap(0, 0, 0, 28);
  const QColor overlap(0xd0, 0x80, 0x20, 60);
  // The gaps: the event's time no recording covers.
  std::vector<std::pair<qint64, qint64>> covered;
  for (const TTimelineSpan& span : m_spans)
    covered.emplace_back(span.StartMs, span.StartMs + span.LengthMs);
  std::sort(covered.begin(), covered.end());
  qint64 reached = 0;
  auto shade = [&](qint64 from, qint64 to, const QColor& colour) {
    const int left = std::max(0, columnOf(from));
    const int right = std::min(width(), columnOf(to));
    if (right > left) painter.fillRect(QRect(left, 0, right - left, height()), colour);
  };
  for (const auto& [from, to] : covered) {
    if (from > reached) shade(reached, from, gap);
    if (from < reached) shade(from, std::min(reached, to), overlap);
    reached = std::max(reached, to);
  }
  if (reached < m_length) shade(reached, m_length, gap);
  QFont small = font();
  small.setPixelSize(9);
  painter.setFont(small);
  painter.setPen(QColor(0x30, 0x30, 0x30));
  for (const TTimelineSpan& span : m_spans) {
    const int x = columnOf(span.StartMs);
    if (x > width() || columnOf(span.StartMs + span.LengthMs) < 0) continue;
    painter.fillRect(QRect(x, 0, 1, height()), QColor(0x30, 0x30, 0x30));
    painter.drawText(QPoint(std::max(x, 0) + 3, height() - std::max(4, height() / 6) - 3),
                     span.Name);
  }
  // A recording being dragged: where it would go.
  if (m_spanDragging && m_pressedSpan >= 0) {
    const TTimelineSpan& span = m_spans[std::size_t(m_pressedSpan)];
    QColor moved = palette().color(QPalette::Highlight);
    moved.setAlpha(70);
    shade(span.StartMs + m_spanDelta, span.StartMs + span.LengthMs + m_spanDelta, moved);
    const int x = columnOf(span.StartMs + m_spanDelta);
    painter.fillRect(QRect(x, 0, 2, height()), palette().color(QPalette::Highlight));
    painter.drawText(QPoint(std::max(x, 0) + 3, 12 + QFontMetrics(small).ascent()),
                     StartText(span.StartMs + m_spanDelta));
  }
}
