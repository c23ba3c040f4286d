// The event of the main window as something kept between runs: opening an
// event file or a recording with one beside it, saving by itself, the
// command line and drops.
#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QSignalBlocker>
#include <QSlider>
#include <QTableWidget>
#include <QToolButton>
#include <QUrl>
#include <algorithm>

#include "AppError.h"
#include "FileReader.h"
#include "Form1.h"
#include "MediaPlayer.h"
#include "OffThread.h"
#include "PhotoFacts.h"
#include "PhotoFolder.h"
#include "PhotoKinds.h"

namespace {

bool IsEventFile(const QString& path) {
  return path.endsWith(QStringLiteral(".chronolux"), Qt::CaseInsensitive);
}

// Files the photo list takes: what the reader reads or the area shows.
bool IsPhotoFile(const QString& path) {
  return IsPhotoName(QFile::encodeName(path).toStdString());
}

// "<path> is not a regular file" for a FIFO, device, socket or folder;
// empty otherwise.
QString NotRegularText(const QString& path) {
  return QFile::decodeName(
      QByteArray::fromStdString(NotRegularFileText(QFile::encodeName(path).toStdString())));
}

// Refuses, before anything opens it, a path that is there but is no regular
// file: the open of a FIFO waits for a writer, a device's reads never end.
void RequireRegularFile(const QString& path, const QString& what) {
  const QString text = NotRegularText(path);
  if (!text.isEmpty()) throw TAppError(QStringLiteral("Cannot open %1: %2").arg(what, text));
}

// An event of thousands of photos takes a tenth of a second and more to
// read or write: such files are read and written off the window's thread.
// Small ones take less than a frame and are done in place.
constexpr std::size_t OffThreadPhotos = 1000;
constexpr qint64 OffThreadBytes = 256 * 1024;

void WriteEvent(const TEvent& event, const QString& path) {
  if (event.Photos.size() < OffThreadPhotos) return WriteEventFile(event, path);
  RunOffWindowThread({[&] { WriteEventFile(event, path); }});
}

TEvent ReadEvent(const QString& path) {
  if (QFileInfo(path).size() < OffThreadBytes) return ReadEventFile(path);
  TEvent event;
  RunOffWindowThread({[&] { event = ReadEventFile(path); }});
  return event;
}

}  // namespace

void TForm1::OpenChosenFile(const QString& path, bool askForPhotos) {
  if (IsEventFile(path))
    OpenEventFile(path);
  else
    OpenRecording(path, askForPhotos);
}

void TForm1::OpenEventFile(const QString& path) {
  RequireRegularFile(path, QStringLiteral("the event"));
  // Read and checked whole before anything changes: a bad file leaves the
  // open event as it was.
  OpenEvent(ReadEvent(path), path);
}

void TForm1::OpenEvent(const TEvent& event, const QString& path) {
  const QString name = QFileInfo(path).fileName();
  const TFileType type = FileTypeOf(QFile::encodeName(event.Recording).toStdString());
  if (type == TFileType::Missing)
    throw TAppError(QStringLiteral("Cannot open event \"%1\": its recording \"%2\" is missing")
                        .arg(name, event.Recording));
  if (type != TFileType::Regular)
    throw TAppError(QStringLiteral("Cannot open event \"%1\": its recording %2")
                        .arg(name, NotRegularText(event.Recording)));
  SaveEvent();  // the event being left
  OpenRecordingOnly(event.Recording);
  RestoreEvent(event, path);
}

