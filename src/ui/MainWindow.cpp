/*
 * Wraps the form in a main window that adds menus, a status bar, undo, the shutter run, exports
 * and remembered habits. Menu actions mostly pass straight on to the form, while the session's
 * signals come back to fill the undo stack, the recent events and the status bar. Long work
 * reports through progress bars in the status bar and ends in a handler that hides them again.
 * Settings are read once the menus exist, the splitter is set again at the first show, and the
 * rest is written as the window closes. Closing stops an export first, then closes the form, then
 * keeps the habits.
 */
#include "MainWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QUndoStack>
#include <QVBoxLayout>

#include "Export.h"
#include "ExportJobFromEvent.h"
#include "Form1.h"
#include "MediaPlayer.h"
#include "OutputCheck.h"
#include "ShutterResults.h"
#include "ShutterRun.h"

namespace {

const QString EventFilter = QStringLiteral("Chronolux events|*.chronolux|All files |*.*");

// One change of the mapping: the states before and after it, whole.
class TMappingCommand : public QUndoCommand {
 public:
  // Both states are kept whole, so a step can be undone or redone without working out what changed
  // between them.
  TMappingCommand(TForm1& form, TMappingState before, TMappingState after, const QString& what)
      : QUndoCommand(what), m_form(form), m_before(std::move(before)), m_after(std::move(after)) {}
  void undo() override { m_form.RestoreMapping(m_before); }
  void redo() override {
    // Pushed after the change is made: the first redo has nothing to do.
    if (m_done) m_form.RestoreMapping(m_after);
    // QUndoStack runs redo as part of the push. Setting the flag there makes the second and later
    // calls restore the state after the change.
    m_done = true;
  }

 private:
  TForm1& m_form;
  TMappingState m_before;
  TMappingState m_after;
  bool m_done = false;
};

}  // namespace

// The form passes from the unique_ptr to Qt: as the central widget it is owned and deleted by the
// main window, so m_form is a plain pointer. The order below matters, because the menus need the
// undo stack and the habits need the menus.
TMainWindow::TMainWindow(std::unique_ptr<TForm1> form, std::unique_ptr<QSettings> settings)
    : m_form(form.release()), m_settings(std::move(settings)) {
  setObjectName(QStringLiteral("MainWindow"));
  setCentralWidget(m_form);
  setWindowTitle(m_form->windowTitle());
  connect(m_form, &QWidget::windowTitleChanged, this, &QWidget::setWindowTitle);
  TSession& session = m_form->Session();
  connect(&session, &TSession::eventNoticeChanged, this,
          [this](const QString& text) { statusBar()->showMessage(text); });
  connect(&session, &TSession::eventFileUsed, this, &TMainWindow::NoteRecentEvent);
  m_undo = new QUndoStack(this);
  // The session announces an edit that it has already made, with the states on either side of it.
  // Restoring a state from the stack goes through the form.
  connect(&session, &TSession::mappingEdited, this,
          [this](const TMappingState& before, const TMappingState& after, const QString& what) {
            m_undo->push(new TMappingCommand(*m_form, before, after, what));
          });
  // Steps recorded before a reset hold mappings of the former event or photo set, so none of them
  // may be restored afterwards.
  connect(&session, &TSession::mappingReset, m_undo, &QUndoStack::clear);
  m_shutter = new TShutterRun(session, this);
  connect(m_shutter, &TShutterRun::onsetsFound, m_form, &TForm1::ShowOnsets);
  connect(m_shutter, &TShutterRun::offsetsApplied, m_form, &TForm1::CamerasChanged);
  connect(m_shutter, &TShutterRun::failed, m_form, &TForm1::ReportError);
  m_shutterProgress = new QProgressBar(this);
  m_shutterProgress->setObjectName(QStringLiteral("ShutterProgress"));
  m_shutterProgress->setRange(0, 100);
  m_shutterProgress->setMaximumWidth(160);
  m_shutterProgress->hide();
  statusBar()->addPermanentWidget(m_shutterProgress);
  connect(m_shutter, &TShutterRun::progressed, m_shutterProgress, &QProgressBar::setValue);
  connect(m_shutter, &TShutterRun::finished, this, &TMainWindow::ShowShutterResults);
  connect(m_shutter, &TShutterRun::resultsChanged, this,
          [this] { ShowShutterResults(m_shutter->Summary()); });
  // A message of another kind drops the shutter run's tooltip.
  connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString& message) {
    // The handler runs inside showMessage, so m_shutterMessage has to be set before the run's own
    // message is shown. Clearing the status bar also arrives here, as an empty text.
    if (message != m_shutterMessage) statusBar()->setToolTip(QString());
  });
  // Another event or photo set: what was said of the one before is stale.
  connect(&session, &TSession::mappingReset, this,
          [this] { statusBar()->showMessage(m_form->Session().EventNotice()); });
  // RestoreHabits fills the recent menu and ticks the RAW action, both of which are made here.
  BuildMenus();
  RestoreHabits();

  m_exportProgress = new QProgressBar(this);
  m_exportProgress->setObjectName(QStringLiteral("ExportProgress"));
  m_exportProgress->setRange(0, 100);
  m_exportProgress->setMaximumWidth(200);
  m_exportCancel = new QPushButton(tr("Cancel"), this);
  m_exportCancel->setObjectName(QStringLiteral("ExportCancel"));
  connect(m_exportCancel, &QPushButton::clicked, this, [this] { m_export.Cancel(); });
  connect(&m_export, &TBackgroundTask::progressed, m_exportProgress, &QProgressBar::setValue);
  statusBar()->addPermanentWidget(m_exportProgress);
  statusBar()->addPermanentWidget(m_exportCancel);
  m_exportProgress->hide();
  m_exportCancel->hide();
}

