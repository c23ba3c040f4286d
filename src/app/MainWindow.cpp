/*
 * Wraps the form, which does the work on recordings and events, in a window with menus, a status
 * bar and settings that outlast a run. Menu actions call into the form; its signals bring back the
 * title, the status bar text and the path of an event file just used, which moves to the front of
 * the recent list. The menus must be built before the settings are restored, since restoring
 * measures the menu bar and fills the recent menu. Closing the window closes the form first and
 * then writes the settings.
 */
#include "MainWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "Form1.h"
#include "MediaPlayer.h"

namespace {

const QString EventFilter = QStringLiteral("Chronolux events|*.chronolux|All files |*.*");

}  // namespace

TMainWindow::TMainWindow(std::unique_ptr<TForm1> form, std::unique_ptr<QSettings> settings)
    : m_form(form.release()), m_settings(std::move(settings)) {
  setObjectName(QStringLiteral("MainWindow"));
  // The main window takes ownership of the form here, which is why the constructor released its
  // unique_ptr; m_form must not be deleted by hand.
  setCentralWidget(m_form);
  setWindowTitle(m_form->windowTitle());
  connect(m_form, &QWidget::windowTitleChanged, this, &QWidget::setWindowTitle);
  connect(m_form, &TForm1::eventNoticeChanged, this,
          [this](const QString& text) { statusBar()->showMessage(text); });
  connect(m_form, &TForm1::eventFileUsed, this, &TMainWindow::NoteRecentEvent);
  BuildMenus();
  RestoreHabits();
}

TMainWindow::~TMainWindow() = default;

void TMainWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu(tr("&File"));
  file->setObjectName(QStringLiteral("FileMenu"));
  auto add = [&](const char* name, const QString& text, const QKeySequence& keys, auto slot) {
    QAction* action = file->addAction(text, this, slot);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(keys);
    return action;
  };
  add("OpenRecordingAction", tr("Open &recording..."), QKeySequence::Open,
      [this] { m_form->Button1Click(); });
  add("OpenPhotosAction", tr("Open &photos..."), QKeySequence(tr("Ctrl+Shift+O")),
      [this] { m_form->Button2Click(); });
  add("OpenEventAction", tr("Open &event..."), QKeySequence(tr("Ctrl+E")),
      [this] { OpenEventFromDialog(); });
  m_recentMenu = file->addMenu(tr("Re&cent"));
  m_recentMenu->setObjectName(QStringLiteral("RecentMenu"));
  file->addSeparator();
  add("SaveEventAsAction", tr("&Save event as..."), QKeySequence::SaveAs,
      [this] { SaveEventAsFromDialog(); });
  file->addSeparator();
  // Quitting goes through close() so that closeEvent runs and the habits are kept as at any other
  // closing.
  add("QuitAction", tr("&Quit"), QKeySequence::Quit, [this] { close(); });

  QMenu* edit = menuBar()->addMenu(tr("&Edit"));
  edit->setObjectName(QStringLiteral("EditMenu"));
  QAction* cameras =
      edit->addAction(tr("Ca&meras..."), this, [this] { m_form->ShowCamerasPanel(); });
  cameras->setObjectName(QStringLiteral("CamerasAction"));
  cameras->setShortcut(QKeySequence(tr("Ctrl+K")));

  QMenu* help = menuBar()->addMenu(tr("&Help"));
  help->setObjectName(QStringLiteral("HelpMenu"));
  QAction* keys = help->addAction(tr("&Keyboard shortcuts"), this, [this] { ShowShortcuts(); });
  keys->setObjectName(QStringLiteral("ShortcutsAction"));
  keys->setShortcut(QKeySequence::HelpContents);
}

