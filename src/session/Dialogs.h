#pragma once

#include <QString>
#include <QStringList>

// A file-open dialog's settings and its result, kept between uses: the
// file chosen last stays in FileName.
struct TOpenDialog {
  QString Title;
  QString Filter;  // "Description|patterns|Description|patterns..."
  QString FileName;
  // Several files may be chosen: all of them in FileNames, in the dialog's
  // order, the first also in FileName.
  bool Several = false;
  QStringList FileNames;
};

// A file-save dialog; the file chosen last stays in FileName.
struct TSaveDialog {
  QString Title;
  QString Filter;  // "Description|patterns|..."
  QString FileName;
};

// A picture-open dialog for several files with a preview of the selected
// picture; the files chosen last stay in Files, in the dialog's order.
struct TOpenPictureDialog {
  QString Title;
  QString Filter;      // "Description|patterns|Description|patterns..."
  QString InitialDir;  // empty: wherever the system opens it
  QStringList Files;
};

// What to export and where; the choices made last stay for the next time.
// A box left unticked leaves that output out.
struct TExportDialog {
  QString Title;
  bool Video = true;
  QString VideoPath;
  int VideoHeight = 1080;  // 1080 or 720
  bool Labels = false;
  QString LabelsPath;  // Audacity label track
  bool Vtt = false;
  QString VttPath;  // WebVTT chapters
  bool Csv = false;
  QString CsvPath;
  bool Photos = false;
  QString PhotosDir;             // corrected copies
  bool PhotoSubSeconds = false;  // their moments to the millisecond too
  bool Web = false;
  QString WebDir;  // the event as a web page
  // Corrected times into the photos' XMP sidecars, new ones named NAME.xmp
  // (Lightroom) rather than NAME.EXT.xmp.
  bool XmpSidecars = false;
  bool LightroomSidecarNames = false;
};

// Every dialog and message box of the window goes through this interface,
// so that tests answer them without a modal loop.
class TDialogs {
 public:
  virtual ~TDialogs() = default;

  // Shows the dialog; true with dialog.FileName set when a file was chosen,
  // false when the user cancelled.
  virtual bool ExecuteOpen(TOpenDialog& dialog) = 0;

  // Shows the picture dialog; true with dialog.Files set when at least one
  // file was chosen, false when the user cancelled.
  virtual bool ExecuteOpenPictures(TOpenPictureDialog& dialog) = 0;

  // Shows the dialog; true with dialog.FileName set when a name was
  // chosen (an existing file confirmed), false when the user cancelled.
  virtual bool ExecuteSave(TSaveDialog& dialog) = 0;

  // An information box with Yes and No; true for Yes.
  virtual bool AskYesNo(const QString& title, const QString& text) = 0;

  // A question with a button for each of `choices`, in their order, the
  // last one also taken by Esc; the index of the one chosen, -1 when the
  // box was closed without a choice (callers take it as the last).
  virtual int AskChoice(const QString& title, const QString& text, const QStringList& choices) = 0;

  // The standard error box: the text under `title` with the error icon.
  virtual void ShowError(const QString& title, const QString& text) = 0;

  // The export dialog; true with its choices set when the user chose to
  // export, false when cancelled.
  virtual bool ExecuteExport(TExportDialog& dialog) = 0;

  // A box with the information icon.
  virtual void ShowInformation(const QString& title, const QString& text) = 0;
};