// A job still going stops within a step: the task waits for it, and its
// last message to the window is dropped with the window.
TMainWindow::~TMainWindow() = default;

// Returns only when no export is running any more, so the caller may go on to close the form. With
// nothing running it does nothing.
void TMainWindow::StopExport() {
  // The job checks its cancel between steps and removes what it began; the
  // window keeps painting while it does.
  if (!m_export.Running()) return;
  m_export.Cancel();
  m_export.WaitWhileTurning();
}

void TMainWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu(tr("&File"));
  file->setObjectName(QStringLiteral("FileMenu"));
  // Each action gets an object name by which it can be found, apart from its translated text. An
  // empty key sequence leaves it without a shortcut. The action is returned for callers that need
  // it later.
  auto add = [&](const char* name, const QString& text, const QKeySequence& keys, auto slot) {
    QAction* action = file->addAction(text, this, slot);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(keys);
    return action;
  };
  add("OpenRecordingAction", tr("Open &recording..."), QKeySequence::Open,
      [this] { m_form->Button1Click(); });
  add("AddRecordingAction", tr("Add recor&ding..."), QKeySequence(),
      [this] { m_form->AddRecordingFromDialog(); });
  add("OpenPhotosAction", tr("Open &photos..."), QKeySequence(tr("Ctrl+Shift+O")),
      [this] { m_form->Button2Click(); });
  add("AddPhotosAction", tr("&Add photos..."), QKeySequence(),
      [this] { m_form->AddPhotosFromDialog(); });
  add("OpenEventAction", tr("Open &event..."), QKeySequence(tr("Ctrl+E")),
      [this] { OpenEventFromDialog(); });
  m_recentMenu = file->addMenu(tr("Re&cent"));
  m_recentMenu->setObjectName(QStringLiteral("RecentMenu"));
  file->addSeparator();
  // Not QKeySequence::SaveAs: some platforms give it no keys.
  add("SaveEventAsAction", tr("&Save event as..."), QKeySequence(tr("Ctrl+Shift+S")),
      [this] { SaveEventAsFromDialog(); });
  // Kept as a member because it is disabled for as long as an export runs.
  m_exportAction = add("ExportAction", tr("E&xport..."), QKeySequence(tr("Ctrl+Shift+E")),
                       [this] { ExportFromDialog(); });
  file->addSeparator();
  add("QuitAction", tr("&Quit"), QKeySequence::Quit, [this] { close(); });

  QMenu* edit = menuBar()->addMenu(tr("&Edit"));
  edit->setObjectName(QStringLiteral("EditMenu"));
  // Actions made by the stack follow it on their own: they are greyed when there is no step to
  // take, and their text names the step.
  QAction* undo = m_undo->createUndoAction(this, tr("&Undo"));
  undo->setObjectName(QStringLiteral("UndoAction"));
  undo->setShortcut(QKeySequence::Undo);
  edit->addAction(undo);
  QAction* redo = m_undo->createRedoAction(this, tr("&Redo"));
  redo->setObjectName(QStringLiteral("RedoAction"));
  redo->setShortcuts({QKeySequence(tr("Ctrl+Shift+Z")), QKeySequence(tr("Ctrl+Y"))});
  edit->addAction(redo);
  edit->addSeparator();
  QAction* cameras =
      edit->addAction(tr("Ca&meras..."), this, [this] { m_form->ToggleCamerasPanel(); });
  cameras->setObjectName(QStringLiteral("CamerasAction"));
  cameras->setShortcut(QKeySequence(tr("Ctrl+K")));
  m_rawBesideJpeg = edit->addAction(tr("RAW files &beside their JPEGs"));
  m_rawBesideJpeg->setObjectName(QStringLiteral("RawBesideJpegAction"));
  m_rawBesideJpeg->setCheckable(true);
  // Saved at once rather than at closing. RestoreHabits blocks this signal while it sets the
  // stored tick, so the handler is for changes made afterwards.
  connect(m_rawBesideJpeg, &QAction::toggled, this, [this](bool both) {
    m_settings->setValue(QStringLiteral("photos/rawBesideJpeg"), both);
    m_form->SetRawBesideJpeg(both);
  });
  // Back to each camera's own placement, for a run that tied photos wrongly.
  QAction* forget = edit->addAction(tr("&Forget shutter placements"), this, [this] {
    if (m_form->Session().ForgetShutterPlacements()) m_form->CamerasChanged();
  });
  forget->setObjectName(QStringLiteral("ForgetShutterAction"));
  // The count is looked up as the menu opens, so no other code has to keep this action's state up
  // to date.
  connect(edit, &QMenu::aboutToShow, forget,
          [this, forget] { forget->setEnabled(m_form->Session().Sync().AtShutterCount() > 0); });

  QMenu* sync = menuBar()->addMenu(tr("&Synchronise"));
  sync->setObjectName(QStringLiteral("SyncMenu"));
  QAction* shutter = sync->addAction(tr("Synchronise by shutter sounds"), this,
                                     [this] { SynchroniseByShutter(); });
  shutter->setObjectName(QStringLiteral("ShutterSyncAction"));

  QMenu* help = menuBar()->addMenu(tr("&Help"));
  help->setObjectName(QStringLiteral("HelpMenu"));
  QAction* keys = help->addAction(tr("&Keyboard shortcuts"), this, [this] { ShowShortcuts(); });
  keys->setObjectName(QStringLiteral("ShortcutsAction"));
  keys->setShortcut(QKeySequence::HelpContents);
}

