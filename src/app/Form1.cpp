#include "Form1.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalBlocker>
#include <QSlider>
#include <QStandardPaths>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>

#include "AppError.h"
#include "AudioDecoder.h"
#include "CamerasPanel.h"
#include "ImgData.h"
#include "ListThumbnails.h"
#include "MediaPlayer.h"
#include "OffThread.h"
#include "PhotoArea.h"
#include "RecordingClock.h"
#include "RecordingWatch.h"
#include "Rendering.h"
#include "Thumbnails.h"
#include "Timeline.h"
#include "TransportBar.h"

namespace {

// Sets a label's text and lets its width follow it.
void SetLabel(QLabel* label, const QString& text) {
  label->setText(text);
  label->adjustSize();
}

// Stops the poll while it lives and restarts it after, so the next tick comes
// a full interval later; undone on every way out.
class TPollPause {
 public:
  explicit TPollPause(QTimer* timer) : m_timer(timer) { m_timer->stop(); }
  ~TPollPause() { m_timer->start(); }
  TPollPause(const TPollPause&) = delete;
  TPollPause& operator=(const TPollPause&) = delete;

 private:
  QTimer* m_timer;
};

}  // namespace

TForm1::TForm1() : TForm1(nullptr, nullptr) {}

TForm1::TForm1(std::unique_ptr<MediaPlayer> player, std::unique_ptr<TDialogs> dialogs,
               QWidget* parent)
    : QWidget(parent),
      m_player(player ? std::move(player) : std::make_unique<MediaPlayer>()),
      m_dialogs(dialogs ? std::move(dialogs) : std::make_unique<TQtDialogs>(this)) {
  m_loader = new TPhotoLoader(2, TPhotoLoader::DefaultBudget, this);
  connect(m_loader, &TPhotoLoader::shown, this, &TForm1::OnPhotoShown);
  BuildControls();
  connect(Image1, &TPhotoArea::resized, this, &TForm1::RefitShownPhoto);
  // One source of thumbnails for the list and the timeline's hover.
  auto* thumbnails = new TThumbnailSource(this);
  Timeline1->setThumbnails(thumbnails);
  m_listThumbnails = new TListThumbnails(
      ValueListEditor1,
      [this](int row) {
        return row >= 0 && std::size_t(row) < Sync.Photos.size()
                   ? QString::fromStdString(Sync.Photos[std::size_t(row)].FileName)
                   : QString();
      },
      thumbnails, this);
  FormCreate();
}

