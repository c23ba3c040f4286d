#pragma once

#include <QWidget>
#include <vector>

#include "ShutterRun.h"

class QPushButton;
class QTableWidget;

// What a shutter run found, a row per camera, whole: the status bar has
// room for a few words only. Stays beside the window until closed.
class TShutterResults : public QWidget {
  Q_OBJECT

 public:
  explicit TShutterResults(QWidget* parent);

  QTableWidget* ResultsTable = nullptr;
  QPushButton* CloseButton = nullptr;

  void Show(const std::vector<TShutterRun::TCameraResult>& results);
};
