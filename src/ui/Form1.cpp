#include "Form1.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>

#include "AudioDecoder.h"
#include "BackgroundTask.h"
#include "CamerasPanel.h"
#include "ImgData.h"
#include "ListThumbnails.h"
#include "MediaPlayer.h"
#include "PhotoArea.h"
#include "PollPause.h"
#include "QtDialogs.h"
#include "RecordingClock.h"
#include "RecordingWatch.h"
#include "Rendering.h"
#include "Thumbnails.h"
#include "Timeline.h"
#include "TransportBar.h"
#include "WaveformCache.h"

namespace {

// Sets a label's text and lets its width follow it.
void SetLabel(QLabel* label, const QString& text) {
  label->setText(text);
  label->adjustSize();
}

}  // namespace

TForm1::TForm1() : TForm1(nullptr, nullptr) {}

TForm1::TForm1(std::unique_ptr<MediaPlayer> player, std::unique_ptr<TDialogs> dialogs,
               QWidget* parent)
    : QWidget(parent),
      m_dialogs(dialogs ? std::move(dialogs) : std::make_unique<TQtDialogs>(this)),
      m_session(std::make_unique<TSession>(
          player ? std::move(player) : std::make_unique<MediaPlayer>(), *m_dialogs)) {
  // Decodes on all cores but one: the window's thread keeps its own.
  m_loader = new TPhotoLoader(std::max(1, QThread::idealThreadCount() - 1),
                              TPhotoLoader::DefaultBudget, this);
  connect(m_loader, &TPhotoLoader::shown, this, &TForm1::OnPhotoShown);
  BuildControls();
  connect(Image1, &TPhotoArea::resized, this, &TForm1::RefitShownPhoto);
  // One source of thumbnails for the list and the timeline's hover.
  auto* thumbnails = new TThumbnailSource(this);
  Timeline1->setThumbnails(thumbnails);
  m_listThumbnails = new TListThumbnails(
      ValueListEditor1,
      [this](int row) {
        const std::vector<tpic>& photos = m_session->Sync().Photos;
        return row >= 0 && std::size_t(row) < photos.size()
                   ? QString::fromStdString(photos[std::size_t(row)].FileName)
                   : QString();
      },
      thumbnails, this);
  FormCreate();
}

TForm1::~TForm1() {
  // Its worker stops, and it leaves the list, before the list goes.
  delete m_listThumbnails;
  m_listThumbnails = nullptr;
}

