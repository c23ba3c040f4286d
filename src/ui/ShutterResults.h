#pragma once

#include <QWidget>
#include <cstddef>
#include <vector>

#include "ShutterRun.h"

class QLabel;
class QPushButton;
class QTableWidget;

// What a shutter run found, a row per camera, whole: the status bar has
// room for a few words only. Where no offset was clear, the offsets that
// fit about as well are listed to pick one from. Stays beside the window
// until closed.
class TShutterResults : public QWidget {
  Q_OBJECT

 public:
  TShutterResults(QWidget* parent, TShutterRun& run);

  QTableWidget* ResultsTable = nullptr;
  QLabel* CandidatesLabel = nullptr;
  // A row per offered offset: camera, shift from the first, photos
  // matched, where it places them.
  QTableWidget* CandidatesTable = nullptr;
  QPushButton* UseCandidateButton = nullptr;
  QPushButton* CloseButton = nullptr;

  void Show(const std::vector<TShutterRun::TCameraResult>& results);

 private:
  // Picks the offset of the candidates' current row.
  void UseCandidate();

  TShutterRun& m_run;
};
