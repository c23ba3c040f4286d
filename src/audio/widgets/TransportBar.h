#pragma once

#include <QWidget>

#include "MediaPlayer.h"

class QToolButton;

// The row of nine transport buttons of a media player: play, pause, stop,
// next, previous, step, back, record, eject (object names "btPlay", "btPause",
// "btStop", "btNext", "btPrev", "btStep", "btBack", "btRecord", "btEject").
// The buttons act on the player by themselves and are enabled from its state;
// record and eject stay disabled (a sound file is neither recorded nor ejected).
class TransportBar : public QWidget {
  Q_OBJECT

 public:
  explicit TransportBar(QWidget* parent = nullptr);
  // Attaches the player the buttons act on (not owned); nullptr detaches.
  void setPlayer(MediaPlayer* player);
  MediaPlayer* player() const { return m_player; }

 signals:
  // A button's operation failed; the text is the player's error.
  void errorOccurred(const QString& message);

 private:
  void updateButtons();
  // Runs a player operation from a button.
  template <typename Op>
  void run(Op op);

  MediaPlayer* m_player = nullptr;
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