void TMainWindow::ShowShortcuts() {
  // Not modal: the list stays open beside the window while the keys are tried.
  if (!m_shortcuts) {
    // Built at the first call and kept: closing this window only hides it, and its parent deletes
    // it. The rows stay those of the key actions at that first call.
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

void TMainWindow::OpenEventFromDialog() {
  TOpenDialog dialog{tr("Open event"), EventFilter, m_form->OpenDialog1.FileName};
  if (!m_form->Dialogs().ExecuteOpen(dialog)) return;
  // OpenArguments goes by the ending: a file picked under "All files" that does not end in
  // .chronolux is opened as a recording.
  m_form->OpenArguments({dialog.FileName});
}

void TMainWindow::SaveEventAsFromDialog() {
  QString suggested = m_form->EventPath();
  if (suggested.isEmpty()) suggested = m_form->OpenDialog1.FileName;
  TSaveDialog dialog{tr("Save event as"), EventFilter, suggested};
  if (!m_form->Dialogs().ExecuteSave(dialog)) return;
  QString path = dialog.FileName;
  // A bare name gets the ending by which the form tells events from recordings: "walk" becomes
  // "walk.chronolux". A name that has a suffix is kept as chosen.
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".chronolux");
  try {
    m_form->SaveEventAs(path);
  } catch (const std::exception& e) {
    m_form->ReportError(QString::fromUtf8(e.what()));
  }
}

void TMainWindow::RestoreHabits() {
  // The size for a first run: the form's own plus the height of the menu bar. With nothing stored,
  // restoreGeometry gets an empty array and leaves this size alone.
  resize(m_form->size().width(), m_form->size().height() + menuBar()->sizeHint().height());
  restoreGeometry(m_settings->value(QStringLiteral("window/geometry")).toByteArray());
  m_form->Splitter1->restoreState(
      m_settings->value(QStringLiteral("window/splitter")).toByteArray());
  // Stored without a trailing slash: "/home/walks" becomes the file name "/home/walks/", from
  // which KeepHabits gets "/home/walks" again, so a run that opens nothing keeps the folder.
  const QString folder = m_settings->value(QStringLiteral("lastFolder")).toString();
  // The open dialog starts in the folder of the file it names.
  if (!folder.isEmpty() && m_form->OpenDialog1.FileName.isEmpty())
    m_form->OpenDialog1.FileName = folder + QStringLiteral("/");
  m_recent = m_settings->value(QStringLiteral("recentEvents")).toStringList();
  while (m_recent.size() > MaxRecentEvents) m_recent.removeLast();
  FillRecentMenu();
}

void TMainWindow::KeepHabits() {
  m_settings->setValue(QStringLiteral("window/geometry"), saveGeometry());
  m_settings->setValue(QStringLiteral("window/splitter"), m_form->Splitter1->saveState());
  if (!m_form->OpenDialog1.FileName.isEmpty())
    m_settings->setValue(QStringLiteral("lastFolder"),
                         QFileInfo(m_form->OpenDialog1.FileName).absolutePath());
  m_settings->setValue(QStringLiteral("recentEvents"), m_recent);
  m_settings->sync();
}

void TMainWindow::NoteRecentEvent(const QString& path) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  // Removed before it is put in front, so a file is listed once: using B in the list A, B, C gives
  // B, A, C. The entry used longest ago drops off the end.
  m_recent.removeAll(absolute);
  m_recent.prepend(absolute);
  while (m_recent.size() > MaxRecentEvents) m_recent.removeLast();
  m_settings->setValue(QStringLiteral("recentEvents"), m_recent);
  FillRecentMenu();
}

void TMainWindow::FillRecentMenu() {
  m_recentMenu->clear();
  for (int i = 0; i < m_recent.size(); ++i) {
    const QString path = m_recent[i];
    // The number is filled in first and the file name last, so a "%1" within a file name stays as
    // it is. The first entry reads "&1 walk.chronolux", its digit being the access key.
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
  // A show event comes again whenever the window is hidden and shown; without this flag the
  // splitter would then jump back to the stored state.
  m_splitterRestored = true;
  // Lays the form out at once, not when a pending layout request is handled, so that the splitter
  // has its width for the restore below.
  if (QLayout* layout = m_form->layout()) layout->activate();
  m_form->Splitter1->restoreState(
      m_settings->value(QStringLiteral("window/splitter")).toByteArray());
}

void TMainWindow::closeEvent(QCloseEvent* event) {
  // The window inside saves its event as it closes.
  m_form->close();
  KeepHabits();
  QMainWindow::closeEvent(event);
}
