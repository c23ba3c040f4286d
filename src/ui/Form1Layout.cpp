// The window's fixed texts and the places of its controls, built step by
// step: the handlers live in Form1.cpp.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <functional>

#include "Form1.h"
#include "MediaPlayer.h"
#include "PhotoArea.h"
#include "PhotoKinds.h"
#include "RecordingKinds.h"
#include "Timeline.h"
#include "TransportBar.h"

#ifndef CHRONOLUX_VERSION_MAJOR
// A build without version information: all ones, as a program file without
// a version resource reads.
#define CHRONOLUX_VERSION_MAJOR 65535
#define CHRONOLUX_VERSION_MINOR 65535
#endif

namespace {

constexpr int PollIntervalMs = 1000;
// 25 Hz: the clock a user watches moves smoothly.
constexpr int DisplayIntervalMs = 40;
constexpr int TimelineHeight = 64;
// The hint strip's texts left of its centred caption end here; the tips
// toggle starts as far right of the centre.
constexpr int StripTextsEnd = 306;

const char* const HowToEnglish =
    "   How to use: open sound, then images with EXIF datetime; select some point in audio and "
    "SAME TIME shoted image and press \"NOW selected same time\" (uncheck \"Photo list sync to "
    "track\" for retry): You now have sound track and photos connected by time- press \"play\" "
    "for sound of selected photo. I RECOMEND to use downsampled images (about 800x600)- it "
    "significantly increase performance.";

const char* const HowToRussian =
    "   Как использовать: откройте звукозапись и все фотографии с датой/временем в EXIF, "
    "выберете некую точку в аудиозаписи и фото, сделанное в это время (например можно для "
    "синхронизации сделать пару снимков перед микрофоном и привязаться к щелчкам), и нажмите "
    "\"NOW selected same time\" (снимите галочку \"Photo list sync to track\" если нужна ещё "
    "попытка): теперь аудиотрэк и фотографии связаны по времени- включите воспроизведение чтобы "
    "услышать звук для выбранной фотографии. РЕКОМЕНДУЮ использовать сильно уменьшенные копии "
    "фотографий (около 800х600)- это значительно увеличивает производительность. Возможно в "
    "будущих версиях сделаю кэширование для того чтобы можно было работать с полноразмерными "
    "фотографиями, но т.к. это потребует того же времени что подготовка уменьшенных копий, не "
    "вижу особого смысла).";

const char* const AboutLines =
    "Ties a series of photos to a sound recording of the same event by the photos' EXIF "
    "capture times. Reads EXIF, maker notes and IPTC with a reader of its own.";

const char* const ContactLines = "Bug reports and ideas: the project's issue tracker.";

// Tahoma where it is installed; otherwise a face of similar width, so the
// texts fit the fixed places of the controls.
QFont WindowFont(int pixelSize) {
  QFont font;
  font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"),
                    QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Arial")});
  font.setPixelSize(pixelSize);
  return font;
}

QLabel* PlacedLabel(QWidget* parent, const char* name, const QString& text, int left, int top) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->move(left, top);
  label->adjustSize();
  return label;
}

// A label that keeps its size and wraps its text, as a static text does.
QLabel* StaticText(QWidget* parent, const char* name, const QString& text, QRect place) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(place);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

// Static texts keep their fixed size. Where the font in use is wider than
// the one the places were made for, the text is set smaller until it fits,
// rather than being cut off.
void FitTextToBox(QLabel* label) {
  QFont font = label->font();
  for (int px = font.pixelSize(); px >= 7; --px) {
    font.setPixelSize(px);
    label->setFont(font);
    if (label->heightForWidth(label->width()) <= label->height()) return;
  }
}

// A control of fixed width, or a label that grows with its text and must
// keep clear of its right-hand neighbour: where `sample`, the widest text it
// will hold, does not fit in `width` in the font in use (the machine may
// lack the face the places were made for), its font is set smaller until it
// does.
void FitTextToWidth(QWidget* control, const QString& sample, int width) {
  QFont font = control->font();
  for (int px = font.pixelSize(); px >= 7; --px) {
    font.setPixelSize(px);
    if (QFontMetrics(font).horizontalAdvance(sample) <= width) break;
  }
  control->setFont(font);
}

