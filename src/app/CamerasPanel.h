#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QTableWidget;
class TForm1;

// The cameras of the event: each one's name, number of photos, offset to
// the recording's clock (typed over here), drift and how it was set. A tool
// window beside the main window; it changes the window's TSyncState and
// tells the window through CamerasChanged.
class TCamerasPanel : public QWidget {
  Q_OBJECT

 public:
  explicit TCamerasPanel(TForm1& form);

  enum Column { NameColumn, PhotosColumn, OffsetColumn, DriftColumn, HowColumn };

  QTableWidget* CamerasTable = nullptr;
  QLabel* ClockLabel = nullptr;
  QPushButton* RemoveFirstButton = nullptr;
  QPushButton* RemoveSecondButton = nullptr;
  QPushButton* GuessButton = nullptr;

  // Shows the state as it is now.
  void Refresh();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void OffsetEdited(int row, int column);
  void RemovePoint(std::size_t point);
  void UpdateButtons();
  // Tells the timeline the camera whose marks drag without Alt.
  void ShowSelectedCamera();

  TForm1& m_form;
  bool m_filling = false;
};