MediaPlayer& TForm1::Player() const {
  return m_session->Player();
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
  } else if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
             static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space && !TakesText(watched)) {
    // Space is pause/resume wherever the focus is: taken from the control,
    // so that no button is pressed and no box ticked by it as well.
    if (event->type() == QEvent::KeyPress) ValueListEditor1KeyUp(static_cast<QKeyEvent*>(event));
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

bool TForm1::TakesText(const QObject* control) {
  if (qobject_cast<const QLineEdit*>(control) || qobject_cast<const QAbstractSpinBox*>(control) ||
      qobject_cast<const QTextEdit*>(control) || qobject_cast<const QPlainTextEdit*>(control))
    return true;
  const auto* box = qobject_cast<const QComboBox*>(control);
  return box && box->isEditable();
}

void TForm1::ListenForSpace(QWidget* root) {
  // Editors made later (an offset typed over) are not listened to: they take text.
  if (root != this) root->installEventFilter(this);
  for (QWidget* control : root->findChildren<QWidget*>()) control->installEventFilter(this);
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
  TrackBar1->setEnabled(Player().isOpen());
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
  m_session->SetLastPosition(-1);
}

void TForm1::ShowNoSoundOutput(const QString& message) {
  // Said in passing, in the window: playback goes on, on a silent clock.
  SoundStatus->setText(message);
  SoundStatus->setToolTip(message);
  SoundStatus->show();
}

void TForm1::FormCreate() {
  Guarded([&] {
    ShowVersionCaption();
    SpeedButton1->hide();
    // Numbers written by the reader follow the user's regional settings.
    m_session->SetDecimalSeparator(m_regional.DecimalSeparator().toStdString());
  });
}

void TForm1::FormClose() {
  m_session->SaveEvent();
  m_session->CloseReader();
}

void TForm1::closeEvent(QCloseEvent* event) {
  FormClose();
  QWidget::closeEvent(event);
}

void TForm1::ShowSynchronisation() {
  const TSyncState& sync = m_session->Sync();
  const bool none = sync.TimeOrigin == 0 && sync.TimeShift == 0;
  SetLabel(L_torigin, none ? QStringLiteral("<>") : m_regional.FormatDateTime(sync.TimeOrigin));
  SetLabel(L_tshift, none ? QStringLiteral("<>") : QString::number(sync.TimeShift));
  // At the next turn, or when first drawn or asked for: with thousands of
  // photos the change and the marks' repaint each take a turn of their own.
  Timeline1->setMarksLater([this] { UpdateTimelineMarks(); });
  SchedulePhotoChange();
  if (m_camerasPanel) m_camerasPanel->Refresh();
}

void TForm1::ResortPhotos() {
  const std::int32_t current = CurrentPhotoRow();
  const std::vector<std::size_t> order = m_session->ResortPhotos();
  // The list's fill lets go of the held photo; it stays held on its photo.
  const TSession::THold held = m_session->HeldPhoto();
  RelistPhotos(order);
  m_session->SetHeldPhoto(held);
  if (current >= 0) {
    const QSignalBlocker quiet(ValueListEditor1);
    const int moved = TSession::MovedIndex(order, current);
    ValueListEditor1->SetCurrentCell(moved, std::max(0, ValueListEditor1->CurrentColumn()));
    // The row went with its photo: the list shows it at its new place.
    if (moved >= 0) ValueListEditor1->scrollTo(ValueListEditor1->currentIndex());
  }
}

void TForm1::UpdateTimelineMarks() {
  // Without a synchronisation the photos have no place in the recording.
  const TSyncState& sync = m_session->Sync();
  if (!m_session->HasMapping() || !Player().isOpen()) {
    Timeline1->setMarks({});
    return;
  }
  // Shared by each camera's marks.
  std::vector<QString> cameraNames;
  for (const auto& camera : sync.Cameras.Cameras)
    cameraNames.push_back(QString::fromStdString(camera.Name));
  const QString noCamera;
  // Each mark's texts are the list's, made when the mark is first hovered
  // or read: of 20,000 photos, making them all would be most of the work.
  Timeline1->setMarkTexts([this](std::size_t i, TTimelineMark& mark) {
    if (i >= m_session->Sync().Photos.size()) return;
    const TPhotoListModel::TPhotoTexts& texts = ValueListEditor1->PhotoModel().Texts(i);
    mark.Name = texts.Name;
    mark.Time = texts.Time;
    mark.Path = texts.Path;
    mark.RawName = texts.RawName;
  });
  // The vector of the marks shown, used again.
  std::vector<TTimelineMark> marks = Timeline1->takeMarks();
  marks.resize(sync.Photos.size());
  for (std::size_t i = 0; i < sync.Photos.size(); ++i) {
    TTimelineMark& mark = marks[i];
    mark.TextsToCome = true;
    const int camera = sync.CameraOf(i);
    mark.Camera = camera;
    const QString& cameraName = camera >= 0 && std::size_t(camera) < cameraNames.size()
                                    ? cameraNames[std::size_t(camera)]
                                    : noCamera;
    if (mark.CameraName != cameraName) mark.CameraName = cameraName;
    const bool heard = sync.Photos[i].ShutterMs.has_value();
    mark.PositionMs = sync.PhotoPosition(i);
    mark.AtShutter = heard;
    // The camera's own place differs only for a photo placed at its
    // shutter; worked out once per mark of 20,000, it is a frame's time.
    mark.CameraPositionMs = heard ? sync.CameraPosition(i) : mark.PositionMs;
  }
  Timeline1->setMarks(std::move(marks));
}

void TForm1::RefreshClock() {
  if (!Player().isOpen()) return;
  const std::int32_t position = Player().position();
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
  const bool playing = Player().state() == MediaPlayer::State::Playing;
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
  if (!m_session->Following() || Player().state() != MediaPlayer::State::Playing) return;
  const std::int64_t position = Player().position();
  const std::int64_t next = m_session->NextPhotoMoment(position);
  if (next < 0 || next > std::int64_t(Player().length())) return;
  // Recording time passes `speed` times as fast as the timer's; rounded up,
  // so that the change is never early by more than the position's rounding.
  const double wait = std::ceil(double(next - position) / Player().speed());
  PhotoTimer->start(int(std::min(wait, 24.0 * 3600 * 1000)));
}

void TForm1::StepSpeed(int direction) {
  static constexpr double Steps[] = {0.5, 0.75, 1.0, 1.25, 1.5, 2.0};
  const double now = Player().speed();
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
  Player().setSpeed(next);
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
    if (Player().isOpen() && m_session->Following()) FollowPlayback();
  });
  // Early by a rounding (the shot time falls inside a millisecond): armed
  // again for what remains, never for zero.
  SchedulePhotoChange();
}

