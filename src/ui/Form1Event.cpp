// The event of the main window as something kept between runs: what the
// session opened or restored, shown; the command line and drops.
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QUrl>
#include <algorithm>

#include "Form1.h"
#include "MediaPlayer.h"
#include "PhotoKinds.h"

namespace {

// Files the photo list takes: the kinds the photo area shows.
bool IsPhotoFile(const QString& path) {
  return IsPhotoName(QFile::encodeName(path).toStdString());
}

// A command-line argument that is a recording: no event, photo or folder.
bool IsRecordingArgument(const QString& path) {
  return !TSession::IsEventFile(path) && !QFileInfo(path).isDir() && !IsPhotoFile(path);
}

QString PhotosGiven(const QStringList& filesAndFolders) {
  return filesAndFolders.size() == 1 ? QStringLiteral("\"%1\"").arg(filesAndFolders.front())
                                     : QStringLiteral("the chosen files");
}

}  // namespace

void TForm1::OpenChosenFile(const QString& path, bool askForPhotos) {
  if (TSession::IsEventFile(path))
    OpenEventFile(path);
  else
    OpenRecording(path, askForPhotos);
}

void TForm1::OpenEventFile(const QString& path) {
  const bool wasOpen = Player().isOpen();
  try {
    m_session->OpenEventFile(path);
  } catch (...) {
    // The event open before stays as it was; one that closed looks closed.
    if (wasOpen && !Player().isOpen()) ShowNothingOpen();
    throw;
  }
  ShowRecordingOpened();
  ShowRestoredEvent();
}

void TForm1::OpenRecording(const QString& path, bool askForPhotos) {
  const bool wasOpen = Player().isOpen();
  TSession::TOpened opened;
  try {
    opened = m_session->OpenRecording(path);
  } catch (...) {
    // The event open before stays as it was; one that closed looks closed.
    if (wasOpen && !Player().isOpen()) ShowNothingOpen();
    throw;
  }
  ShowRecordingOpened();
  if (opened == TSession::TOpened::Event)
    ShowRestoredEvent();
  else if (!OfferRestOfTake(path, askForPhotos))
    ShowFreshRecording(path, askForPhotos);
}

void TForm1::ShowFreshRecording(const QString& path, bool askForPhotos) {
  // The photos' order came from the mapping just dropped.
  ResortPhotos();
  CheckBox1->setChecked(false);
  ShowSynchronisation();
  ShowCaption();
  if (askForPhotos) Button1ClickPhotoPart(path);
}

void TForm1::ShowCaption() {
  setWindowTitle(m_session->Title(m_versionCaption));
}

void TForm1::ShowRestoredEvent() {
  ClearShownPhoto();
  FillPhotoList();
  ShowSynchronisation();
  const std::int32_t position = m_session->RestoredPosition();
  if (position > 0 && position <= Player().length()) {
    Player().setPosition(position);
    const QSignalBlocker detach(TrackBar1);
    TrackBar1->setValue(position);
  }
  UpdateTimeLabels();
  // The box's change does what switching following on or off does.
  CheckBox1->setChecked(m_session->Following());

  for (const std::size_t row : m_session->MissingPhotos()) {
    if (int(row) >= ValueListEditor1->RowCount()) continue;
    ValueListEditor1->PhotoModel().MarkMissing(
        row, QFile::decodeName(QByteArray::fromStdString(m_session->Sync().Photos[row].FileName)));
  }
  const std::int32_t shownPhoto = m_session->RestoredShownPhoto();
  if (shownPhoto >= 0) {
    const QSignalBlocker quiet(ValueListEditor1);
    ValueListEditor1->SetCurrentCell(shownPhoto, 0);
    ShowListPhoto(shownPhoto, false);
  } else if (m_session->Following()) {
    FollowPlayback();  // the photo of the restored moment, as playing would show it
  }
  m_session->SetLastPosition(Player().position());
  ShowCaption();
}

void TForm1::ReplacePhotos(const QStringList& filesAndFolders) {
  std::vector<std::string> paths;
  if (!TakePhotoPaths(filesAndFolders, paths)) return;
  LoadPhotos(std::move(paths), PhotosGiven(filesAndFolders));
}

void TForm1::OfferPhotos(const QStringList& filesAndFolders) {
  std::vector<std::string> paths;
  if (!TakePhotoPaths(filesAndFolders, paths)) return;
  // The photos of a saved event are the user's work: never replaced
  // without a word.
  const std::size_t held = m_session->Sync().Photos.size();
  if (Player().isOpen() && m_session->EventStarted() && held > 0) {
    const QString photos =
        held == 1 ? QStringLiteral("1 photo") : QStringLiteral("%1 photos").arg(held);
    enum { Replace, Add, Keep };
    const int choice = m_dialogs->AskChoice(
        QStringLiteral("Photos"),
        QStringLiteral("This event holds %1. Replace them with the photos given, add these to "
                       "them, or leave the event as it is?")
            .arg(photos),
        {QStringLiteral("Replace"), QStringLiteral("Add to them"), QStringLiteral("Cancel")});
    if (choice == Add) return AddPhotos(std::move(paths));
    if (choice != Replace) return;
  }
  LoadPhotos(std::move(paths), PhotosGiven(filesAndFolders));
}

void TForm1::OpenArguments(const QStringList& arguments) {
  if (arguments.isEmpty()) return;
  Guarded([&] {
    Panel3->hide();
    SpeedButton1->show();
    // The recordings given first open together; the photos and folders follow.
    QStringList recordings{arguments.front()};
    qsizetype next = 1;
    if (!TSession::IsEventFile(arguments.front()))
      for (; next < arguments.size() && IsRecordingArgument(arguments[next]); ++next)
        recordings << arguments[next];
    if (recordings.size() > 1)
      OpenRecordings(recordings, false);
    else
      OpenChosenFile(arguments.front(), false);
    if (arguments.size() > next && !TSession::IsEventFile(arguments.front()))
      OfferPhotos(arguments.mid(next));
  });
}

void TForm1::SaveEventAs(const QString& path) {
  m_session->SaveEventAs(path);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  const bool local = !urls.isEmpty() && std::all_of(urls.begin(), urls.end(),
                                                    [](const QUrl& u) { return u.isLocalFile(); });
  if (local) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  QString opened;
  QStringList recordings, photos;
  for (const QUrl& url : event->mimeData()->urls()) {
    const QString path = url.toLocalFile();
    if (TSession::IsEventFile(path) || (!QFileInfo(path).isDir() && !IsPhotoFile(path))) {
      if (opened.isEmpty()) opened = path;
      if (!TSession::IsEventFile(path)) recordings << path;
    } else {
      photos << path;
    }
  }
  event->acceptProposedAction();
  Guarded([&] {
    // Several recordings dropped at once are one event's.
    if (recordings.size() > 1 && !TSession::IsEventFile(opened))
      OpenRecordings(recordings, false);
    else if (!opened.isEmpty())
      OpenChosenFile(opened, false);
    if (!photos.isEmpty() && !TSession::IsEventFile(opened)) OfferPhotos(photos);
  });
}