// Buttons keep their fixed places; their captions shrink to fit them. A push
// button's caption has two pixels of frame on each side; a check box's
// shares its width with the box and the gap after it.
void FitCaptionToButton(QAbstractButton* button) {
  int room = button->width() - 4;
  if (qobject_cast<QCheckBox*>(button)) {
    const QStyle* style = button->style();
    room = button->width() - style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, button) -
           style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, button);
  }
  FitTextToWidth(button, button->text(), room);
}

// The widest time of day the locale's long time format writes.
QString WidestTime(const TRegionalSettings& regional, const QFont& font) {
  QString widest;
  const QFontMetrics metrics(font);
  for (const int hour : {0, 10, 12, 20, 22, 23}) {
    const QString text = regional.FormatTime((hour * 3600 + 58 * 60 + 58) / 86400.0);
    if (metrics.horizontalAdvance(text) > metrics.horizontalAdvance(widest)) widest = text;
  }
  return widest;
}

// The widest playback position "rec time:" writes, tenths included.
QString WidestRecTime(const TRegionalSettings& regional, const QFont& font) {
  QString widest;
  const QFontMetrics metrics(font);
  for (const qint64 hour : {0, 10, 12, 20, 22, 23}) {
    const QString text = regional.FormatRecTime((hour * 3600 + 58 * 60 + 58) * 1000 + 800);
    if (metrics.horizontalAdvance(text) > metrics.horizontalAdvance(widest)) widest = text;
  }
  return widest;
}

}  // namespace

void TForm1::BuildControls() {
  BuildWindow();
  BuildTopBand();
  BuildClockLabels();
  BuildSyncControls();
  BuildTrackStrip();
  BuildTimeline();
  BuildPhotoPanes();
  BuildTipsPanel();
  BuildTimerAndDialogs();
  ConnectControls();
  BuildKeys();
  setMinimumSize(TopBandMinimumSize());
  Timer1->start();
}

// The window: its face, colour, size and place, and the column of its parts.
void TForm1::BuildWindow() {
  setObjectName(QStringLiteral("TForm1"));
  setFont(WindowFont(11));
  {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
    setAutoFillBackground(true);
  }
  resize(779, 552);
  setAcceptDrops(true);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  auto* formLayout = new QVBoxLayout(this);
  formLayout->setContentsMargins(0, 0, 0, 0);
  formLayout->setSpacing(0);
}

// Top band: transport, loading buttons; the clock and synchronisation follow.
void TForm1::BuildTopBand() {
  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameShape(QFrame::NoFrame);
  Panel1->setFixedHeight(90);
  static_cast<QVBoxLayout*>(layout())->addWidget(Panel1);

  MediaPlayer1 = new TransportBar(Panel1);
  MediaPlayer1->setObjectName(QStringLiteral("MediaPlayer1"));
  MediaPlayer1->setGeometry(7, 9, 253, 30);

  Button1 = new QPushButton(QStringLiteral("Open sound..."), Panel1);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(264, 3, 83, 20);
  Button2 = new QPushButton(QStringLiteral("open images..."), Panel1);
  Button2->setObjectName(QStringLiteral("Button2"));
  Button2->setGeometry(264, 27, 83, 21);
}

// The recording and wall-clock times with their captions.
void TForm1::BuildClockLabels() {
  const QString unset = QStringLiteral("<>");
  Label2 = PlacedLabel(Panel1, "Label2", QStringLiteral("rec time:"), 352, 0);
  Label1 = PlacedLabel(Panel1, "Label1", unset, 435, 0);
  Label3 = PlacedLabel(Panel1, "Label3", QStringLiteral("time origin:"), 352, 14);
  L_torigin = PlacedLabel(Panel1, "L_torigin", unset, 435, 14);
  Label5 = PlacedLabel(Panel1, "Label5", QStringLiteral("time shift (ms):"), 352, 29);
  L_tshift = PlacedLabel(Panel1, "L_tshift", unset, 435, 29);
  l_timewrld = PlacedLabel(Panel1, "l_timewrld", unset, 495, 0);
  {
    QFont bold = l_timewrld->font();
    bold.setBold(true);
    l_timewrld->setFont(bold);
  }
  // The clock labels stop short of the next label and the sync button.
  FitTextToWidth(Label1, WidestRecTime(m_regional, Label1->font()), 495 - 435);
  FitTextToWidth(l_timewrld, WidestTime(m_regional, l_timewrld->font()), 576 - 495);
  Label1->adjustSize();
  l_timewrld->adjustSize();
  Label4 = PlacedLabel(Panel1, "Label4", QStringLiteral("SYNC:          set origin point"), 582, 0);
}