void TForm1::SeekKeepingPlay(std::int64_t target) {
  // A place chosen now overrides the seek of a photo clicked before and
  // still on its way.
  m_afterShown = {};
  const bool playing = Player().state() == MediaPlayer::State::Playing;
  target = std::clamp<std::int64_t>(target, 0, Player().length());
  SeekTo(target);
  // The next poll acts even should playback come back to where it last saw it.
  m_session->SetLastPosition(-1);
  // At the very end play() would start over from 0.
  if (playing && target < Player().length()) Player().play();
  UpdateTimeLabels();
  RefreshClock();
  if (m_session->Following()) FollowPlayback();
  SchedulePhotoChange();
}

void TForm1::TimelineSeek(qint64 ms) {
  Guarded([&] { SeekKeepingPlay(ms); });
}

void TForm1::ShowPhotoAtItsMoment(int index) {
  Guarded([&] {
    if (index < 0 || std::size_t(index) >= m_session->Sync().Photos.size()) return;
    const TPollPause detach(Timer1);
    {
      // Selecting the row must not run the click handler a second time.
      const QSignalBlocker quiet(ValueListEditor1);
      if (index < ValueListEditor1->RowCount())
        ValueListEditor1->SetCurrentCell(index, std::max(0, ValueListEditor1->CurrentColumn()));
    }
    ShowListPhoto(index, true, [this, index] {
      const std::int64_t moment = m_session->Sync().PhotoPosition(std::size_t(index));
      if (moment < 0 || moment > Player().length()) return;
      SeekKeepingPlay(moment);
      // The photo chosen stays on screen over others of the same moment.
      m_session->Hold(index);
      if (m_session->Following()) FollowPlayback();
    });
  });
}

void TForm1::StepToPhoto(int direction) {
  const std::int32_t photo = m_session->PhotoBeside(direction);
  if (photo >= 0) ShowPhotoAtItsMoment(photo);
}

void TForm1::UpdateTimeLabels() {
  SetLabel(Label1, m_regional.FormatRecTime(Player().position()));
  SetLabel(l_timewrld, m_regional.FormatTime(m_session->Sync().WorldTimeAt(Player().position())));
}

std::int32_t TForm1::CurrentPhotoRow() const {
  if (ValueListEditor1->RowCount() == 0) return -1;
  const int row = ValueListEditor1->CurrentRow();
  // A row without a photo behind it is treated like the title row.
  if (row < 0 || std::size_t(row) >= m_session->Sync().Photos.size()) return -1;
  return row;
}

