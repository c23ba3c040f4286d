#pragma once

#include <QMainWindow>
#include <QStringList>
#include <memory>

#include "BackgroundTask.h"
#include "Dialogs.h"

class QMenu;
class QProgressBar;
class QPushButton;
struct TExportReport;
class QSettings;
class QUndoStack;
class TForm1;
class TShutterResults;
class TShutterRun;

// The program's window: a menu bar over the synchronisation window, which
// keeps its controls and their places, a status bar for what is said in
// passing, and the habits kept between runs (size and place, the splitter,
// the last folder, the recent events).
class TMainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // Takes the window to show and the settings to keep habits in.
  TMainWindow(std::unique_ptr<TForm1> form, std::unique_ptr<QSettings> settings);
  ~TMainWindow() override;

  static constexpr int MaxRecentEvents = 8;

  TForm1& Form() const { return *m_form; }
  QStringList RecentEvents() const { return m_recent; }
  QMenu* RecentMenu() const { return m_recentMenu; }
  TShutterRun& ShutterRun() const { return *m_shutter; }
  // The last shutter run's results window; none before the first result.
  TShutterResults* ShutterResults() const { return m_shutterResults; }
  // The mapping's changes, undone and redone from the Edit menu.
  QUndoStack& UndoStack() const { return *m_undo; }

  // "Synchronise by shutter sounds": runs in the background, its progress
  // and result in the status bar.
  void SynchroniseByShutter();

  void OpenEventFromDialog();
  void SaveEventAsFromDialog();
  // "Export...": asks what to export, then exports on a worker while the
  // window goes on; a progress bar with Cancel shows in the status bar.
  void ExportFromDialog();
  bool Exporting() const { return m_exporting; }
  // The keys of the window, listed in a window of their own.
  void ShowShortcuts();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildMenus();
  void RestoreHabits();
  void KeepHabits();
  void NoteRecentEvent(const QString& path);
  void FillRecentMenu();
  // The shutter run's result: in short in the status bar, whole in its
  // tooltip and the results window.
  void ShowShutterResults(const QString& summary);
  void ExportFinished(const TExportReport& report, const QString& failure, bool cancelled);
  void StopExport();

  TForm1* m_form;  // owned as the central widget
  std::unique_ptr<QSettings> m_settings;
  QMenu* m_recentMenu = nullptr;
  QAction* m_rawBesideJpeg = nullptr;  // the setting, kept between runs
  QStringList m_recent;
  bool m_splitterRestored = false;
  QWidget* m_shortcuts = nullptr;  // made on first use

  TExportDialog m_exportDialog;
  QAction* m_exportAction = nullptr;
  QProgressBar* m_exportProgress = nullptr;
  QPushButton* m_exportCancel = nullptr;
  TBackgroundTask m_export;
  bool m_exporting = false;
  TShutterRun* m_shutter = nullptr;
  QUndoStack* m_undo = nullptr;
  QProgressBar* m_shutterProgress = nullptr;
  TShutterResults* m_shutterResults = nullptr;  // made on first use
  QString m_shutterMessage;
};
