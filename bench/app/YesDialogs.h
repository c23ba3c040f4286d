#pragma once

// Dialogs for benchmarks that drive the window: the recording named, every
// question answered yes, errors printed.

#include <cstdio>

#include "Dialogs.h"

class TYesDialogs : public TDialogs {
 public:
  QString Recording;
  bool ExecuteOpen(TOpenDialog& dialog) override {
    dialog.FileName = Recording;
    return true;
  }
  bool ExecuteOpenPictures(TOpenPictureDialog&) override { return false; }
  bool ExecuteSave(TSaveDialog&) override { return false; }
  bool AskYesNo(const QString&, const QString&) override { return true; }
  // The first choice: what a question's "yes" is.
  int AskChoice(const QString&, const QString&, const QStringList&) override { return 0; }
  void ShowError(const QString&, const QString& text) override {
    std::fprintf(stderr, "error: %s\n", qUtf8Printable(text));
  }
  bool ExecuteExport(TExportDialog&) override { return false; }
  void ShowInformation(const QString&, const QString&) override {}
};