void TForm1::SeekTo(std::int64_t target) {
  if (target < std::numeric_limits<std::int32_t>::min() ||
      target > std::numeric_limits<std::int32_t>::max()) {
    if (!Player().isOpen()) throw MediaError(kNoDeviceOpen);
    return;
  }
  Player().setPosition(static_cast<std::int32_t>(target));
}

void TForm1::Timer1Timer() {
  Guarded([&] {
    // With nothing open the clock labels keep saying so.
    if (!Player().isOpen() || Player().position() == m_session->LastPosition()) return;
    m_session->SetLastPosition(Player().position());
    UpdateTimeLabels();
    // Moving the track bar here must not run its change handler, which seeks.
    const QSignalBlocker detach(TrackBar1);
    TrackBar1->setValue(Player().position());
    Timeline1->setPlayhead(Player().position());
    if (m_session->Following()) FollowPlayback();
  });
}

void TForm1::TrackBar1Change() {
  Guarded([&] {
    // A place chosen on the track bar overrides the seek of a photo clicked
    // before and still on its way.
    m_afterShown = {};
    Player().setPosition(TrackBar1->value());
    m_session->SetLastPosition(-1);
    UpdateTimeLabels();
    Timeline1->setPlayhead(Player().position());
    if (m_session->Following()) FollowPlayback();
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
    ShowListPhoto(
        row, true, [this, row, name = m_session->Sync().Photos[std::size_t(row)].FileName] {
          const std::vector<tpic>& photos = m_session->Sync().Photos;
          if (!m_session->Following()) return;
          if (std::size_t(row) >= photos.size() || photos[std::size_t(row)].FileName != name) {
            FollowPlayback();
            return;
          }
          SeekTo(m_session->Sync().PhotoPosition(std::size_t(row)));
          m_session->Hold(row);
          Timer1Timer();
        });
  });
}

void TForm1::ValueListEditor1KeyUp(QKeyEvent* event) {
  // Once per press: a held key's repeats do not toggle again.
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) Pauseplay->trigger();
}

void TForm1::PauseplayExecute() {
  Guarded([&] {
    // Stopped (just opened, sought or at the end): Space starts playback.
    if (Player().state() == MediaPlayer::State::Stopped)
      Player().play();
    else
      Player().pause();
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
    Player().setPosition(Player().position());
    ApplySynchronisation(std::size_t(row), Player().position());
  });
}

void TForm1::ApplySynchronisation(std::size_t row, std::int32_t position) {
  m_session->Synchronise(row, position);
  // The photo's camera has moved: its photos take their places in the list,
  // which the follower's search needs in time order.
  ResortPhotos();
  ShowSynchronisation();
  UpdateTimeLabels();
  CheckBox1->setChecked(true);
  m_session->SaveEventAfterChange();
}

void TForm1::Button1Click() {
  Guarded([&] {
    Panel3->hide();
    SpeedButton1->show();
    QCoreApplication::processEvents();
    OpenDialog1.FileNames.clear();
    if (!m_dialogs->ExecuteOpen(OpenDialog1)) return;
    if (OpenDialog1.FileNames.size() > 1)
      OpenRecordings(OpenDialog1.FileNames, true);
    else
      OpenChosenFile(OpenDialog1.FileName, true);
  });
}

void TForm1::ShowRecordingOpened() {
  const std::int32_t length = Player().length();
  // Each change of the range or the position seeks through the change
  // handler; the recording ends at 0.
  TrackBar1->setMaximum(length);
  TrackBar1->setMinimum(0);
  TrackBar1->setValue(0);
  TrackBar1->setTickInterval(length / 100);
  ShowRecordingsOnTimeline(length);
  Timeline1->show();
  UpdateTimelineMarks();
}

