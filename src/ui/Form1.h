#pragma once

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Dialogs.h"
#include "PhotoListModel.h"
#include "PhotoListView.h"
#include "PhotoLoader.h"
#include "RegionalSettings.h"
#include "Session.h"

class MediaPlayer;
class QAction;
class QCheckBox;
class QDragEnterEvent;
class QDropEvent;
class QFrame;
class QKeyEvent;
class QLabel;
class QPushButton;
class QSlider;
class QSplitter;
class QTimer;
class QToolButton;
class TCamerasPanel;
class TListThumbnails;
class TPhotoArea;
class TTimeline;
class TimgData;
class TransportBar;

// The main window: the recording with its transport bar, track bar and
// clock labels, the photo list, the photo area and the synchronisation of
// the two. The controls keep their fixed names (also as object names, so
// tests find them); the handlers are the window's slots and never let an
// exception out: errors go to the error box through ReportError.
class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // Without a player or dialogs the window makes its own: the default audio
  // device and Qt's dialogs. Tests pass a player on a virtual clock and
  // dialogs that answer by themselves.
  TForm1();
  TForm1(std::unique_ptr<MediaPlayer> player, std::unique_ptr<TDialogs> dialogs,
         QWidget* parent = nullptr);
  ~TForm1() override;

  // Controls, named as the window lays them out.
  QFrame* Panel1 = nullptr;
  TransportBar* MediaPlayer1 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* L_torigin = nullptr;
  QLabel* Label5 = nullptr;
  QLabel* L_tshift = nullptr;
  QLabel* l_timewrld = nullptr;
  QLabel* Label4 = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  QSlider* TrackBar1 = nullptr;
  QFrame* Panel2 = nullptr;
  QLabel* Panel2Caption = nullptr;
  // Says, while the player has no sound output (none found, or lost while
  // playing), that the recording plays silently; hidden otherwise.
  QLabel* SoundStatus = nullptr;
  // The playback speed ("speed 1×"), at the left end of the hint strip.
  QLabel* SpeedLabel = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  // The recording's waveform with the photos on it, under the top band;
  // hidden while no recording is open.
  TTimeline* Timeline1 = nullptr;
  QSplitter* Splitter1 = nullptr;
  // The photo list; row r holds Sync.Photos[r]. A change of its current row runs
  // the click handler, so code that refills it blocks its signals meanwhile.
  TPhotoListView* ValueListEditor1 = nullptr;
  TPhotoArea* Image1 = nullptr;
  QFrame* Panel3 = nullptr;
  QLabel* StaticText1 = nullptr;
  QLabel* StaticText2 = nullptr;
  QLabel* StaticText3 = nullptr;
  QLabel* ContactText = nullptr;
  QTimer* Timer1 = nullptr;
  // While playing: moves the track bar, the timeline and "rec time:" at
  // 25 Hz, more often than the poll; faster at speeds above 1, so that the
  // clock moves by the same recording time each tick.
  QTimer* DisplayTimer = nullptr;
  // While playing and following: fires when the next photo's moment comes,
  // armed from the player's position.
  QTimer* PhotoTimer = nullptr;
  QAction* Pauseplay = nullptr;
  TOpenDialog OpenDialog1;
  TOpenDialog AddRecordingDialog;
  TOpenPictureDialog OpenPictureDialog1;

  // The open event: the recording's player, the photos, their
  // synchronisation, following and the event file.
  TSession& Session() const { return *m_session; }
  MediaPlayer& Player() const;
  TDialogs& Dialogs() const { return *m_dialogs; }
  const TRegionalSettings& Regional() const { return m_regional; }

  // The keyboard's moves through the recording, as the Help lists them.
  const QList<QAction*>& KeyActions() const { return m_keyActions; }

  void ShowVersionCaption();
  void UpdateTimeLabels();
  void FollowPlayback();
  // Rebuilds the list rows from Photos: "name=time", split at the first "="
  // into the two columns, and the camera. Selects nothing and runs no click.
  void FillPhotoList();
  // The same with the rows only put in a new order (order[new] = old), the
  // current row and selection going with their photos.
  void RelistPhotos(const std::vector<std::size_t>& order);
  // Puts the photos in time order after their mapping changed, keeping the
  // current row, the shown photo and the held photo on their photos. The
  // caller shows the synchronisation next (the timeline's marks with it).
  void ResortPhotos();
  // The cameras panel, made at its first use.
  TCamerasPanel* CamerasPanel();
  // Opens it (the menu's "Cameras...").
  void ShowCamerasPanel();
  // Ctrl+K: opens it, or puts it away when it is open.
  void ToggleCamerasPanel();
  // Shows camera raw files and the JPEGs of their shots as two photos each,
  // or as one photo shown from the JPEG.
  void SetRawBesideJpeg(bool both);
  // Everything that shows the mapping, after it changed (the cameras
  // panel, a shutter run): the list re-sorts, the event is kept.
  void CamerasChanged();
  // The mapping put back (undo, redo): everything that shows it follows.
  void RestoreMapping(const TMappingState& state);
  // The recording's start guessed as its file's modification time less its
  // length, when the user asks for it (the cameras panel's button).
  void GuessRecordingStart();
  // The onsets a shutter run found, on the timeline.
  void ShowOnsets(const std::vector<qint64>& onsets);
  // The split between the list and the photo, kept between runs.
  QByteArray SplitterState() const;
  void RestoreSplitterState(const QByteArray& state);
  // The list's column widths, kept between runs once the user set them
  // (empty until then: the columns fit their content at each fill).
  QByteArray ListHeaderState() const;
  void RestoreListHeaderState(const QByteArray& state);
  // The list's camera column, shown while the photos are of several cameras.
  static constexpr int CameraColumn = TPhotoListModel::CameraColumn;

  // Decodes the photos for Image1 off the window's thread.
  TPhotoLoader& PhotoLoader() const { return *m_loader; }
  // The small pictures beside the photos in the list.
  TListThumbnails& ListThumbnails() const { return *m_listThumbnails; }
  // The photos decoded ahead of Photos[index] while following, for pictures
  // of `area`: the next ones in time order, as many as the loader's cache
  // holds (at most MaxPrefetchAhead), then the one before.
  static constexpr int MaxPrefetchAhead = 32;
  QList<int> PrefetchAhead(int index, QSize area) const;

  // Ties Sync.Photos[row] to playback `position` as "NOW selected same time"
  // does, without moving the player: a synchronisation found by the program.
  // Throws std::out_of_range for a row without a photo.
  void ApplySynchronisation(std::size_t row, std::int32_t position);

  // A control where Space is typed as text, not pause/resume.
  static bool TakesText(const QObject* control);

  // The smallest size at which every control of the top band is whole.
  QSize TopBandMinimumSize() const;

  // Opening what the user chose, dropped or named on the command line: an
  // event file, or a recording (restoring the event beside it that names
  // it, else asking about the folder's photos when `askForPhotos`). Throw
  // their errors; a failed open changes nothing, and anything but a
  // regular file is refused before it is opened.
  void OpenChosenFile(const QString& path, bool askForPhotos);
  void OpenEventFile(const QString& path);
  void OpenRecording(const QString& path, bool askForPhotos);
  // Several recordings as one event (the parts of a take joined, the
  // others by their clocks or one after another).
  void OpenRecordings(const QStringList& paths, bool askForPhotos);
  // "Add recording...": the open dialog, then the recording chosen joins the
  // event on its time.
  void AddRecordingFromDialog();
  void AddRecording(const QString& path);
  // Recording `recording` of the event to start at `startMs`, as the user
  // dragged or typed it on the timeline: one step to undo.
  void MoveRecordingTo(std::size_t recording, qint64 startMs);
  // Replaces the photo set with these files and the photos of these
  // folders, as "open images..." does. Files that are not regular files
  // are refused in an error box; when none is left nothing changes.
  void ReplacePhotos(const QStringList& filesAndFolders);
  // "Add photos...": the picture dialog, then the photos chosen join the
  // set, which keeps its synchronisation.
  void AddPhotosFromDialog();
  // The same, for photos given on the command line or dropped: an event
  // that holds photos asks first whether to replace them, add these to
  // them, or leave it as it is.
  void OfferPhotos(const QStringList& filesAndFolders);
  // `chronolux [EVENT.chronolux | RECORDING [PHOTO | FOLDER]...]`; errors go
  // to the error box.
  void OpenArguments(const QStringList& arguments);

  // Saves the event to `path` from now on. Throws when it cannot be written.
  void SaveEventAs(const QString& path);

  // The one place that reports an error: the error box with the message,
  // a full stop added when it has none, under the application title.
  void ReportError(const QString& message);

 public slots:
  void FormCreate();
  void FormClose();
  void Button1Click();
  void Button2Click();
  void BitBtn1Click();
  void Timer1Timer();
  void TrackBar1Change();
  void ValueListEditor1Click();
  void ValueListEditor1KeyUp(QKeyEvent* event);
  void SpeedButton1Click();
  void PauseplayExecute();
  void DisplayTimerTimer();
  void PhotoTimerTimer();
  // A click on the timeline: seeks there, playing on if it was playing.
  void TimelineSeek(qint64 ms);
  // Shows Photos[index] and seeks to its moment (a mark clicked, Page Up/Down).
  void ShowPhotoAtItsMoment(int index);
  // A drag of a camera's marks on the timeline: the camera's offset moves
  // by the time dragged as it goes; the list re-sorts when it ends.
  void CameraDragStarted(int camera);
  void CameraDragged(int camera, qint64 deltaMs);
  void CameraDragFinished(int camera, qint64 deltaMs);

 protected:
  // The photo part of "Open sound...", run once the recording is open and
  // the track bar set: asks whether to collect the photos of the
  // recording's folder and loads them.
  virtual void Button1ClickPhotoPart(const QString& soundPath);
  // "open images..." after the tips panel is put away: the picture dialog
  // and the loading of the chosen photos.
  virtual void Button2ClickPhotoPart();

  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Space pauses and resumes from `root` and every control in it.
  void ListenForSpace(QWidget* root);

 private:
  // The controls in their places (Form1Layout.cpp), one step per part of
  // the window.
  void BuildControls();
  void BuildWindow();
  void BuildTopBand();
  void BuildClockLabels();
  void BuildSyncControls();
  void BuildTrackStrip();
  void BuildTimeline();
  void BuildKeys();
  void BuildPhotoPanes();
  void BuildTipsPanel();
  void BuildTimerAndDialogs();
  void ConnectControls();
  // Runs a handler body; an escaping error goes to the error box.
  template <typename Body>
  void Guarded(Body&& body) noexcept;
  // Seeks to a target that may lie outside what 32 bits hold: such a target
  // is beyond any recording, refused like any out-of-range seek.
  void SeekTo(std::int64_t target);
  // Shows Photos[index] and remembers it as shown. A photo that cannot be
  // shown leaves a notice with its name and the reason in its place; the
  // error goes on to the error box only when `reportFailure` (a click, not
  // the follower, which must not stop playback with a box per photo).
  // The picture comes from the photo loader; `then` runs once it is shown
  // (or a notice stands in its place), not after a failure that is reported,
  // and not when another photo was asked for meanwhile.
  void ShowListPhoto(std::int32_t index, bool reportFailure, std::function<void()> then = {});
  void OnPhotoShown(const TPhotoLoader::TOutcome& outcome);
  // Another event or photo set: nothing of the previous one stays on
  // screen, nor comes late from the loader.
  void ClearShownPhoto();
  // Asks again for the photo shown, at the photo area's new size.
  void RefitShownPhoto();
  std::int32_t CurrentPhotoRow() const;
  // Reads the times of the photos at `paths` and makes them the photo list;
  // with none, says so in the photo area, naming `where` they were sought.
  void LoadPhotos(std::vector<std::string> paths, const QString& where);
  // The picture dialog, starting in the recording's folder, and the
  // regular files chosen in it; false when cancelled or none is left.
  bool PickPhotoPaths(std::vector<std::string>& paths);
  // The files and, with `folders`, the photos of the folders in
  // `filesAndFolders`, as paths in the file system's bytes; anything else
  // than a regular file (a FIFO, a device, a socket, a folder where a file
  // is expected) is left out and named in an error box. False when every
  // one was left out.
  bool TakePhotoPaths(const QStringList& filesAndFolders, std::vector<std::string>& paths,
                      bool folders = true);
  // Adds the photos at `paths` not listed yet to the photo list, keeping
  // the synchronisation and the photo shown.
  void AddPhotos(std::vector<std::string> paths);
  void ShowNoSoundOutput(const QString& message);
  // The track bar and the timeline set to the recording just opened.
  void ShowRecordingOpened();
  // The waveform of one recording, or of each recording of several at its
  // place, named, with its gaps.
  void ShowRecordingsOnTimeline(std::int32_t lengthMs);
  // The recordings placed anew (added, moved, a move undone): the track bar
  // and the timeline, at the position before.
  void ShowRecordingsMoved();
  // After an open of one file: the rest of its split take, offered.
  bool OfferRestOfTake(const QString& path, bool askForPhotos);
  // The event the session restored, in the list, the clock and the photo
  // area; a recording opened without one, asking about its folder's photos
  // when `askForPhotos`.
  void ShowRestoredEvent();
  void ShowFreshRecording(const QString& path, bool askForPhotos);
  // The photo list and the photo area after the photo set was replaced;
  // with none, says so in the photo area, naming `where` they were sought.
  void ShowNewPhotos(const QString& where);
  // The window's title: the recording open and, when it is not the one
  // beside it by default, the event file.
  void ShowCaption();
  // The recording's own clock placed the photos.
  void OnRecordingStartApplied();
  void ShowSynchronisation();
  // The track bar and the clock labels as they stand with nothing open.
  void ShowNothingOpen();
  void UpdateOpenState();
  // The track bar, the timeline's playhead and "rec time:" at the position.
  void RefreshClock();
  // Arms PhotoTimer for the next photo's moment, or stops it.
  void SchedulePhotoChange();
  void UpdateTimelineMarks();
  // The list's columns after a fill: the camera column shown or hidden,
  // the widths fitted to the content unless the user set them, the list
  // widened to show them.
  void FitListColumns();
  void ListColumnsResized();
  // More than one camera has photos in the set.
  bool SeveralCameras() const;
  void OnPlayerStateChanged();
  // Seeks to `target` clamped to the recording; playback goes on if it was on.
  void SeekKeepingPlay(std::int64_t target);
  // Page Up/Page Down: the photo before or after the position, by position.
  void StepToPhoto(int direction);
  // [ and ]: the next speed down or up of the steps 0.5× to 2×.
  void StepSpeed(int direction);
  void OnSpeedChanged();
  // SpeedLabel's text for the player's speed.
  void ShowSpeed();
  // DisplayTimer's interval at the player's speed.
  int DisplayInterval() const;

  std::unique_ptr<TDialogs> m_dialogs;
  std::unique_ptr<TSession> m_session;
  TRegionalSettings m_regional;
  TPhotoLoader* m_loader = nullptr;
  TListThumbnails* m_listThumbnails = nullptr;
  // What the pending request to show a photo was made with.
  bool m_reportShowFailure = false;
  quint64 m_pictureTicket = 0;  // of the latest request; 0 for none wanted
  std::function<void()> m_afterShown;
  // A left press on the list that moved the current row already ran the
  // click handler through the row change.
  bool m_pressMovedRow = false;
  bool m_sizingColumns = false;     // the program, not the user, sizes them
  bool m_columnsSetByUser = false;  // a width was dragged, or restored
  QString m_versionCaption;
  QList<QAction*> m_keyActions;
  TCamerasPanel* m_camerasPanel = nullptr;
};

template <typename Body>
inline void TForm1::Guarded(Body&& body) noexcept {
  try {
    body();
  } catch (const std::exception& e) {
    ReportError(QString::fromUtf8(e.what()));
  } catch (...) {
    ReportError(QStringLiteral("Unknown error"));
  }
}