void TForm1::OpenRecording(const QString& path, bool askForPhotos) {
  RequireRegularFile(path, QStringLiteral("the recording"));
  // Its event is the first file beside it that names it. One of another
  // recording of the same base name (walk.mp3 beside walk.wav) is left to
  // that one; the first free name is where this recording's is kept.
  QString target;
  for (const QString& candidate : EventPathsBeside(path)) {
    if (candidate == m_unreadableEventPath) {
      if (target.isEmpty()) target = candidate;
      break;
    }
    const TFileType type = FileTypeOf(QFile::encodeName(candidate).toStdString());
    if (type == TFileType::Missing) {
      if (target.isEmpty()) target = candidate;
      continue;
    }
    if (type != TFileType::Regular) continue;  // never opened, never written over
    TEvent event;
    try {
      event = ReadEvent(candidate);
    } catch (const TUserError& e) {
      // The recording opens without it, and the file is kept for the user
      // to look at: saving by itself never writes over it.
      m_unreadableEventPath = candidate;
      ReportError(QString::fromUtf8(e.what()));
      if (target.isEmpty()) target = candidate;
      break;
    }
    if (EventNamesRecording(event, path)) return OpenEvent(event, candidate);
  }
  SaveEvent();
  OpenRecordingOnly(path);
  // A new recording starts a new event: the previous pair would map this
  // recording's positions to another's clock.
  Sync.TimeOrigin = 0;
  Sync.TimeShift = 0;
  Sync.Cameras = TCameraSet();
  Sync.GroupCameras();
  emit mappingReset();
  // The photos' order came from the mapping just dropped.
  ResortPhotos();
  CheckBox1->setChecked(false);
  ShowSynchronisation();
  m_eventPath = target;
  m_eventStarted = false;
  m_saveFailureTold = false;
  SetEventNotice(target.isEmpty()
                     ? QStringLiteral("The event files beside this recording belong to other "
                                      "recordings; use Save event as... to keep its event.")
                     : QString());
  ShowCaption();
  if (askForPhotos) Button1ClickPhotoPart(path);
}

void TForm1::ShowCaption() {
  if (!m_player->isOpen()) {
    setWindowTitle(m_versionCaption);
    return;
  }
  const QFileInfo recording(m_player->fileName());
  QString title = recording.fileName();
  const QFileInfo event(m_eventPath);
  if (!m_eventPath.isEmpty() &&
      event.absoluteFilePath() != EventPathBeside(recording.absoluteFilePath())) {
    title += QStringLiteral(" (event %1)")
                 .arg(event.absolutePath() == recording.absolutePath()
                          ? event.fileName()
                          : QDir::toNativeSeparators(event.absoluteFilePath()));
  }
  setWindowTitle(title + QStringLiteral(" - ") + m_versionCaption);
}

void TForm1::RestoreEvent(const TEvent& event, const QString& path) {
  Sync.Photos = event.Photos;
  Sync.TimeOrigin = event.TimeOrigin;
  Sync.TimeShift = event.TimeShift;
  Sync.Cameras = event.Cameras;
  Sync.GroupCameras();
  emit mappingReset();
  // Older files kept the photos in name order; the shown photo follows.
  const std::vector<std::size_t> order = Sync.SortPhotos();
  std::int32_t shownPhoto = -1;
  for (std::size_t i = 0; i < order.size(); ++i)
    if (std::int32_t(order[i]) == event.ShownPhoto) shownPhoto = std::int32_t(i);
  ShownIndex = -1;
  FillPhotoList();
  ShowSynchronisation();
  if (event.Position > 0 && event.Position <= m_player->length()) {
    m_player->setPosition(event.Position);
    const QSignalBlocker detach(TrackBar1);
    TrackBar1->setValue(event.Position);
  }
  UpdateTimeLabels();
  CheckBox1->setChecked(event.Following);

  int missing = 0;
  for (int row = 0; row < ValueListEditor1->rowCount(); ++row) {
    const QString file =
        QFile::decodeName(QByteArray::fromStdString(Sync.Photos[std::size_t(row)].FileName));
    if (QFileInfo::exists(file)) continue;
    ++missing;
    QTableWidgetItem* name = ValueListEditor1->item(row, 0);
    QFont font = name->font();
    font.setStrikeOut(true);
    name->setFont(font);
    name->setForeground(Qt::darkRed);
    name->setToolTip(QStringLiteral("Missing: %1").arg(file));
  }
  if (shownPhoto >= 0) {
    const QSignalBlocker quiet(ValueListEditor1);
    ValueListEditor1->setCurrentCell(shownPhoto, 0);
    ShowListPhoto(shownPhoto, false);
  } else if (Following()) {
    FollowPlayback();  // the photo of the restored moment, as playing would show it
  }
  LastPosition = m_player->position();

  m_eventPath = path;
  m_eventStarted = true;
  m_saveFailureTold = false;
  SetEventNotice(missing == 0 ? QString()
                 : missing == 1
                     ? QStringLiteral("1 photo of this event is missing; it is marked in the list.")
                     : QStringLiteral("%1 photos of this event are missing; they are marked in "
                                      "the list.")
                           .arg(missing));
  ShowCaption();
  emit eventFileUsed(path);
}