TForm1::~TForm1() {
  // Its worker stops, and it leaves the list, before the list goes.
  delete m_listThumbnails;
  m_listThumbnails = nullptr;
  // The transport bar must not outlive the player it points to.
  if (MediaPlayer1) MediaPlayer1->setPlayer(nullptr);
  // A read of the recording's clock still going would outlive the window,
  // and at the end of the program Qt's own data.
  for (const QPointer<QThread>& thread : m_clockThreads)
    if (thread) thread->wait();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  const bool press =
      event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
  if (press && watched == ValueListEditor1->viewport()) {
    // Only the left button picks a photo; the others would move the row
    // (and so show and seek) without the user meaning it.
    if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return true;
    m_pressMovedRow = false;
  } else if (event->type() == QEvent::ShortcutOverride && watched == TrackBar1) {
    // The track bar keeps its own plain arrows, a millisecond a step.
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) &&
        key->modifiers() == Qt::NoModifier)
      event->accept();
  } else if (event->type() == QEvent::KeyRelease) {
    // The control's own reaction to the key (a button press, a tick) runs too.
    ValueListEditor1KeyUp(static_cast<QKeyEvent*>(event));
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::ReportError(const QString& message) {
  QString text = message;
  if (!text.endsWith(u'.')) text += u'.';
  try {
    m_dialogs->ShowError(QGuiApplication::applicationDisplayName(), text);
  } catch (...) {
    // The error box itself failed; nothing is left to tell the user with.
    qWarning("%s", qUtf8Printable(text));
  }
}

void TForm1::UpdateOpenState() {
  // Scrubbing a recording that is not there could only fail.
  TrackBar1->setEnabled(m_player->isOpen());
}

void TForm1::ShowNothingOpen() {
  {
    // The range change would seek, through the change handler.
    const QSignalBlocker detach(TrackBar1);
    TrackBar1->setRange(0, 0);
    TrackBar1->setValue(0);
  }
  for (QLabel* label : {Label1, l_timewrld}) SetLabel(label, QStringLiteral("<>"));
  Timeline1->clear();
  Timeline1->hide();
  // The next recording's first poll acts, whatever its position.
  LastPosition = -1;
}

void TForm1::ShowNoSoundOutput(const QString& message) {
  // Said in passing, in the window: playback goes on, on a silent clock.
  SoundStatus->setText(message);
  SoundStatus->setToolTip(message);
  SoundStatus->show();
}

bool TForm1::Following() const {
  return Sync.Following;
}

void TForm1::FormCreate() {
  Guarded([&] {
    ShowVersionCaption();
    SpeedButton1->hide();
    // Numbers written by the reader follow the user's regional settings.
    ImgData = std::make_unique<TimgData>(255);
    ImgData->Context.DecimalSeparator = m_regional.DecimalSeparator().toStdString();
    Sync.TimeOrigin = 0;
    Sync.TimeShift = 0;
  });
}

void TForm1::FormClose() {
  SaveEvent();
  ImgData.reset();
}

void TForm1::closeEvent(QCloseEvent* event) {
  FormClose();
  QWidget::closeEvent(event);
}

bool TForm1::HasMapping() const {
  return Sync.UsesCameras() || Sync.TimeOrigin != 0 || Sync.TimeShift != 0;
}

void TForm1::ShowSynchronisation() {
  const bool none = Sync.TimeOrigin == 0 && Sync.TimeShift == 0;
  SetLabel(L_torigin, none ? QStringLiteral("<>") : m_regional.FormatDateTime(Sync.TimeOrigin));
  SetLabel(L_tshift, none ? QStringLiteral("<>") : QString::number(Sync.TimeShift));
  UpdateTimelineMarks();
  SchedulePhotoChange();
  if (m_camerasPanel) m_camerasPanel->Refresh();
}

void TForm1::ResortPhotos() {
  const std::int32_t current = CurrentPhotoRow();
  const std::vector<std::size_t> order = Sync.SortPhotos();
  // Indices follow their photos to the new places.
  auto moved = [&](std::int32_t old) -> std::int32_t {
    if (old < 0) return old;
    for (std::size_t i = 0; i < order.size(); ++i)
      if (order[i] == std::size_t(old)) return std::int32_t(i);
    return -1;
  };
  ShownIndex = moved(ShownIndex);
  const std::int32_t held = moved(m_heldIndex);
  // The moment that keeps it held is a photo too, not a place in the list.
  const std::int32_t heldMoment = moved(m_heldMoment);
  FillPhotoList();
  m_heldIndex = held;
  m_heldMoment = heldMoment;
  if (current >= 0) {
    const QSignalBlocker quiet(ValueListEditor1);
    ValueListEditor1->setCurrentCell(moved(current),
                                     std::max(0, ValueListEditor1->currentColumn()));
  }
}

void TForm1::UpdateTimelineMarks() {
  std::vector<TTimelineMark> marks;
  // Without a synchronisation the photos have no place in the recording.
  const bool synchronised = HasMapping();
  if (synchronised && m_player->isOpen()) {
    // Shared by each camera's marks.
    std::vector<QString> cameraNames;
    for (const auto& camera : Sync.Cameras.Cameras)
      cameraNames.push_back(QString::fromStdString(camera.Name));
    marks.reserve(Sync.Photos.size());
    for (std::size_t i = 0; i < Sync.Photos.size(); ++i) {
      const tpic& photo = Sync.Photos[i];
      const int camera = Sync.CameraOf(i);
      // The list's texts where they are this photo's (a camera dragged
      // moves the marks, not the rows).
      const bool listed = i < m_photoTexts.size() && m_photoTexts[i].FileName == photo.FileName &&
                          m_photoTexts[i].ShotTime == photo.ShotTime;
      TPhotoTexts made;
      const TPhotoTexts& texts = listed ? m_photoTexts[i] : (made = MakePhotoTexts(photo));
      marks.push_back({Sync.PhotoPosition(i), texts.Name, texts.Time, texts.Path, camera,
                       camera >= 0 && std::size_t(camera) < cameraNames.size()
                           ? cameraNames[std::size_t(camera)]
                           : QString()});
    }
  }
  Timeline1->setMarks(std::move(marks));
}

void TForm1::RefreshClock() {
  if (!m_player->isOpen()) return;
  const std::int32_t position = m_player->position();
  SetLabel(Label1, m_regional.FormatRecTime(position));
  {
    // Moving the track bar here must not run its change handler, which seeks.
    const QSignalBlocker detach(TrackBar1);
    TrackBar1->setValue(position);
  }
  Timeline1->setPlayhead(position);
}

void TForm1::DisplayTimerTimer() {
  Guarded([&] { RefreshClock(); });
}

void TForm1::OnPlayerStateChanged() {
  const bool playing = m_player->state() == MediaPlayer::State::Playing;
  Timeline1->setFollowPlayhead(playing);
  if (playing)
    DisplayTimer->start();
  else
    DisplayTimer->stop();
  Guarded([&] { RefreshClock(); });
  SchedulePhotoChange();
}

void TForm1::SchedulePhotoChange() {
  PhotoTimer->stop();
  if (!Following() || m_player->state() != MediaPlayer::State::Playing) return;
  const std::int64_t position = m_player->position();
  // A photo comes on screen once the wall-clock time, taken the lead ahead
  // of the position, reaches its shot time.
  std::int64_t next = -1;
  for (std::size_t i = 0; i < Sync.Photos.size(); ++i) {
    const std::int64_t moment = Sync.PhotoPosition(i) - TSyncState::WorldTimeLeadMs;
    if (moment > position && (next < 0 || moment < next)) next = moment;
  }
  if (next < 0 || next > std::int64_t(m_player->length())) return;
  // Recording time passes `speed` times as fast as the timer's; rounded up,
  // so that the change is never early by more than the position's rounding.
  const double wait = std::ceil(double(next - position) / m_player->speed());
  PhotoTimer->start(int(std::min(wait, 24.0 * 3600 * 1000)));
}

void TForm1::StepSpeed(int direction) {
  static constexpr double Steps[] = {0.5, 0.75, 1.0, 1.25, 1.5, 2.0};
  const double now = m_player->speed();
  double next = now;
  if (direction > 0) {
    const auto up =
        std::find_if(std::begin(Steps), std::end(Steps), [&](double s) { return s > now; });
    if (up != std::end(Steps)) next = *up;
  } else {
    const auto down =
        std::find_if(std::rbegin(Steps), std::rend(Steps), [&](double s) { return s < now; });
    if (down != std::rend(Steps)) next = *down;
  }
  m_player->setSpeed(next);
}

void TForm1::OnSpeedChanged() {
  ShowSpeed();
  // Both timers turn recording time into waiting time: re-armed at the new speed.
  DisplayTimer->setInterval(DisplayInterval());
  Guarded([&] { RefreshClock(); });
  SchedulePhotoChange();
}

void TForm1::PhotoTimerTimer() {
  Guarded([&] {
    if (m_player->isOpen() && Following()) FollowPlayback();
  });
  // Early by a rounding (the shot time falls inside a millisecond): armed
  // again for what remains, never for zero.
  SchedulePhotoChange();
}

void TForm1::SeekKeepingPlay(std::int64_t target) {
  // A place chosen now overrides the seek of a photo clicked before and
  // still on its way.
  m_afterShown = {};
  const bool playing = m_player->state() == MediaPlayer::State::Playing;
  target = std::clamp<std::int64_t>(target, 0, m_player->length());
  SeekTo(target);
  // The next poll acts even should playback come back to where it last saw it.
  LastPosition = -1;
  // At the very end play() would start over from 0.
  if (playing && target < m_player->length()) m_player->play();
  UpdateTimeLabels();
  RefreshClock();
  if (Following()) FollowPlayback();
  SchedulePhotoChange();
}

void TForm1::TimelineSeek(qint64 ms) {
  Guarded([&] { SeekKeepingPlay(ms); });
}

void TForm1::ShowPhotoAtItsMoment(int index) {
  Guarded([&] {
    if (index < 0 || std::size_t(index) >= Sync.Photos.size()) return;
    const TPollPause detach(Timer1);
    {
      // Selecting the row must not run the click handler a second time.
      const QSignalBlocker quiet(ValueListEditor1);
      if (index < ValueListEditor1->rowCount())
        ValueListEditor1->setCurrentCell(index, std::max(0, ValueListEditor1->currentColumn()));
    }
    ShowListPhoto(index, true, [this, index] {
      const std::int64_t moment = Sync.PhotoPosition(std::size_t(index));
      if (moment < 0 || moment > m_player->length()) return;
      SeekKeepingPlay(moment);
      // The photo chosen stays on screen over others of the same moment.
      m_heldIndex = index;
      m_heldMoment = Sync.FindPhotoAt(m_player->position());
      if (Following()) FollowPlayback();
    });
  });
}

void TForm1::StepToPhoto(int direction) {
  if (!HasMapping()) return;  // photos have no moments yet
  const std::int64_t position = m_player->position();
  const std::int64_t length = m_player->length();
  int best = -1;
  std::int64_t bestMoment = 0;
  for (std::size_t i = 0; i < Sync.Photos.size(); ++i) {
    const std::int64_t moment = Sync.PhotoPosition(i);
    if (moment < 0 || moment > length) continue;
    // Strictly before or after: a photo at the position is the one left.
    const bool ahead = direction > 0 ? moment > position : moment < position;
    const bool closer = best < 0 || (direction > 0 ? moment < bestMoment : moment > bestMoment);
    if (ahead && closer) {
      best = int(i);
      bestMoment = moment;
    }
  }
  if (best >= 0) ShowPhotoAtItsMoment(best);
}

void TForm1::UpdateTimeLabels() {
  SetLabel(Label1, m_regional.FormatRecTime(m_player->position()));
  SetLabel(l_timewrld, m_regional.FormatTime(Sync.WorldTimeAt(m_player->position())));
}

std::int32_t TForm1::CurrentPhotoRow() const {
  if (ValueListEditor1->rowCount() == 0) return -1;
  const int row = ValueListEditor1->currentRow();
  // A row without a photo behind it is treated like the title row.
  if (row < 0 || std::size_t(row) >= Sync.Photos.size()) return -1;
  return row;
}

void TForm1::SeekTo(std::int64_t target) {
  if (target < std::numeric_limits<std::int32_t>::min() ||
      target > std::numeric_limits<std::int32_t>::max()) {
    if (!m_player->isOpen()) throw MediaError(kNoDeviceOpen);
    return;
  }
  m_player->setPosition(static_cast<std::int32_t>(target));
}

void TForm1::ShowListPhoto(std::int32_t index, bool reportFailure, std::function<void()> then) {
  const QString path = QString::fromStdString(Sync.Photos.at(std::size_t(index)).FileName);
  // Whatever happens next, the photo area shows this photo or says why it
  // cannot: never the previous picture under this photo's row for longer
  // than the decode takes.
  ShownIndex = index;
  // A photo the user asks for ends the hold of one asked for before, even
  // when it cannot be shown.
  if (reportFailure) m_heldIndex = -1;
  m_reportShowFailure = reportFailure;
  m_afterShown = std::move(then);
  const QSize area = Image1->contentsRect().size();
  if (Following() || m_player->state() == MediaPlayer::State::Playing) {
    QStringList ahead;
    for (const int i : PrefetchNeighbours(index))
      ahead << QString::fromStdString(Sync.Photos.at(std::size_t(i)).FileName);
    m_loader->ShowAndPrefetch(path, ahead, area);
  } else {
    m_loader->Show(path, area);
  }
}

QList<int> TForm1::PrefetchNeighbours(int index) const {
  // Row r holds Photos[r]; the header knows the order the rows are shown in.
  const QHeaderView* rows = ValueListEditor1->verticalHeader();
  const int count = std::min(ValueListEditor1->rowCount(), int(Sync.Photos.size()));
  QList<int> neighbours;
  if (index < 0 || index >= count) return neighbours;
  const int shownAt = rows->visualIndex(index);
  for (const int step : {1, -1}) {
    const int visual = shownAt + step;
    if (visual < 0 || visual >= count) continue;
    const int row = rows->logicalIndex(visual);
    if (row >= 0 && row < count) neighbours << row;
  }
  return neighbours;
}

void TForm1::OnPhotoShown(const TPhotoLoader::TOutcome& outcome) {
  const std::function<void()> then = std::exchange(m_afterShown, {});
  const QString name = QFileInfo(outcome.Path).fileName();
  if (outcome.Picture) {
    Image1->SetPicture(
        outcome.Picture->Picture, outcome.Picture->FullSize,
        outcome.Picture->Warning.isEmpty() ? QString() : name + u'\n' + outcome.Picture->Warning);
  } else if (!outcome.Error.isEmpty()) {
    Image1->ShowNotice(name + u'\n' + outcome.Error);
    // A click asked for it: the error box says why, and the rest of the
    // click (the seek) is skipped. The follower never stops for a box.
    if (m_reportShowFailure) {
      ReportError(outcome.Error);
      return;
    }
  } else {
    Image1->ShowNotice(name + u'\n' +
                       (outcome.Exists ? QStringLiteral("Pictures of this kind are not shown here.")
                                       : QStringLiteral("The file is no longer there.")));
  }
  if (then) {
    // The rest of a click: the poll waits its full period after it, as it
    // does after the click itself.
    const TPollPause detach(Timer1);
    Guarded(then);
  }
}

void TForm1::RefitShownPhoto() {
  if (ShownIndex < 0 || std::size_t(ShownIndex) >= Sync.Photos.size()) return;
  if (Image1->Picture().isNull() || !m_loader || m_loader->Pending()) return;
  // The old picture is drawn scaled meanwhile.
  const QSize area = Image1->contentsRect().size();
  const QSize fit = FitPhoto(Image1->FullSize(), area);
  const QSize has = Image1->Picture().size();
  // Only a sharper picture is worth a decode: one already finer is drawn
  // smaller.
  if (has.width() >= std::min(fit.width(), Image1->FullSize().width()) &&
      has.height() >= std::min(fit.height(), Image1->FullSize().height()))
    return;
  // Not the user asking for the photo: a file that went bad since is a
  // notice, not a box.
  m_reportShowFailure = false;
  m_loader->Show(QString::fromStdString(Sync.Photos[std::size_t(ShownIndex)].FileName), area);
}

void TForm1::FollowPlayback() {
  // A photo picked by hand is on its way: the seek that follows it decides.
  if (m_afterShown) return;
  std::int32_t i = Sync.FindPhotoAt(m_player->position());
  if (i < 0 || std::size_t(i) >= Sync.Photos.size()) return;
  if (m_heldIndex >= 0) {
    if (i == m_heldMoment && std::size_t(m_heldIndex) < Sync.Photos.size())
      i = m_heldIndex;
    else
      m_heldIndex = -1;  // playback has moved on to another photo's moment
  }
  // Moving the row must not run the click handler, which would seek.
  const QSignalBlocker detach(ValueListEditor1);
  if (i < ValueListEditor1->rowCount())
    ValueListEditor1->setCurrentCell(i, std::max(0, ValueListEditor1->currentColumn()));
  if (i != ShownIndex) ShowListPhoto(i, false);
}

void TForm1::Timer1Timer() {
  Guarded([&] {
    // With nothing open the clock labels keep saying so.
    if (!m_player->isOpen() || m_player->position() == LastPosition) return;
    LastPosition = m_player->position();
    UpdateTimeLabels();
    // Moving the track bar here must not run its change handler, which seeks.
    const QSignalBlocker detach(TrackBar1);
    TrackBar1->setValue(m_player->position());
    Timeline1->setPlayhead(m_player->position());
    if (Following()) FollowPlayback();
  });
}

void TForm1::TrackBar1Change() {
  Guarded([&] {
    // A place chosen on the track bar overrides the seek of a photo clicked
    // before and still on its way.
    m_afterShown = {};
    m_player->setPosition(TrackBar1->value());
    LastPosition = -1;
    UpdateTimeLabels();
    Timeline1->setPlayhead(m_player->position());
    if (Following()) FollowPlayback();
  });
}

void TForm1::ValueListEditor1Click() {
  Guarded([&] {
    const std::int32_t row = CurrentPhotoRow();
    if (row < 0) return;
    const TPollPause detach(Timer1);
    // The list may be put in a new order before the photo is shown (a
    // synchronisation meanwhile): a row that no longer holds the photo
    // clicked leaves the choice to the follower.
    ShowListPhoto(row, true, [this, row, name = Sync.Photos[std::size_t(row)].FileName] {
      if (!Following()) return;
      if (std::size_t(row) >= Sync.Photos.size() ||
          Sync.Photos[std::size_t(row)].FileName != name) {
        FollowPlayback();
        return;
      }
      SeekTo(Sync.PhotoPosition(std::size_t(row)));
      m_heldIndex = row;
      m_heldMoment = Sync.FindPhotoAt(m_player->position());
      Timer1Timer();
    });
  });
}

void TForm1::ValueListEditor1KeyUp(QKeyEvent* event) {
  // Released once when a held key comes up; repeats are not releases.
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) Pauseplay->trigger();
}

