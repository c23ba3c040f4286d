/*
 * Puts the program's dialog requests on screen as modal Qt file dialogs and message boxes. The
 * file dialogs read their title, filter and starting place from the record passed in and write the
 * chosen paths back to it only when the user accepts, so a false result leaves the record as it
 * was. Their filters go through QtFilterList first. The picture dialog also has a preview label,
 * which ShowPreview refills each time the highlighted file changes.
 */
#include "QtDialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QStringList>
#include <optional>

#include "FileReader.h"
#include "PhotoDecoder.h"

namespace {

constexpr int PreviewSide = 200;

// The preview pane: the selected picture scaled into a square, decoded at
// the reduced size (JPEG decodes straight to it), so a large photo costs
// little while the user walks through a folder.
void ShowPreview(QLabel* preview, const QString& path) {
  // Cleared first, so that the early return below leaves an empty pane and not the previous file's
  // picture.
  preview->clear();
  // Only a regular file: a FIFO would hold the dialog in its open.
  if (path.isEmpty() || FileTypeOf(QFile::encodeName(path).toStdString()) != TFileType::Regular)
    return;
  // The photos the window shows decode as it decodes them; other kinds
  // through Qt.
  try {
    TPhotoDecoder decoder;
    // An empty result falls through to Qt's reader; an exception ends with the text instead, and
    // Qt is not tried.
    if (const std::optional<TPhotoDecoder::TFitted> fitted =
            decoder.LoadFitted(path, QSize(PreviewSide, PreviewSide))) {
      preview->setPixmap(QPixmap::fromImage(fitted->Picture.scaled(
          PreviewSide, PreviewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
      return;
    }
  } catch (const std::exception&) {
    preview->setText(QStringLiteral("(no preview)"));
    return;
  }
  QImageReader reader(path);
  reader.setAutoTransform(true);
  QSize size = reader.size();
  if (size.isValid()) {
    // The scaled size applies before the orientation is, which is harmless because the box is
    // square: 6000x4000 is read as 200x133 and may then turn to 133x200.
    reader.setScaledSize(size.scaled(PreviewSide, PreviewSide, Qt::KeepAspectRatio));
    const QImage picture = reader.read();
    if (!picture.isNull()) {
      preview->setPixmap(QPixmap::fromImage(picture));
      return;
    }
  }
  preview->setText(QStringLiteral("(no preview)"));
}

}  // namespace

// Turns "Photos|*.jpg;*.png|All|*.*" into "Photos (*.jpg *.png);;All (*.*)". Parts are taken in
// pairs, so a last label without patterns is dropped, and an empty filter gives an empty string.
QString QtFilterList(const QString& filter) {
  const QStringList parts = filter.split(u'|');
  QStringList entries;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
    for (QString& p : patterns) p = p.trimmed();
    entries << parts[i] + QStringLiteral(" (") + patterns.join(u' ') + u')';
  }
  return entries.join(QStringLiteral(";;"));
}

bool TQtDialogs::ExecuteOpen(TOpenDialog& dialog) {
  const QString dir =
      dialog.FileName.isEmpty() ? QString() : QFileInfo(dialog.FileName).absolutePath();
  if (dialog.Several) {
    const QStringList chosen =
        QFileDialog::getOpenFileNames(m_parent, dialog.Title, dir, QtFilterList(dialog.Filter));
    if (chosen.isEmpty()) return false;
    dialog.FileNames = chosen;
    // FileName gets the first of the chosen files, so a caller that reads only one path still has
    // it.
    dialog.FileName = chosen.front();
    return true;
  }
  const QString chosen =
      QFileDialog::getOpenFileName(m_parent, dialog.Title, dir, QtFilterList(dialog.Filter));
  if (chosen.isEmpty()) return false;
  dialog.FileName = chosen;
  return true;
}

bool TQtDialogs::ExecuteOpenPictures(TOpenPictureDialog& dialog) {
  QFileDialog box(m_parent, dialog.Title, dialog.InitialDir, QtFilterList(dialog.Filter));
  // Qt's own dialog, not the desktop's: the preview pane is added to it.
  box.setOption(QFileDialog::DontUseNativeDialog);
  box.setFileMode(QFileDialog::ExistingFiles);
  box.setAcceptMode(QFileDialog::AcceptOpen);
  box.setSizeGripEnabled(true);
  auto* preview = new QLabel(&box);
  preview->setObjectName(QStringLiteral("PicturePreview"));
  preview->setFixedSize(PreviewSide, PreviewSide);
  preview->setAlignment(Qt::AlignCenter);
  preview->setFrameShape(QFrame::StyledPanel);
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    // A new last column, spanning every row the dialog's own layout has.
    grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1);
    // Room for the pane beside the file list rather than out of it.
    box.resize(box.sizeHint() + QSize(PreviewSide, 0));
  }
  // The label is the connection's context and a child of the box, so the captured pointer cannot
  // outlive it.
  QObject::connect(&box, &QFileDialog::currentChanged, preview,
                   [preview](const QString& path) { ShowPreview(preview, path); });
  if (box.exec() != QDialog::Accepted) return false;
  const QStringList files = box.selectedFiles();
  if (files.isEmpty()) return false;
  dialog.Files = files;
  return true;
}

bool TQtDialogs::ExecuteSave(TSaveDialog& dialog) {
  const QString chosen = QFileDialog::getSaveFileName(m_parent, dialog.Title, dialog.FileName,
                                                      QtFilterList(dialog.Filter));
  if (chosen.isEmpty()) return false;
  dialog.FileName = chosen;
  return true;
}

// Closing the box with Escape counts as No.
bool TQtDialogs::AskYesNo(const QString& title, const QString& text) {
  return QMessageBox::information(m_parent, title, text, QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

// Returns the index in `choices` of the button pressed, wherever the platform's layout puts it.
// The last choice is the way out: it is the default, and Escape gives its index too, 2 of three
// choices. With no choices the result is -1.
int TQtDialogs::AskChoice(const QString& title, const QString& text, const QStringList& choices) {
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, m_parent);
  QList<QAbstractButton*> buttons;
  for (const QString& choice : choices)
    buttons << box.addButton(choice, buttons.size() + 1 == choices.size()
                                         ? QMessageBox::RejectRole
                                         : QMessageBox::AcceptRole);
  if (!buttons.isEmpty()) {
    box.setDefaultButton(qobject_cast<QPushButton*>(buttons.back()));
    box.setEscapeButton(buttons.back());
  }
  box.exec();
  return int(buttons.indexOf(box.clickedButton()));
}

void TQtDialogs::ShowError(const QString& title, const QString& text) {
  QMessageBox::critical(m_parent, title, text);
}
