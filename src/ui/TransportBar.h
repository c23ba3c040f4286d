#pragma once

#include <QWidget>

#include "MediaPlayer.h"

class QToolButton;

// The row of nine transport buttons of a media player: play, pause, stop,
// next, previous, step, back, record, eject (object names "btPlay", "btPause",
// "btStop", "btNext", "btPrev", "btStep", "btBack", "btRecord", "btEject").
// The buttons own no logic: each emits its intent, which the window connects
// to the player, and they are enabled from the player's state as the window
// passes it on; record and eject stay disabled (a sound file is neither
// recorded nor ejected).
class TransportBar : public QWidget {
  Q_OBJECT

 public:
  explicit TransportBar(QWidget* parent = nullptr);

 public slots:
  // The buttons that can act in this state of the player.
  void setState(MediaPlayer::State state);

 signals:
  void play();
  void pause();
  void stop();
  void next();
  void previous();
  void step();
  void back();

 private:
  QToolButton* m_play = nullptr;
  QToolButton* m_pause = nullptr;
  QToolButton* m_stop = nullptr;
  QToolButton* m_next = nullptr;
  QToolButton* m_prev = nullptr;
  QToolButton* m_step = nullptr;
  QToolButton* m_back = nullptr;
  QToolButton* m_record = nullptr;
  QToolButton* m_eject = nullptr;
};