void TForm1::PauseplayExecute() {
  Guarded([&] {
    // Stopped (just opened, sought or at the end): Space starts playback.
    if (m_player->state() == MediaPlayer::State::Stopped)
      m_player->play();
    else
      m_player->pause();
  });
}

void TForm1::SpeedButton1Click() {
  Panel3->setHidden(!Panel3->isHidden());
}

void TForm1::BitBtn1Click() {
  Guarded([&] {
    const std::int32_t row = CurrentPhotoRow();
    if (row < 0) return;
    // Seek first: with no recording open it fails before the previous
    // synchronisation is replaced, so a failed attempt loses nothing.
    m_player->setPosition(m_player->position());
    ApplySynchronisation(std::size_t(row), m_player->position());
  });
}

void TForm1::ApplySynchronisation(std::size_t row, std::int32_t position) {
  EditMapping(QStringLiteral("synchronisation"), [&] { Sync.Synchronise(row, position); });
  // The photo's camera has moved: its photos take their places in the list,
  // which the follower's search needs in time order.
  ResortPhotos();
  ShowSynchronisation();
  UpdateTimeLabels();
  CheckBox1->setChecked(true);
  m_eventStarted = true;
  SaveEvent();
}

void TForm1::Button1Click() {
  Guarded([&] {
    Panel3->hide();
    SpeedButton1->show();
    QCoreApplication::processEvents();
    if (!m_dialogs->ExecuteOpen(OpenDialog1)) return;
    OpenChosenFile(OpenDialog1.FileName, true);
  });
}

