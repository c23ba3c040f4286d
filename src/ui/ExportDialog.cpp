// The export dialog: which outputs, where, the video's size and the
// sidecars' naming.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "QtDialogs.h"

namespace {

// A row of the dialog: a box to tick, the path, and a button to choose it.
struct TOutputRow {
  // Both widgets are children of the dialog, so these pointers are valid only as long as it
  // exists.
  QCheckBox* Box;
  QLineEdit* Path;
};

TOutputRow AddRow(QDialog& box, QGridLayout* grid, const QString& caption, bool ticked,
                  const QString& path, bool folder, const QString& filter) {
  // An empty QGridLayout already counts one row, so the first output lands in row 1 and row 0
  // stays empty. Each later call takes the row below the last one used.
  const int row = grid->rowCount();
  auto* tick = new QCheckBox(caption, &box);
  tick->setChecked(ticked);
  auto* edit = new QLineEdit(path, &box);
  edit->setMinimumWidth(360);
  auto* choose = new QPushButton(QStringLiteral("..."), &box);
  // The click comes after AddRow has returned, so the widget pointers, the flag and the filter are
  // captured by value. The dialog can be captured by reference because it outlives its button.
  QObject::connect(choose, &QPushButton::clicked, &box, [&box, edit, tick, folder, filter] {
    const QString chosen =
        folder ? QFileDialog::getExistingDirectory(&box, QString(), edit->text())
               : QFileDialog::getSaveFileName(&box, QString(), edit->text(), filter);
    // A cancelled chooser returns an empty string; the path and the tick then stay as they were.
    if (chosen.isEmpty()) return;
    edit->setText(chosen);
    // Choosing a path also ticks the output; typing one into the field does not.
    tick->setChecked(true);
  });
  grid->addWidget(tick, row, 0);
  grid->addWidget(edit, row, 1);
  grid->addWidget(choose, row, 2);
  return {tick, edit};
}

}  // namespace

// Fills the controls from the given settings, runs the dialog modally and copies everything back
// only when it is accepted. After a cancel it returns false with the settings untouched. Paths
// come back as typed, even those of rows that are not ticked.
bool TQtDialogs::ExecuteExport(TExportDialog& dialog) {
  QDialog box(m_parent);
  box.setWindowTitle(dialog.Title);
  auto* grid = new QGridLayout(&box);
  const TOutputRow video = AddRow(box, grid, QObject::tr("Video"), dialog.Video, dialog.VideoPath,
                                  false, QStringLiteral("MP4 video (*.mp4)"));
  auto* size = new QComboBox(&box);
  // The height travels as the item's data and is read back with currentData(), so the caption can
  // change without affecting the result.
  size->addItem(QStringLiteral("1920 x 1080"), 1080);
  size->addItem(QStringLiteral("1280 x 720"), 720);
  // Any height other than 720 selects the first entry: 480, for example, would come back as 1080
  // after Export.
  size->setCurrentIndex(dialog.VideoHeight == 720 ? 1 : 0);
  grid->addWidget(size, grid->rowCount(), 1, Qt::AlignLeft);
  const TOutputRow labels = AddRow(box, grid, QObject::tr("Audacity labels"), dialog.Labels,
                                   dialog.LabelsPath, false, QStringLiteral("Label track (*.txt)"));
  const TOutputRow vtt = AddRow(box, grid, QObject::tr("WebVTT chapters"), dialog.Vtt,
                                dialog.VttPath, false, QStringLiteral("WebVTT (*.vtt)"));
  const TOutputRow csv = AddRow(box, grid, QObject::tr("CSV"), dialog.Csv, dialog.CsvPath, false,
                                QStringLiteral("CSV (*.csv)"));
  // For a folder row the filter is not used, hence the empty string.
  const TOutputRow photos = AddRow(box, grid, QObject::tr("Corrected photos into"), dialog.Photos,
                                   dialog.PhotosDir, true, QString());
  // Photos placed at their shutters know their moment to the millisecond.
  auto* subSeconds =
      new QCheckBox(QObject::tr("with sub-seconds (where the photo has the field)"), &box);
  subSeconds->setObjectName(QStringLiteral("ExportSubSeconds"));
  subSeconds->setChecked(dialog.PhotoSubSeconds);
  // Not tied to the photos' tick: its value is handed back whether or not photos are exported.
  grid->addWidget(subSeconds, grid->rowCount(), 1, Qt::AlignLeft);
  const TOutputRow web =
      AddRow(box, grid, QObject::tr("Web page into"), dialog.Web, dialog.WebDir, true, QString());
  // Sidecars go beside the photos: no path to choose, only their naming.
  auto* sidecars = new QCheckBox(QObject::tr("Corrected times into XMP sidecars"), &box);
  sidecars->setObjectName(QStringLiteral("XmpSidecars"));
  sidecars->setChecked(dialog.XmpSidecars);
  auto* naming = new QComboBox(&box);
  naming->setObjectName(QStringLiteral("XmpSidecarNames"));
  naming->addItem(QObject::tr("NAME.EXT.xmp (darktable, digiKam)"));
  naming->addItem(QObject::tr("NAME.xmp (Lightroom)"));
  naming->setCurrentIndex(dialog.LightroomSidecarNames ? 1 : 0);
  // Taken once for both widgets: adding the box makes the grid grow, so asking again would put the
  // naming one row lower.
  const int sidecarRow = grid->rowCount();
  grid->addWidget(sidecars, sidecarRow, 0);
  grid->addWidget(naming, sidecarRow, 1, Qt::AlignLeft);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &box);
  // Only the caption changes; the button keeps its accept role and still triggers accepted.
  buttons->button(QDialogButtonBox::Ok)->setText(QObject::tr("Export"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
  grid->addWidget(buttons, grid->rowCount(), 0, 1, 3);
  // Escape and the window's close button end here too, as a rejection.
  if (box.exec() != QDialog::Accepted) return false;

  dialog.Video = video.Box->isChecked();
  dialog.VideoPath = video.Path->text();
  dialog.VideoHeight = size->currentData().toInt();
  dialog.Labels = labels.Box->isChecked();
  dialog.LabelsPath = labels.Path->text();
  dialog.Vtt = vtt.Box->isChecked();
  dialog.VttPath = vtt.Path->text();
  dialog.Csv = csv.Box->isChecked();
  dialog.CsvPath = csv.Path->text();
  dialog.Photos = photos.Box->isChecked();
  dialog.PhotosDir = photos.Path->text();
  dialog.PhotoSubSeconds = subSeconds->isChecked();
  dialog.Web = web.Box->isChecked();
  dialog.WebDir = web.Path->text();
  dialog.XmpSidecars = sidecars->isChecked();
  // Names are told apart by position, so this index and the one set above must follow the order in
  // which the two entries were added.
  dialog.LightroomSidecarNames = naming->currentIndex() == 1;
  return true;
}

// Returns only after the user has dismissed the box.
void TQtDialogs::ShowInformation(const QString& title, const QString& text) {
  QMessageBox::information(m_parent, title, text);
}