// Start may refuse by throwing. The progress bar and the message come after it, so a refused run
// leaves no sign of one under way.
void TMainWindow::SynchroniseByShutter() {
  try {
    m_shutter->Start();
  } catch (const std::exception& e) {
    m_form->ReportError(QString::fromUtf8(e.what()));
    return;
  }
  m_shutterProgress->setValue(0);
  m_shutterProgress->show();
  statusBar()->showMessage(tr("Listening for shutter sounds..."));
}

// Reached when a run finishes and again whenever its results change, so it must bear being called
// repeatedly for the same run.
void TMainWindow::ShowShutterResults(const QString& summary) {
  m_shutterProgress->hide();
  const std::vector<TShutterRun::TCameraResult>& results = m_shutter->Results();
  if (results.empty()) {
    statusBar()->showMessage(summary);  // the run failed: the error box tells why
    return;
  }
  // A few words per camera in the status bar; the whole of it in its
  // tooltip and in the results window, which stays until closed.
  QStringList outcomes;
  for (const TShutterRun::TCameraResult& result : results)
    outcomes << result.Camera + QStringLiteral(": ") + result.Outcome;
  // Stored before it is shown, so that the message handler recognises it. The tooltip is set last,
  // after any message that could clear it.
  m_shutterMessage = tr("Shutter sounds: ") + outcomes.join(QStringLiteral("; "));
  statusBar()->showMessage(m_shutterMessage);
  statusBar()->setToolTip(summary);
  // Made at the first results and used again for later ones; the window is its parent.
  if (!m_shutterResults) m_shutterResults = new TShutterResults(this, *m_shutter);
  m_shutterResults->Show(results);
}