TCamerasPanel* TForm1::CamerasPanel() {
  if (m_camerasPanel) return m_camerasPanel;
  m_camerasPanel = new TCamerasPanel(*m_session, this);
  connect(m_camerasPanel, &TCamerasPanel::offsetTyped, this, [this](int camera, qint64 ms) {
    Guarded([&] {
      try {
        m_session->SetCameraOffset(std::size_t(camera), ms);
      } catch (...) {
        m_camerasPanel->Refresh();  // the old offset again
        throw;
      }
      CamerasChanged();
    });
  });
  connect(m_camerasPanel, &TCamerasPanel::removePointRequested, this,
          [this](int camera, int point) {
            Guarded([&] {
              m_session->RemoveCameraPoint(std::size_t(camera), std::size_t(point));
              CamerasChanged();
            });
          });
  connect(m_camerasPanel, &TCamerasPanel::guessStartRequested, this, &TForm1::GuessRecordingStart);
  connect(m_camerasPanel, &TCamerasPanel::selectedCameraChanged, Timeline1,
          &TTimeline::setSelectedCamera);
  connect(m_camerasPanel, &TCamerasPanel::errorOccurred, this, &TForm1::ReportError);
  ListenForSpace(m_camerasPanel);
  return m_camerasPanel;
}

void TForm1::ShowCamerasPanel() {
  CamerasPanel()->Refresh();
  m_camerasPanel->show();
  m_camerasPanel->raise();
  m_camerasPanel->activateWindow();
  m_camerasPanel->CamerasTable->setFocus();
}

void TForm1::ToggleCamerasPanel() {
  if (m_camerasPanel && m_camerasPanel->isVisible())
    m_camerasPanel->close();
  else
    ShowCamerasPanel();
}

void TForm1::CamerasChanged() {
  ResortPhotos();
  ShowSynchronisation();
  UpdateTimeLabels();
  if (m_session->Following()) FollowPlayback();
  m_session->SaveEventAfterChange();
}

void TForm1::RestoreMapping(const TMappingState& state) {
  const TRecordingTimeline before = m_session->Recordings();
  m_session->RestoreMapping(state);
  // A recording's move undone or done again places the recordings anew.
  if (!(m_session->Recordings() == before)) ShowRecordingsMoved();
  CamerasChanged();
}

void TForm1::CameraDragStarted(int camera) {
  m_session->StartCameraDrag(camera);
}

void TForm1::CameraDragged(int camera, qint64 deltaMs) {
  Guarded([&] {
    if (!m_session->DragCamera(camera, deltaMs)) return;
    // The list keeps its order until the drag ends; the marks, the photo
    // change and the panel follow now.
    ShowSynchronisation();
    UpdateTimeLabels();
  });
}

void TForm1::CameraDragFinished(int camera, qint64 deltaMs) {
  Guarded([&] {
    if (m_session->FinishCameraDrag(camera, deltaMs))
      CamerasChanged();
    else
      ShowSynchronisation();
  });
}

void TForm1::GuessRecordingStart() {
  Guarded([&] {
    m_session->GuessRecordingStart();
    CamerasChanged();
  });
}

void TForm1::OnRecordingStartApplied() {
  ResortPhotos();
  ShowSynchronisation();
  UpdateTimeLabels();
  if (!m_session->Sync().Photos.empty()) CheckBox1->setChecked(true);
}

void TForm1::ShowOnsets(const std::vector<qint64>& onsets) {
  Timeline1->setOnsets(onsets);
}

QByteArray TForm1::SplitterState() const {
  return Splitter1->saveState();
}

void TForm1::RestoreSplitterState(const QByteArray& state) {
  Splitter1->restoreState(state);
}

void TForm1::Button2Click() {
  Guarded([&] {
    Panel3->hide();
    SpeedButton1->show();
    QCoreApplication::processEvents();
    Button2ClickPhotoPart();
  });
}