// "NOW selected same time" and the following check box.
void TForm1::BuildSyncControls() {
  BitBtn1 = new QPushButton(QStringLiteral("NOW selected same time"), Panel1);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setGeometry(576, 14, 158, 17);
  CheckBox1 = new QCheckBox(QStringLiteral("Photo list sync to track"), Panel1);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  CheckBox1->setGeometry(577, 30, 157, 17);
  CheckBox1->setChecked(false);
  for (QAbstractButton* button :
       {static_cast<QAbstractButton*>(Button1), static_cast<QAbstractButton*>(Button2),
        static_cast<QAbstractButton*>(BitBtn1), static_cast<QAbstractButton*>(CheckBox1)})
    FitCaptionToButton(button);
  // The captions of the clock labels end before the clock texts start.
  for (QLabel* caption : {Label2, Label3, Label5}) {
    FitTextToWidth(caption, caption->text(), 435 - 352 - 2);
    caption->adjustSize();
  }
}

// The track bar and the hint strip at the bottom of the band.
void TForm1::BuildTrackStrip() {
  auto* bandLayout = new QVBoxLayout(Panel1);
  bandLayout->setContentsMargins(0, 0, 0, 0);
  bandLayout->setSpacing(0);
  bandLayout->addStretch(1);

  TrackBar1 = new QSlider(Qt::Horizontal, Panel1);
  TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
  TrackBar1->setFixedHeight(28);
  TrackBar1->setRange(0, 10);
  TrackBar1->setValue(0);
  TrackBar1->setTickPosition(QSlider::TicksBelow);
  TrackBar1->setTickInterval(1);
  bandLayout->addWidget(TrackBar1);

  Panel2 = new QFrame(Panel1);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  Panel2->setFrameShape(QFrame::NoFrame);
  Panel2->setFixedHeight(14);
  bandLayout->addWidget(Panel2);
  Panel2Caption = new QLabel(QStringLiteral("use _space_ for pause/resume"), Panel2);
  Panel2Caption->setObjectName(QStringLiteral("Panel2Caption"));
  {
    QFont italic = WindowFont(9);
    italic.setItalic(true);
    Panel2Caption->setFont(italic);
  }
  Panel2Caption->setAlignment(Qt::AlignCenter);
  // Centred in the strip as laid out, staying where it is when the window
  // widens (as the tips toggle does), and clear of the texts either side.
  Panel2Caption->setGeometry(0, 0, 779, 14);
  FitTextToWidth(Panel2Caption, Panel2Caption->text(), 2 * (779 / 2 - StripTextsEnd) - 4);

  // The playback speed, at the left end of the strip, always shown.
  SpeedLabel = new QLabel(Panel2);
  SpeedLabel->setObjectName(QStringLiteral("SpeedLabel"));
  SpeedLabel->setFont(WindowFont(9));
  SpeedLabel->setGeometry(4, 0, 70, 14);
  SpeedLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  // Left of the centred caption, clear of it, of the speed and of the tips toggle.
  SoundStatus = new QLabel(Panel2);
  SoundStatus->setObjectName(QStringLiteral("SoundStatus"));
  SoundStatus->setFont(Panel2Caption->font());
  SoundStatus->setGeometry(76, 0, StripTextsEnd - 76, 14);
  SoundStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  {
    QPalette pal = SoundStatus->palette();
    pal.setColor(QPalette::WindowText, Qt::darkRed);
    SoundStatus->setPalette(pal);
  }
  SoundStatus->hide();

  SpeedButton1 = new QToolButton(Panel2);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  SpeedButton1->setText(QStringLiteral("показать/убрать подсказку  show/hide tips"));
  SpeedButton1->setAutoRaise(true);
  SpeedButton1->setGeometry(528, -3, 241, 17);
  // A tool button's caption has three pixels of frame on each side.
  FitTextToWidth(SpeedButton1, SpeedButton1->text(), 241 - 6);
  {
    QPalette pal = SpeedButton1->palette();
    pal.setColor(QPalette::ButtonText, Qt::blue);
    SpeedButton1->setPalette(pal);
  }
  SpeedButton1->raise();
}