void TForm1::OpenRecordingOnly(const QString& path) {
  const std::string file = path.toStdString();
  std::unique_ptr<AudioDecoder> decoder;
  std::unique_ptr<RecordingWatch> watch;
  try {
    // Watched from before it is measured: a change meanwhile is seen at
    // the first read.
    watch = std::make_unique<RecordingWatch>(file);
    // A long recording off the window's thread: an MP3 is read whole to
    // count its frames and note where its packets lie. A small one opens
    // in less than a frame, in place.
    constexpr qint64 OffThreadBytes = 4 * 1024 * 1024;
    if (QFileInfo(path).size() < OffThreadBytes)
      decoder = std::make_unique<AudioDecoder>(file);
    else
      RunOffWindowThread({[&] { decoder = std::make_unique<AudioDecoder>(file); }});
  } catch (const std::exception& e) {
    // The player is not touched yet: the recording open before plays on
    // where it was. Said with the file and the decoder's reason: a later
    // "No MCI device open" would tell the user nothing they can act on.
    throw TAppError(QStringLiteral("Cannot open \"%1\": %2")
                        .arg(QFileInfo(path).fileName(), QString::fromUtf8(e.what())));
  }
  const QString previous = m_player->fileName();
  try {
    m_player->setFileName(path);
    m_player->open(std::move(decoder), std::move(watch));
    m_player->setTimeFormat(MediaPlayer::TimeFormat::Milliseconds);
  } catch (const std::exception& e) {
    m_player->setFileName(previous);
    if (!m_player->isOpen()) ShowNothingOpen();
    throw TAppError(QStringLiteral("Cannot open \"%1\": %2")
                        .arg(QFileInfo(path).fileName(), QString::fromUtf8(e.what())));
  }
  const std::int32_t length = m_player->length();
  // Each change of the range or the position seeks through the change
  // handler; the recording ends at 0.
  TrackBar1->setMaximum(length);
  TrackBar1->setMinimum(0);
  TrackBar1->setValue(0);
  TrackBar1->setTickInterval(length / 100);
  Timeline1->setRecording(path, length,
                          QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                              QStringLiteral("/waveforms"));
  Timeline1->show();
  UpdateTimelineMarks();
  ReadRecordingClock(path);
}

