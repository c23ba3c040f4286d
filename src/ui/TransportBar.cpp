/*
 * Lays out a row of tool buttons and keeps their enabled states in step with a player state. The
 * constructor makes the buttons through one local helper, forwards the clicks of seven of them to
 * the bar's own signals and ends by applying the not-open state. A click changes no button by
 * itself: the look follows only when setState is called with the new state, and it works
 * everything out afresh from that argument.
 */
#include "TransportBar.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QToolButton>

namespace {

// The style has no record or eject icon: the theme's, else a plain drawing.
QIcon DrawnIcon(const char* themeName, bool record) {
  QIcon themed = QIcon::fromTheme(QString::fromLatin1(themeName));
  if (!themed.isNull()) return themed;
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  if (record) {
    painter.setBrush(QColor(200, 30, 30));
    painter.drawEllipse(QRectF(3, 3, 10, 10));
  } else {
    painter.setBrush(QColor(60, 60, 60));
    // The tip is at y 2 and the base at y 9; the bar below runs from 11 to 14, so two clear rows
    // keep the shapes apart.
    const QPointF triangle[] = {{8, 2}, {14, 9}, {2, 9}};
    painter.drawPolygon(triangle, 3);
    painter.drawRect(QRectF(2, 11, 12, 3));
  }
  return QIcon(pixmap);
}

}  // namespace

TransportBar::TransportBar(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The order of the calls is the order in the row. The bar is each button's parent, so Qt deletes
  // them with it.
  auto add = [&](const char* name, const QIcon& icon, const QString& tip) {
    auto* button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(icon);
    button->setToolTip(tip);
    button->setAutoRaise(false);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // A click leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(button);
    return button;
  };
  QStyle* s = style();
  m_play = add("btPlay", s->standardIcon(QStyle::SP_MediaPlay), tr("Play the recording"));
  m_pause =
      add("btPause", s->standardIcon(QStyle::SP_MediaPause), tr("Pause; press again to resume"));
  m_stop = add("btStop", s->standardIcon(QStyle::SP_MediaStop), tr("Stop"));
  m_next = add("btNext", s->standardIcon(QStyle::SP_MediaSkipForward),
               tr("Go to the end of the recording"));
  m_prev = add("btPrev", s->standardIcon(QStyle::SP_MediaSkipBackward),
               tr("Go to the start of the recording"));
  m_step = add("btStep", s->standardIcon(QStyle::SP_MediaSeekForward),
               tr("Step forward a tenth of the recording"));
  m_back = add("btBack", s->standardIcon(QStyle::SP_MediaSeekBackward),
               tr("Step back a tenth of the recording"));
  m_record = add("btRecord", DrawnIcon("media-record", true),
                 tr("Record (not for a recording opened from a file)"));
  m_eject = add("btEject", DrawnIcon("media-eject", false),
                tr("Eject (not for a recording opened from a file)"));

  // Signal to signal: the checked flag of clicked is dropped, as these signals take no argument.
  connect(m_play, &QToolButton::clicked, this, &TransportBar::play);
  connect(m_pause, &QToolButton::clicked, this, &TransportBar::pause);
  connect(m_stop, &QToolButton::clicked, this, &TransportBar::stop);
  connect(m_next, &QToolButton::clicked, this, &TransportBar::next);
  connect(m_prev, &QToolButton::clicked, this, &TransportBar::previous);
  connect(m_step, &QToolButton::clicked, this, &TransportBar::step);
  connect(m_back, &QToolButton::clicked, this, &TransportBar::back);
  // Last, because setState goes through all nine button pointers, which are null until the calls
  // above.
  setState(MediaPlayer::State::NotOpen);
}

void TransportBar::setState(MediaPlayer::State state) {
  const bool open = state != MediaPlayer::State::NotOpen;
  const bool playing = state == MediaPlayer::State::Playing;
  const bool paused = state == MediaPlayer::State::Paused;
  // A state other than the three named counts as open but idle: play and the four moves are
  // enabled, pause and stop are not. While paused, all seven are enabled.
  m_play->setEnabled(open && !playing);
  m_pause->setEnabled(playing || paused);
  m_stop->setEnabled(playing || paused);
  for (QToolButton* move : {m_next, m_prev, m_step, m_back}) move->setEnabled(open);
  // A sound file is neither recorded into nor ejected.
  m_record->setEnabled(false);
  m_eject->setEnabled(false);
}