// The timeline between the top band and the photo panes; it takes room
// only once a recording is open.
void TForm1::BuildTimeline() {
  Timeline1 = new TTimeline(this);
  Timeline1->setFixedHeight(TimelineHeight);
  Timeline1->setToolTip(QString());
  static_cast<QVBoxLayout*>(layout())->addWidget(Timeline1);
  Timeline1->hide();
}

// The keys that move through the recording, wherever the focus is in the
// window; the track bar keeps its own plain arrows (a millisecond each).
void TForm1::BuildKeys() {
  struct Key {
    const char* Name;
    const char* Text;
    QKeySequence Sequence;
    std::function<void()> Run;
  };
  const Key keys[] = {
      {"BackFive", "Back 5 s", QKeySequence(Qt::Key_Left),
       [this] { SeekKeepingPlay(std::int64_t(Player().position()) - 5000); }},
      {"ForwardFive", "Forward 5 s", QKeySequence(Qt::Key_Right),
       [this] { SeekKeepingPlay(std::int64_t(Player().position()) + 5000); }},
      {"BackOne", "Back 1 s", QKeySequence(Qt::SHIFT | Qt::Key_Left),
       [this] { SeekKeepingPlay(std::int64_t(Player().position()) - 1000); }},
      {"ForwardOne", "Forward 1 s", QKeySequence(Qt::SHIFT | Qt::Key_Right),
       [this] { SeekKeepingPlay(std::int64_t(Player().position()) + 1000); }},
      {"PreviousPhoto", "Previous photo", QKeySequence(Qt::Key_PageUp),
       [this] { StepToPhoto(-1); }},
      {"NextPhoto", "Next photo", QKeySequence(Qt::Key_PageDown), [this] { StepToPhoto(+1); }},
      {"ToStart", "To the start", QKeySequence(Qt::Key_Home), [this] { SeekKeepingPlay(0); }},
      {"NextRecording", "Next recording", QKeySequence(Qt::CTRL | Qt::Key_Right),
       [this] {
         const std::int64_t next = m_session->NextRecordingStartMs(Player().position());
         if (next >= 0) SeekKeepingPlay(next);
       }},
      {"ToEnd", "To the end", QKeySequence(Qt::Key_End),
       [this] { SeekKeepingPlay(Player().isOpen() ? Player().length() : 0); }},
      {"Slower", "Slower", QKeySequence(Qt::Key_BracketLeft), [this] { StepSpeed(-1); }},
      {"Faster", "Faster", QKeySequence(Qt::Key_BracketRight), [this] { StepSpeed(+1); }},
      {"NormalSpeed", "Normal speed", QKeySequence(Qt::Key_Backspace),
       [this] { Player().setSpeed(1.0); }},
  };
  for (const Key& key : keys) {
    auto* action = new QAction(QString::fromLatin1(key.Text), this);
    action->setObjectName(QString::fromLatin1(key.Name));
    action->setShortcut(key.Sequence);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(action, &QAction::triggered, this, [this, run = key.Run] {
      if (Player().isOpen()) Guarded(run);
    });
    addAction(action);
    m_keyActions.append(action);
  }
  // Space is not a shortcut (the action is on no widget): the window's
  // controls hand it over (ListenForSpace); the action only lists it for
  // the Help.
  auto* space = new QAction(QStringLiteral("Play / pause"), this);
  space->setObjectName(QStringLiteral("PlayPauseKey"));
  space->setShortcut(QKeySequence(Qt::Key_Space));
  m_keyActions.append(space);

  QString tips;
  for (const QAction* action : std::as_const(m_keyActions))
    tips += action->shortcut().toString(QKeySequence::NativeText) + QStringLiteral(": ") +
            action->text() + u'\n';
  tips.chop(1);
  TrackBar1->setToolTip(QStringLiteral("Left/Right on the track bar: 1 ms\n") + tips);
  QString speedTips = QStringLiteral("Playback speed, pitch kept");
  for (const char* name : {"Slower", "Faster", "NormalSpeed"}) {
    const auto* action = findChild<QAction*>(QString::fromLatin1(name));
    speedTips += u'\n' + action->shortcut().toString(QKeySequence::NativeText) +
                 QStringLiteral(": ") + action->text();
  }
  SpeedLabel->setToolTip(speedTips);
  ShowSpeed();
}