void TForm1::ReadRecordingClock(const QString& path) {
  // Off the window's thread: the read opens the file.
  const int generation = ++m_recordingClockGeneration;
  m_recordingStart = QDateTime();
  auto start = std::make_shared<QDateTime>();
  QThread* thread = QThread::create([path, start] { *start = ReadRecordingStart(path); });
  connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  m_clockThreads.removeAll(nullptr);
  m_clockThreads.append(thread);
  connect(thread, &QThread::finished, this, [this, generation, path, start] {
    if (generation != m_recordingClockGeneration || !start->isValid()) return;
    Guarded([&] { ApplyRecordingStart(path, *start); });
  });
  thread->start();
}

TCamerasPanel* TForm1::CamerasPanel() {
  if (!m_camerasPanel) m_camerasPanel = new TCamerasPanel(*this);
  return m_camerasPanel;
}

void TForm1::ShowCamerasPanel() {
  CamerasPanel()->Refresh();
  m_camerasPanel->show();
  m_camerasPanel->raise();
  m_camerasPanel->activateWindow();
  m_camerasPanel->CamerasTable->setFocus();
}

void TForm1::CamerasChanged() {
  ResortPhotos();
  ShowSynchronisation();
  UpdateTimeLabels();
  if (Following()) FollowPlayback();
  m_eventStarted = true;
  SaveEvent();
}