// The table is filled once, from the form's key actions at the first opening. Later calls only
// show the same window and bring it to the front.
void TMainWindow::ShowShortcuts() {
  // Not modal: the list stays open beside the window while the keys are tried.
  if (!m_shortcuts) {
    m_shortcuts = new QWidget(this, Qt::Tool);
    m_shortcuts->setObjectName(QStringLiteral("ShortcutsWindow"));
    m_shortcuts->setWindowTitle(tr("Keyboard shortcuts"));
    const QList<QAction*>& actions = m_form->KeyActions();
    auto* table = new QTableWidget(int(actions.size()), 2, m_shortcuts);
    table->setObjectName(QStringLiteral("ShortcutsList"));
    table->setHorizontalHeaderLabels({tr("Key"), tr("Does")});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setStretchLastSection(true);
    for (int row = 0; row < actions.size(); ++row) {
      table->setItem(
          row, 0,
          new QTableWidgetItem(actions[row]->shortcut().toString(QKeySequence::NativeText)));
      table->setItem(row, 1, new QTableWidgetItem(actions[row]->text()));
    }
    table->resizeColumnToContents(0);
    auto* layout = new QVBoxLayout(m_shortcuts);
    layout->addWidget(table);
    m_shortcuts->resize(320, 300);
  }
  m_shortcuts->show();
  m_shortcuts->raise();
}

// The dialog starts from the file last named in the recording dialog. The chosen event takes the
// same way in as a recent one, through the form's OpenArguments.
void TMainWindow::OpenEventFromDialog() {
  TOpenDialog dialog{tr("Open event"), EventFilter, m_form->OpenDialog1.FileName, false, {}};
  if (!m_form->Dialogs().ExecuteOpen(dialog)) return;
  m_form->OpenArguments({dialog.FileName});
}

void TMainWindow::SaveEventAsFromDialog() {
  QString suggested = m_form->Session().EventPath();
  if (suggested.isEmpty()) suggested = m_form->OpenDialog1.FileName;
  TSaveDialog dialog{tr("Save event as"), EventFilter, suggested};
  if (!m_form->Dialogs().ExecuteSave(dialog)) return;
  QString path = dialog.FileName;
  // Only a name without a suffix is completed: "party" becomes "party.chronolux", while
  // "party.old" stays as typed.
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".chronolux");
  try {
    m_form->SaveEventAs(path);
  } catch (const std::exception& e) {
    m_form->ReportError(QString::fromUtf8(e.what()));
  }
}

