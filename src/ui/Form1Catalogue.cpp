// The photo loading of the main window: the folder of the recording or a
// hand-picked set, each photo's capture time, and the list rows.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <memory>
#include <set>

#include "BackgroundTask.h"
#include "CamerasPanel.h"
#include "FileReader.h"
#include "Form1.h"
#include "ImgData.h"
#include "ListThumbnails.h"
#include "MediaPlayer.h"
#include "PhotoArea.h"
#include "PhotoFacts.h"
#include "PhotoFolder.h"
#include "Timeline.h"

namespace {

// Keeps the window disabled while it lives, so no other action starts
// while photos are read; enabled again however the loading ends.
class TWindowDisabled {
 public:
  explicit TWindowDisabled(QWidget* window) : m_window(window) { m_window->setEnabled(false); }
  ~TWindowDisabled() { m_window->setEnabled(true); }
  TWindowDisabled(const TWindowDisabled&) = delete;
  TWindowDisabled& operator=(const TWindowDisabled&) = delete;

 private:
  QWidget* m_window;
};

std::string NativePath(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

}  // namespace

void TForm1::Button1ClickPhotoPart(const QString& soundPath) {
  if (!m_dialogs->AskYesNo(QStringLiteral("Information"),
                           QStringLiteral("Guess images *.jpg placed in same folder?")))
    return;
  const TWindowDisabled disabled(this);
  // Lets the window show itself disabled before the reading holds it.
  QCoreApplication::processEvents();
  const QString folder = QFileInfo(soundPath).absolutePath();
  std::vector<std::string> paths;
  TBackgroundTask::RunAndWait({[&] { paths = ListFolderPhotos(NativePath(folder)); }});
  LoadPhotos(std::move(paths), QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(folder)));
}

bool TForm1::PickPhotoPaths(std::vector<std::string>& paths) {
  // Starts where the last recording was chosen, if one was.
  OpenPictureDialog1.InitialDir =
      OpenDialog1.FileName.isEmpty() ? QString() : QFileInfo(OpenDialog1.FileName).absolutePath();
  if (!m_dialogs->ExecuteOpenPictures(OpenPictureDialog1)) return false;
  return TakePhotoPaths(OpenPictureDialog1.Files, paths, false);
}

void TForm1::Button2ClickPhotoPart() {
  const TWindowDisabled disabled(this);
  QCoreApplication::processEvents();
  std::vector<std::string> paths;
  if (PickPhotoPaths(paths)) LoadPhotos(std::move(paths), QStringLiteral("the chosen files"));
}

void TForm1::AddPhotosFromDialog() {
  Guarded([&] {
    Panel3->hide();
    SpeedButton1->show();
    const TWindowDisabled disabled(this);
    QCoreApplication::processEvents();
    std::vector<std::string> paths;
    if (PickPhotoPaths(paths)) AddPhotos(std::move(paths));
  });
}

bool TForm1::TakePhotoPaths(const QStringList& filesAndFolders, std::vector<std::string>& paths,
                            bool folders) {
  QStringList refused;
  for (const QString& item : filesAndFolders) {
    const std::string native = NativePath(QFileInfo(item).absoluteFilePath());
    const TFileType type = FileTypeOf(native);
    if (type == TFileType::Folder && folders) {
      for (std::string& photo : ListFolderPhotos(native)) paths.push_back(std::move(photo));
      continue;
    }
    if (type == TFileType::Folder || type == TFileType::Other)
      // A FIFO's open or a device's reads may never end; a folder where a
      // photo is expected is none.
      refused << QFile::decodeName(QByteArray::fromStdString(NotRegularFileText(native)));
    else
      paths.push_back(native);  // a missing one is listed as missing
  }
  if (!refused.isEmpty()) ReportError(refused.join(u'\n'));
  return refused.size() < filesAndFolders.size() || filesAndFolders.isEmpty();
}

void TForm1::AddPhotos(std::vector<std::string> paths) {
  m_session->AddPhotos(std::move(paths));
  ResortPhotos();
  ShowSynchronisation();
  UpdateTimeLabels();
  m_session->SaveEventAfterChange();
}

void TForm1::SetRawBesideJpeg(bool both) {
  Guarded([&] {
    const TWindowDisabled disabled(this);
    m_session->SetRawBesideJpeg(both);
    m_session->ResortPhotos();
    FillPhotoList();
    // The photo on screen stays selected (a raw file gives way to its JPEG).
    const std::int32_t shown = m_session->ShownIndex();
    if (shown >= 0 && shown < ValueListEditor1->RowCount()) {
      const QSignalBlocker quiet(ValueListEditor1);
      ValueListEditor1->SetCurrentCell(shown, 0);
    }
    ShowSynchronisation();
    m_session->SaveEventAfterChange();
  });
}