TMappingState TForm1::MappingState() const {
  return {Sync.Cameras, Sync.TimeOrigin, Sync.TimeShift};
}

void TForm1::RestoreMapping(const TMappingState& state) {
  Sync.Cameras = state.Cameras;
  Sync.TimeOrigin = state.TimeOrigin;
  Sync.TimeShift = state.TimeShift;
  // Photos added since keep their cameras.
  Sync.GroupCameras();
  CamerasChanged();
}

void TForm1::CameraDragStarted(int camera) {
  m_beforeDrag = MappingState();
  m_draggedCamera = camera;
}

void TForm1::CameraDragged(int camera, qint64 deltaMs) {
  Guarded([&] {
    if (camera != m_draggedCamera) return;
    // Always from where the drag began: the moves do not add up roundings.
    Sync.Cameras = m_beforeDrag.Cameras;
    if (!Sync.Cameras.MoveOffset(std::size_t(camera), deltaMs)) return;
    // The list keeps its order until the drag ends; the marks, the photo
    // change and the panel follow now.
    ShowSynchronisation();
    UpdateTimeLabels();
  });
}

void TForm1::CameraDragFinished(int camera, qint64 deltaMs) {
  Guarded([&] {
    if (camera != m_draggedCamera) return;
    m_draggedCamera = -1;
    Sync.Cameras = m_beforeDrag.Cameras;
    if (deltaMs == 0 || !Sync.Cameras.MoveOffset(std::size_t(camera), deltaMs)) {
      ShowSynchronisation();
      return;
    }
    CamerasChanged();
    emit mappingEdited(m_beforeDrag, MappingState(), QStringLiteral("move on the timeline"));
  });
}