// Gathers the choices on the window's thread, then hands the job to a background task and returns
// while it runs. ExportFinished is the one way out for success, failure and cancelling alike.
void TMainWindow::ExportFromDialog() {
  if (Exporting()) return;
  // A copy taken before the dialog opens: the checks, the suggested names and the job all work
  // from this one state of the event.
  const TEvent event = m_form->Session().CurrentEvent();
  if (!m_form->Player().isOpen() || event.Photos.empty()) {
    m_form->ReportError(tr("Open a recording and its photos before exporting"));
    return;
  }
  // Beside the recording, named after it, until the user chooses otherwise.
  const QFileInfo recording(event.Recording);
  // Only the last suffix is dropped: /a/clip.one.mp4 gives /a/clip.one, so the video is suggested
  // as /a/clip.one.mp4 and the table as /a/clip.one.csv.
  const QString base = recording.absolutePath() + u'/' + recording.completeBaseName();
  // A member, so the paths and ticks of one export are still there for the next.
  TExportDialog& dialog = m_exportDialog;
  dialog.Title = tr("Export");
  if (dialog.VideoPath.isEmpty()) dialog.VideoPath = base + QStringLiteral(".mp4");
  if (dialog.LabelsPath.isEmpty()) dialog.LabelsPath = base + QStringLiteral(".labels.txt");
  if (dialog.VttPath.isEmpty()) dialog.VttPath = base + QStringLiteral(".vtt");
  if (dialog.CsvPath.isEmpty()) dialog.CsvPath = base + QStringLiteral(".csv");
  if (dialog.PhotosDir.isEmpty())
    dialog.PhotosDir = recording.absolutePath() + QStringLiteral("/corrected");
  if (dialog.WebDir.isEmpty()) dialog.WebDir = base + QStringLiteral("-web");
  if (!m_form->Dialogs().ExecuteExport(dialog)) return;

  TExportOptions options;
  // An output left unticked gets an empty path, even though the dialog still holds a name for it.
  auto path = [](bool ticked, const QString& path) {
    return ticked ? path.toStdString() : std::string();
  };
  options.VideoPath = path(dialog.Video, dialog.VideoPath);
  options.VideoHeight = dialog.VideoHeight;
  options.LabelsPath = path(dialog.Labels, dialog.LabelsPath);
  options.VttPath = path(dialog.Vtt, dialog.VttPath);
  options.CsvPath = path(dialog.Csv, dialog.CsvPath);
  options.PhotosDir = path(dialog.Photos, dialog.PhotosDir);
  options.PhotoSubSeconds = dialog.PhotoSubSeconds;
  options.WebDir = path(dialog.Web, dialog.WebDir);
  options.XmpSidecars = dialog.XmpSidecars;
  options.SidecarNaming =
      dialog.LightroomSidecarNames ? TSidecarNaming::BaseName : TSidecarNaming::FullName;

  m_exportProgress->setValue(0);
  m_exportProgress->show();
  m_exportCancel->show();
  m_exportAction->setEnabled(false);
  statusBar()->showMessage(tr("Exporting..."));
  m_exporting = true;
  // Shared by the job, which writes them, and the finishing callback, which reads them. Both run
  // after this function has returned, so locals captured by reference would be gone.
  auto report = std::make_shared<TExportReport>();
  auto cancelled = std::make_shared<bool>(false);
  // The job, the options and the event's path are copied into the task, which therefore reads no
  // widget and no session while it runs.
  m_export.Start(
      [job = JobFromEvent(event), options, report, cancelled,
       eventPath = m_form->Session().EventPath().toStdString()](TProgress& progress) {
        // Cancelling is caught here and turned into a flag, so it ends as a normal finish and
        // brings up no error box. Other exceptions are left to the task, whose failure callback
        // receives a text.
        try {
          // Off the window's thread: the check looks at the files.
          CheckOutputs(job, options, eventPath);
          *report = RunExport(job, options, progress);
        } catch (const TExportCancelled&) {
          *cancelled = true;
        }
      },
      [this, report, cancelled] { ExportFinished(*report, QString(), *cancelled); },
      [this](const QString& failure) { ExportFinished({}, failure, false); });
}

void TMainWindow::ExportFinished(const TExportReport& report, const QString& failure,
                                 bool cancelled) {
  // The window is made ready for another export before any outcome is looked at, since each branch
  // below may return early and some of them open a box.
  m_exporting = false;
  m_exportProgress->hide();
  m_exportCancel->hide();
  m_exportAction->setEnabled(true);
  if (cancelled) {
    statusBar()->showMessage(tr("Export cancelled"));
    return;
  }
  if (!failure.isEmpty()) {
    // Takes away "Exporting...", which would otherwise stay beside the error box.
    statusBar()->clearMessage();
    m_form->ReportError(failure);
    return;
  }
  statusBar()->showMessage(
      tr("Export finished: %n file(s) written", nullptr, int(report.Written.size())));
  // Problems with single photos do not make the export a failure: the count of written files is
  // shown first, and then the list.
  if (!report.Problems.empty()) {
    QStringList lines;
    for (const std::string& problem : report.Problems) lines << QString::fromUtf8(problem);
    m_form->Dialogs().ShowInformation(
        tr("Export"), tr("The export is done; some photos need a look:\n\n") + lines.join(u'\n'));
  }
}