// The photo list and the photo area, split by the user.
void TForm1::BuildPhotoPanes() {
  Splitter1 = new QSplitter(Qt::Horizontal, this);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  Splitter1->setHandleWidth(3);
  Splitter1->setChildrenCollapsible(false);
  static_cast<QVBoxLayout*>(layout())->addWidget(Splitter1, 1);

  ValueListEditor1 =
      new TPhotoListView(new TPhotoListModel(m_session->Sync(), m_regional), Splitter1);
  ValueListEditor1->setObjectName(QStringLiteral("ValueListEditor1"));
  ValueListEditor1->verticalHeader()->hide();
  ValueListEditor1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  ValueListEditor1->horizontalHeader()->setStretchLastSection(false);
  ValueListEditor1->setColumnWidth(0, 79);
  ValueListEditor1->setColumnWidth(1, 124);
  ValueListEditor1->setColumnWidth(CameraColumn, 110);
  ValueListEditor1->setColumnHidden(CameraColumn, true);
  // Columns fit to the rows in view and a few hundred around them: with tens
  // of thousands of photos a fit of a thousand rows held the window.
  ValueListEditor1->horizontalHeader()->setResizeContentsPrecision(200);
  connect(ValueListEditor1->horizontalHeader(), &QHeaderView::sectionResized, this,
          &TForm1::ListColumnsResized);
  ValueListEditor1->setShowGrid(true);
  ValueListEditor1->setSelectionBehavior(QAbstractItemView::SelectRows);
  ValueListEditor1->setSelectionMode(QAbstractItemView::SingleSelection);
  ValueListEditor1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ValueListEditor1->verticalScrollBar()->setTracking(true);
  ValueListEditor1->setMinimumWidth(30);
  ValueListEditor1->verticalHeader()->setDefaultSectionSize(
      ValueListEditor1->fontMetrics().height() + 4);

  Image1 = new TPhotoArea(Splitter1);
  Image1->setObjectName(QStringLiteral("Image1"));
  Splitter1->addWidget(ValueListEditor1);
  Splitter1->addWidget(Image1);
  Splitter1->setStretchFactor(0, 0);
  Splitter1->setStretchFactor(1, 1);
  Splitter1->setSizes({209, 779 - 209 - 3});
}

// The tips panel floats over the photo area.
void TForm1::BuildTipsPanel() {
  Panel3 = new QFrame(this);
  Panel3->setObjectName(QStringLiteral("Panel3"));
  Panel3->setFrameShape(QFrame::Panel);
  Panel3->setFrameShadow(QFrame::Raised);
  Panel3->setAutoFillBackground(true);
  Panel3->setGeometry(280, 111, 433, 410);
  StaticText2 =
      StaticText(Panel3, "StaticText2", QString::fromUtf8(HowToRussian), QRect(17, 8, 400, 161));
  StaticText1 =
      StaticText(Panel3, "StaticText1", QString::fromUtf8(HowToEnglish), QRect(17, 191, 402, 73));
  StaticText3 = StaticText(Panel3, "StaticText3", QString(), QRect(17, 278, 392, 66));
  ContactText =
      StaticText(Panel3, "ContactText", QString::fromUtf8(ContactLines), QRect(17, 352, 392, 40));
  for (QLabel* text : {StaticText1, StaticText2, ContactText}) FitTextToBox(text);
  Panel3->raise();
}