void TForm1::GuessRecordingStart() {
  Guarded([&] {
    if (!m_player->isOpen())
      throw TAppError(QStringLiteral("Open a recording before guessing its start"));
    const QDateTime modified = QFileInfo(m_player->fileName()).lastModified();
    if (!modified.isValid())
      throw TAppError(QStringLiteral("The recording file has no modification time"));
    const QDateTime local = modified.addMSecs(-std::int64_t(m_player->length())).toLocalTime();
    const QDateTime dayZero(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    Sync.Cameras.SetRecordingStart(dayZero.msecsTo(QDateTime(local.date(), local.time(), Qt::UTC)),
                                   local.offsetFromUtc() / 60, true);
    CamerasChanged();
  });
}

void TForm1::ApplyRecordingStart(const QString& path, const QDateTime& start) {
  m_recordingStart = start;
  // A first guess only: a synchronisation made, or restored, stands. With
  // no photos yet (the clock may be read before the folder's photos are),
  // the photos place themselves when they come.
  if (path != m_player->fileName() || HasMapping() || Sync.Photos.empty()) return;
  const QDateTime local = start.toLocalTime();
  const QDateTime dayZero(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
  const std::int64_t ms = dayZero.msecsTo(QDateTime(local.date(), local.time(), Qt::UTC));
  Sync.Cameras.SetRecordingStart(ms, local.offsetFromUtc() / 60);
  ResortPhotos();
  ShowSynchronisation();
  UpdateTimeLabels();
  if (!Sync.Photos.empty()) CheckBox1->setChecked(true);
}

void TForm1::Button2Click() {
  Guarded([&] {
    Panel3->hide();
    SpeedButton1->show();
    QCoreApplication::processEvents();
    Button2ClickPhotoPart();
  });
}