void TForm1::LoadPhotos(std::vector<std::string> paths, const QString& where) {
  m_session->SetPhotos(std::move(paths));
  ShowNewPhotos(where);
  // The recording's clock, read before these photos came, is their first
  // guess.
  if (m_session->RecordingStart().isValid() && !m_session->HasMapping())
    m_session->PlaceByRecordingStart();
  m_session->SaveEventAfterChange();
}

void TForm1::ShowNewPhotos(const QString& where) {
  FillPhotoList();
  if (m_camerasPanel) m_camerasPanel->Refresh();
  // The old photo (or a notice about the set that is gone) does not stay
  // under the new list; an empty list alone would look like nothing happened.
  ClearShownPhoto();
  if (m_session->Sync().Photos.empty())
    Image1->ShowNotice(QStringLiteral("No photos in %1").arg(where));
}

void TForm1::FillPhotoList() {
  RelistPhotos({});
}

void TForm1::RelistPhotos(const std::vector<std::size_t>& order) {
  // Row changes here must not run the click handler, which would show and
  // seek.
  const QSignalBlocker quiet(ValueListEditor1);
  m_session->ReleaseHold();
  // One reset or one layout change, however many photos: the rows' texts
  // are made as they are drawn.
  bool reordered = false;
  if (order.empty())
    ValueListEditor1->PhotoModel().Refill();
  else
    reordered = ValueListEditor1->PhotoModel().Reorder(order);
  m_listThumbnails->Refill();
  // The same texts in another order need no other widths; the marks go
  // with their photos, and the synchronisation shown next moves them.
  if (reordered) {
    Timeline1->reorderMarks(order);
    return;
  }
  FitListColumns();
  UpdateTimelineMarks();
  SchedulePhotoChange();
}

bool TForm1::SeveralCameras() const {
  const TSyncState& sync = m_session->Sync();
  std::size_t withPhotos = 0;
  for (std::size_t camera = 0; camera < sync.Cameras.Cameras.size(); ++camera)
    if (sync.PhotoCount(camera) > 0) ++withPhotos;
  return withPhotos > 1;
}

void TForm1::FitListColumns() {
  QHeaderView* header = ValueListEditor1->horizontalHeader();
  const bool severalCameras = SeveralCameras();
  {
    const QScopedValueRollback sizing(m_sizingColumns, true);
    ValueListEditor1->setColumnHidden(CameraColumn, !severalCameras);
    // Widths the user set are kept; otherwise names, times and cameras show whole.
    if (!m_columnsSetByUser && ValueListEditor1->RowCount() > 0) {
      for (int column = 0; column < TPhotoListModel::ColumnCount; ++column)
        if (!ValueListEditor1->isColumnHidden(column))
          ValueListEditor1->resizeColumnToContents(column);
      // The small pictures come after the fill: their room is kept now, so
      // that a name is not cut once its picture is beside it.
      if (ValueListEditor1->PhotoModel()
              .index(0, TPhotoListModel::NameColumn)
              .data(Qt::DecorationRole)
              .isNull())
        ValueListEditor1->setColumnWidth(
            0, ValueListEditor1->columnWidth(0) + ValueListEditor1->iconSize().width() +
                   (ValueListEditor1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1) * 4);
    }
  }
  // The list widens to show its columns, up to half the window.
  const int needed = header->length() + ValueListEditor1->verticalScrollBar()->sizeHint().width() +
                     2 * ValueListEditor1->frameWidth();
  QList<int> sizes = Splitter1->sizes();
  if (sizes.size() != 2 || sizes[0] >= needed) return;
  const int total = sizes[0] + sizes[1];
  sizes[0] = std::min(needed, total / 2);
  sizes[1] = total - sizes[0];
  if (sizes[0] > Splitter1->sizes()[0]) Splitter1->setSizes(sizes);
}

void TForm1::ListColumnsResized() {
  if (!m_sizingColumns) m_columnsSetByUser = true;
}

QByteArray TForm1::ListHeaderState() const {
  // Only widths the user chose are kept: the others follow the content.
  return m_columnsSetByUser ? ValueListEditor1->horizontalHeader()->saveState() : QByteArray();
}

void TForm1::RestoreListHeaderState(const QByteArray& state) {
  if (state.isEmpty()) return;
  const QScopedValueRollback sizing(m_sizingColumns, true);
  if (ValueListEditor1->horizontalHeader()->restoreState(state)) m_columnsSetByUser = true;
  ValueListEditor1->setColumnHidden(CameraColumn, !SeveralCameras());
}
