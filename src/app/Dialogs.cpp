/*
 * Carries out dialog requests with Qt's static, modal dialogs, each parented to m_parent, and
 * hands the user's answer back as a plain value.
 */
#include "Dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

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
  const QString chosen =
      QFileDialog::getOpenFileName(m_parent, dialog.Title, dir, QtFilterList(dialog.Filter));
  // Cancelling gives an empty string; FileName then keeps its old value.
  if (chosen.isEmpty()) return false;
  dialog.FileName = chosen;
  return true;
}

bool TQtDialogs::AskYesNo(const QString& title, const QString& text) {
  return QMessageBox::information(m_parent, title, text, QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

void TQtDialogs::ShowError(const QString& title, const QString& text) {
  QMessageBox::critical(m_parent, title, text);
}