namespace {

QString PhotosGiven(const QStringList& filesAndFolders) {
  return filesAndFolders.size() == 1 ? QStringLiteral("\"%1\"").arg(filesAndFolders.front())
                                     : QStringLiteral("the chosen files");
}

}  // namespace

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
  if (m_player->isOpen() && m_eventStarted && !Sync.Photos.empty()) {
    const QString held = Sync.Photos.size() == 1
                             ? QStringLiteral("1 photo")
                             : QStringLiteral("%1 photos").arg(Sync.Photos.size());
    enum { Replace, Add, Keep };
    const int choice = m_dialogs->AskChoice(
        QStringLiteral("Photos"),
        QStringLiteral("This event holds %1. Replace them with the photos given, add these to "
                       "them, or leave the event as it is?")
            .arg(held),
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
    OpenChosenFile(arguments.front(), false);
    if (arguments.size() > 1 && !IsEventFile(arguments.front())) OfferPhotos(arguments.mid(1));
  });
}

TEvent TForm1::CurrentEvent() const {
  TEvent event;
  event.Recording = QFileInfo(m_player->fileName()).absoluteFilePath();
  event.Photos = Sync.Photos;
  event.TimeOrigin = Sync.TimeOrigin;
  event.TimeShift = Sync.TimeShift;
  event.Cameras = Sync.Cameras;
  event.Following = Sync.Following;
  event.Position = m_player->position();
  event.ShownPhoto = ShownIndex;
  return event;
}

void TForm1::SaveEventAs(const QString& path) {
  if (!m_player->isOpen())
    throw TAppError(QStringLiteral("Open a recording before saving its event"));
  const QString text = NotRegularText(path);
  if (!text.isEmpty()) throw TAppError(QStringLiteral("Cannot save event: %1").arg(text));
  WriteEvent(CurrentEvent(), path);
  m_eventPath = path;
  m_eventStarted = true;
  m_saveFailureTold = false;
  SetEventNotice(QString());
  ShowCaption();
  emit eventFileUsed(path);
}

void TForm1::SaveEvent() {
  if (!m_eventStarted || m_eventPath.isEmpty() || !m_player->isOpen()) return;
  if (m_eventPath == m_unreadableEventPath) {
    SetEventNotice(QStringLiteral("Not saved: \"%1\" could not be read and is left as it is; use "
                                  "Save event as... to keep this event.")
                       .arg(QFileInfo(m_eventPath).fileName()));
    return;
  }
  try {
    WriteEvent(CurrentEvent(), m_eventPath);
    if (m_saveFailureTold) SetEventNotice(QString());
    m_saveFailureTold = false;
  } catch (const TUserError& e) {
    // Told once, in the window: a box at every change would stop the work.
    if (m_saveFailureTold) return;
    m_saveFailureTold = true;
    SetEventNotice(QString::fromUtf8(e.what()) +
                   QStringLiteral(". Use Save event as... to keep it elsewhere."));
  }
}

void TForm1::SetEventNotice(const QString& text) {
  if (text == m_eventNotice) return;
  m_eventNotice = text;
  emit eventNoticeChanged(text);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  const bool local = !urls.isEmpty() && std::all_of(urls.begin(), urls.end(),
                                                    [](const QUrl& u) { return u.isLocalFile(); });
  if (local) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  QString opened;
  QStringList photos;
  for (const QUrl& url : event->mimeData()->urls()) {
    const QString path = url.toLocalFile();
    if (IsEventFile(path) || (!QFileInfo(path).isDir() && !IsPhotoFile(path))) {
      if (opened.isEmpty()) opened = path;
    } else {
      photos << path;
    }
  }
  event->acceptProposedAction();
  Guarded([&] {
    if (!opened.isEmpty()) OpenChosenFile(opened, false);
    if (!photos.isEmpty() && !(IsEventFile(opened))) OfferPhotos(photos);
  });
}