// The poll, the pause action and the two file dialogs.
void TForm1::BuildTimerAndDialogs() {
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(PollIntervalMs);
  DisplayTimer = new QTimer(this);
  DisplayTimer->setObjectName(QStringLiteral("DisplayTimer"));
  DisplayTimer->setInterval(DisplayIntervalMs);
  PhotoTimer = new QTimer(this);
  PhotoTimer->setObjectName(QStringLiteral("PhotoTimer"));
  PhotoTimer->setSingleShot(true);
  PhotoTimer->setTimerType(Qt::PreciseTimer);

  auto* actionList = new QObject(this);
  actionList->setObjectName(QStringLiteral("ActionList1"));
  Pauseplay = new QAction(QStringLiteral("Pauseplay"), actionList);
  Pauseplay->setObjectName(QStringLiteral("Pauseplay"));

  OpenDialog1.Title = QStringLiteral("Select file");
  OpenDialog1.Several = true;
  // The design's filter, then every kind the player opens.
  OpenDialog1.Filter = QStringLiteral("Sound files|*.wav; *.mp3|All files |*.*|All recordings|") +
                       QString::fromStdString(RecordingPatterns());
  // The kinds the photo area shows, after an entry for all of them.
  OpenPictureDialog1.Title = QStringLiteral("Open");
  QStringList all, kinds;
  for (const TPhotoKindInfo& kind : PhotoKinds()) {
    QStringList patterns;
    for (const std::string_view ending : kind.Endings)
      patterns << QLatin1Char('*') + QString::fromLatin1(ending.data(), qsizetype(ending.size()));
    all << patterns;
    kinds << QString::fromLatin1(kind.Name) + QLatin1Char('|') + patterns.join(QLatin1Char(';'));
  }
  OpenPictureDialog1.Filter = QStringLiteral("All|") + all.join(QLatin1Char(';')) +
                              QLatin1Char('|') + kinds.join(QLatin1Char('|'));
}

// Each control to its handler; keys and presses through the event filter.
void TForm1::ConnectControls() {
  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
  connect(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
  connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) {
    m_session->SetFollowing(on);
    // The next poll shows the photo of the moment, also while paused.
    if (on) m_session->SetLastPosition(-1);
    SchedulePhotoChange();
  });
  connect(SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
  connect(TrackBar1, &QSlider::valueChanged, this, &TForm1::TrackBar1Change);
  connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
  connect(DisplayTimer, &QTimer::timeout, this, &TForm1::DisplayTimerTimer);
  connect(PhotoTimer, &QTimer::timeout, this, &TForm1::PhotoTimerTimer);
  // Every seek, whoever makes it (an event restored, the transport bar), and
  // every tick of the output move the playhead; it redraws only when it moves.
  connect(&Player(), &MediaPlayer::positionChanged, Timeline1, &TTimeline::setPlayhead);
  connect(Timeline1, &TTimeline::seekRequested, this, &TForm1::TimelineSeek);
  connect(Timeline1, &TTimeline::markClicked, this, &TForm1::ShowPhotoAtItsMoment);
  connect(Timeline1, &TTimeline::cameraDragStarted, this, &TForm1::CameraDragStarted);
  connect(Timeline1, &TTimeline::cameraDragged, this, &TForm1::CameraDragged);
  connect(Timeline1, &TTimeline::cameraDragFinished, this, &TForm1::CameraDragFinished);
  connect(Timeline1, &TTimeline::recordingMoveRequested, this, &TForm1::MoveRecordingTo);
  connect(Pauseplay, &QAction::triggered, this, &TForm1::PauseplayExecute);
  // The transport bar's intents, carried out on the player; its buttons
  // follow the player's state.
  const auto act = [this](void (MediaPlayer::*operation)()) {
    return [this, operation] { Guarded([&] { (Player().*operation)(); }); };
  };
  connect(MediaPlayer1, &TransportBar::play, this, act(&MediaPlayer::play));
  connect(MediaPlayer1, &TransportBar::pause, this, act(&MediaPlayer::pause));
  connect(MediaPlayer1, &TransportBar::stop, this, act(&MediaPlayer::stop));
  connect(MediaPlayer1, &TransportBar::next, this, act(&MediaPlayer::next));
  connect(MediaPlayer1, &TransportBar::previous, this, act(&MediaPlayer::previous));
  connect(MediaPlayer1, &TransportBar::step, this, act(&MediaPlayer::step));
  connect(MediaPlayer1, &TransportBar::back, this, act(&MediaPlayer::back));
  connect(&Player(), &MediaPlayer::stateChanged, MediaPlayer1,
          [this] { MediaPlayer1->setState(Player().state()); });
  MediaPlayer1->setState(Player().state());
  connect(&Player(), &MediaPlayer::noSoundOutput, this, &TForm1::ShowNoSoundOutput);
  connect(&Player(), &MediaPlayer::soundOutputBack, SoundStatus, &QLabel::hide);
  // Queued: the box comes once the player has stopped, not inside its tick.
  connect(&Player(), &MediaPlayer::recordingLost, this, &TForm1::ReportError, Qt::QueuedConnection);
  connect(&Player(), &MediaPlayer::stateChanged, this, &TForm1::UpdateOpenState);
  connect(&Player(), &MediaPlayer::stateChanged, this, &TForm1::OnPlayerStateChanged);
  connect(&Player(), &MediaPlayer::speedChanged, this, &TForm1::OnSpeedChanged);
  UpdateOpenState();

  // What the session changes by itself.
  connect(m_session.get(), &TSession::followingChanged, CheckBox1, &QCheckBox::setChecked);
  connect(m_session.get(), &TSession::titleChanged, this, &TForm1::ShowCaption);
  connect(m_session.get(), &TSession::recordingStartApplied, this,
          [this] { Guarded([&] { OnRecordingStartApplied(); }); });
  connect(m_session.get(), &TSession::errorOccurred, this, &TForm1::ReportError);

  // The list click: a move of the current row (keyboard, program, or a press
  // on another row), or a left press on the current row.
  connect(ValueListEditor1, &TPhotoListView::currentRowChanged, this, [this] {
    m_pressMovedRow = true;
    ValueListEditor1Click();
  });
  connect(ValueListEditor1, &QAbstractItemView::pressed, this, [this] {
    if (!m_pressMovedRow) ValueListEditor1Click();
  });
  ValueListEditor1->viewport()->installEventFilter(this);

  ListenForSpace(this);
}