void TMainWindow::RestoreHabits() {
  // The size for a first run: a form of 800 by 600 under a menu bar 22 high gives 800 by 622. With
  // no stored geometry, restoreGeometry changes nothing and this size stands.
  resize(m_form->size().width(), m_form->size().height() + menuBar()->sizeHint().height());
  restoreGeometry(m_settings->value(QStringLiteral("window/geometry")).toByteArray());
  m_form->RestoreSplitterState(m_settings->value(QStringLiteral("window/splitter")).toByteArray());
  m_form->RestoreListHeaderState(
      m_settings->value(QStringLiteral("window/listColumns")).toByteArray());
  // KeepHabits stores the folder alone, such as /a/b. The slash added here makes it /a/b/, a name
  // with a folder and no file; without it, b would be taken for the file.
  const QString folder = m_settings->value(QStringLiteral("lastFolder")).toString();
  // The open dialog starts in the folder of the file it names.
  if (!folder.isEmpty() && m_form->OpenDialog1.FileName.isEmpty())
    m_form->OpenDialog1.FileName = folder + QStringLiteral("/");
  m_recent = m_settings->value(QStringLiteral("recentEvents")).toStringList();
  while (m_recent.size() > MaxRecentEvents) m_recent.removeLast();
  FillRecentMenu();
  // Before any photo comes: the session starts with pairs joined.
  const bool both = m_settings->value(QStringLiteral("photos/rawBesideJpeg"), false).toBool();
  // Without the blocker, setChecked would run the toggled handler, which saves the value just read
  // and calls the form. The session is told directly instead.
  const QSignalBlocker quiet(m_rawBesideJpeg);
  m_rawBesideJpeg->setChecked(both);
  m_form->Session().SetRawBesideJpeg(both);
}

// The recent events and the RAW choice are already saved as they change; the layout and the last
// folder are gathered only here. An empty dialog name leaves the folder stored earlier in place.
void TMainWindow::KeepHabits() {
  m_settings->setValue(QStringLiteral("window/geometry"), saveGeometry());
  m_settings->setValue(QStringLiteral("window/splitter"), m_form->SplitterState());
  m_settings->setValue(QStringLiteral("window/listColumns"), m_form->ListHeaderState());
  if (!m_form->OpenDialog1.FileName.isEmpty())
    m_settings->setValue(QStringLiteral("lastFolder"),
                         QFileInfo(m_form->OpenDialog1.FileName).absolutePath());
  m_settings->setValue(QStringLiteral("recentEvents"), m_recent);
  // Written out now instead of at some later turn of the event loop, which may not come while the
  // program is closing.
  m_settings->sync();
}

// Paths are made absolute so that one file reached in two ways is listed once. Using b again turns
// a, b, c into b, a, c, and the oldest entries fall off the end.
void TMainWindow::NoteRecentEvent(const QString& path) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  m_recent.removeAll(absolute);
  m_recent.prepend(absolute);
  while (m_recent.size() > MaxRecentEvents) m_recent.removeLast();
  m_settings->setValue(QStringLiteral("recentEvents"), m_recent);
  FillRecentMenu();
}

// Rebuilt whole after each change, because an entry's number is its place in the list: the first
// reads "1" and the newest event, with that digit as its menu key.
void TMainWindow::FillRecentMenu() {
  m_recentMenu->clear();
  for (int i = 0; i < m_recent.size(); ++i) {
    // Copied for the lambda: the list may be reordered before the entry is clicked.
    const QString path = m_recent[i];
    QAction* action =
        m_recentMenu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(path).fileName()),
                                this, [this, path] { m_form->OpenArguments({path}); });
    action->setToolTip(path);
    action->setStatusTip(path);
  }
  m_recentMenu->setEnabled(!m_recent.isEmpty());
}

void TMainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Only once the splitter has its real width: restored into the width of
  // a window not yet laid out, the sizes would be scaled down.
  if (m_splitterRestored) return;
  // Later shows, such as after minimising, must not undo what the user has since dragged.
  m_splitterRestored = true;
  // Lays the form out at once, so that the splitter has its width on the next line rather than
  // after a later event.
  if (QLayout* layout = m_form->layout()) layout->activate();
  m_form->RestoreSplitterState(m_settings->value(QStringLiteral("window/splitter")).toByteArray());
}

// The export is stopped first, while the window it reports to is still whole. The habits come
// after the form has closed, so that an event noted during its save is in the recent list written
// here.
void TMainWindow::closeEvent(QCloseEvent* event) {
  StopExport();
  // The window inside saves its event as it closes.
  m_form->close();
  KeepHabits();
  QMainWindow::closeEvent(event);
}
