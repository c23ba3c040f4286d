#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QTableWidget;
class TSession;

// The cameras of the event: each one's name, number of photos, offset to
// the recording's clock (typed over here), drift and how it was set. A tool
// window beside the main window; it reads the session and tells what the
// user asks for as intents, which the window carries out. Escape, Ctrl+K
// (the menu's) and its Close button put it away.
class TCamerasPanel : public QWidget {
  Q_OBJECT

 public:
  TCamerasPanel(const TSession& session, QWidget* parent);

  enum Column { NameColumn, PhotosColumn, OffsetColumn, DriftColumn, HowColumn };

  QTableWidget* CamerasTable = nullptr;
  QLabel* ClockLabel = nullptr;
  QPushButton* RemoveFirstButton = nullptr;
  QPushButton* RemoveSecondButton = nullptr;
  QPushButton* GuessButton = nullptr;
  QPushButton* CloseButton = nullptr;

  // Shows the state as it is now.
  void Refresh();

 signals:
  // An offset typed over the old one, in ms; a synchronisation point to
  // drop; the recording's start to be guessed from its file.
  void offsetTyped(int camera, qint64 offsetMs);
  void removePointRequested(int camera, int point);
  void guessStartRequested();
  // The camera whose marks drag without Shift or Alt; -1 for none.
  void selectedCameraChanged(int camera);
  // What was typed is no offset.
  void errorOccurred(const QString& message);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void OffsetEdited(int row, int column);
  void RemovePoint(std::size_t point);
  void UpdateButtons();
  // Tells the timeline the camera whose marks drag without Shift or Alt.
  void ShowSelectedCamera();

  const TSession& m_session;
  bool m_filling = false;
};
