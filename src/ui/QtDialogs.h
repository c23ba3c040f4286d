#pragma once

#include "Dialogs.h"

class QWidget;

// The dialogs and boxes of Qt Widgets.
class TQtDialogs : public TDialogs {
 public:
  explicit TQtDialogs(QWidget* parent) : m_parent(parent) {}
  bool ExecuteOpen(TOpenDialog& dialog) override;
  bool ExecuteOpenPictures(TOpenPictureDialog& dialog) override;
  bool ExecuteSave(TSaveDialog& dialog) override;
  bool AskYesNo(const QString& title, const QString& text) override;
  int AskChoice(const QString& title, const QString& text, const QStringList& choices) override;
  void ShowError(const QString& title, const QString& text) override;
  bool ExecuteExport(TExportDialog& dialog) override;
  void ShowInformation(const QString& title, const QString& text) override;

 private:
  QWidget* m_parent;
};

// "Sound files|*.wav; *.mp3|All files |*.*" as Qt writes a filter list:
// "Sound files (*.wav *.mp3);;All files  (*.*)".
QString QtFilterList(const QString& filter);