void TForm1::ShowSpeed() {
  QString number = QString::number(Player().speed());
  number.replace(u'.', m_regional.DecimalSeparator());
  SpeedLabel->setText(QStringLiteral("speed ") + number + QChar(0x00D7));
}

int TForm1::DisplayInterval() const {
  // Above 1 the clock ticks more often, moving by the same recording time a
  // tick; below 1 it keeps its rate, which is never under 20 Hz.
  const double speed = Player().speed();
  return speed > 1.0 ? int(std::lround(DisplayIntervalMs / speed)) : DisplayIntervalMs;
}

QSize TForm1::TopBandMinimumSize() const {
  // The controls of the band keep fixed places; the window may not cut them.
  int right = 0;
  for (const QWidget* control : Panel1->findChildren<QWidget*>()) {
    if (control == TrackBar1 || control == Panel2 || control == Panel2Caption ||
        control == SoundStatus || control->isWindow())
      continue;
    right = std::max(right, control->mapTo(Panel1, QPoint(control->width(), 0)).x());
  }
  // Below the band, room for a few rows of the list and a photo.
  return {right + 6, Panel1->height() + 120};
}

void TForm1::ShowVersionCaption() {
  // Major version in the upper 16 bits, minor in the lower, as a program
  // file's fixed version information holds them.
  constexpr std::uint32_t versionMs =
      (std::uint32_t(CHRONOLUX_VERSION_MAJOR) << 16) | std::uint32_t(CHRONOLUX_VERSION_MINOR);
  const QString caption = QStringLiteral("Chronolux Version %1.%2-alpha [concept]")
                              .arg(versionMs >> 16)
                              .arg(versionMs & 0xFFFF);
  m_versionCaption = caption;
  setWindowTitle(caption);
  QGuiApplication::setApplicationDisplayName(caption);
  StaticText3->setText(caption + u'\n' + QString::fromUtf8(AboutLines));
  FitTextToBox(StaticText3);
}
