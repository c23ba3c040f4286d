#include "Form1.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <limits>

#include "AppError.h"
#include "ImgData.h"
#include "MediaPlayer.h"
#include "PhotoArea.h"
#include "Rendering.h"
#include "TransportBar.h"

#ifndef CHRONOLUX_VERSION_MAJOR
// A build without version information: all ones, as a program file without
// a version resource reads.
#define CHRONOLUX_VERSION_MAJOR 65535
#define CHRONOLUX_VERSION_MINOR 65535
#endif

namespace {

constexpr int PollIntervalMs = 1000;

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

// A label that grows with its text keeps clear of its right-hand neighbour:
// where `sample`, the widest text it will hold, does not fit in `width` in
// the font in use, the label's font is set smaller until it does.
void FitLabelToWidth(QLabel* label, const QString& sample, int width) {
  QFont font = label->font();
  for (int px = font.pixelSize(); px >= 7; --px) {
    font.setPixelSize(px);
    if (QFontMetrics(font).horizontalAdvance(sample) <= width) break;
  }
  label->setFont(font);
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
  BuildControls();
  FormCreate();
}

TForm1::~TForm1() {
  // The transport bar must not outlive the player it points to.
  if (MediaPlayer1) MediaPlayer1->setPlayer(nullptr);
}

void TForm1::BuildControls() {
  setObjectName(QStringLiteral("TForm1"));
  setFont(WindowFont(11));
  {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
    setAutoFillBackground(true);
  }
  resize(779, 552);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  auto* formLayout = new QVBoxLayout(this);
  formLayout->setContentsMargins(0, 0, 0, 0);
  formLayout->setSpacing(0);

  // Top band: transport, loading buttons, clock labels, synchronisation.
  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameShape(QFrame::NoFrame);
  Panel1->setFixedHeight(90);
  formLayout->addWidget(Panel1);

  MediaPlayer1 = new TransportBar(Panel1);
  MediaPlayer1->setObjectName(QStringLiteral("MediaPlayer1"));
  MediaPlayer1->setGeometry(7, 9, 253, 30);
  MediaPlayer1->setPlayer(m_player.get());

  Button1 = new QPushButton(QStringLiteral("Open sound..."), Panel1);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(264, 3, 83, 20);
  Button2 = new QPushButton(QStringLiteral("open images..."), Panel1);
  Button2->setObjectName(QStringLiteral("Button2"));
  Button2->setGeometry(264, 27, 83, 21);

  const QString unset = QStringLiteral("<>");
  Label2 = PlacedLabel(Panel1, "Label2", QStringLiteral("rec time:"), 352, 0);
  Label1 = PlacedLabel(Panel1, "Label1", unset, 435, 0);
  Label3 = PlacedLabel(Panel1, "Label3", QStringLiteral("time origin:"), 352, 14);
  L_torigin = PlacedLabel(Panel1, "L_torigin", unset, 435, 14);
  Label5 = PlacedLabel(Panel1, "Label5", QStringLiteral("time shift:"), 352, 29);
  L_tshift = PlacedLabel(Panel1, "L_tshift", unset, 435, 29);
  l_timewrld = PlacedLabel(Panel1, "l_timewrld", unset, 495, 0);
  {
    QFont bold = l_timewrld->font();
    bold.setBold(true);
    l_timewrld->setFont(bold);
  }
  // The clock labels stop short of the next label and the sync button.
  FitLabelToWidth(Label1, WidestTime(m_regional, Label1->font()), 495 - 435);
  FitLabelToWidth(l_timewrld, WidestTime(m_regional, l_timewrld->font()), 576 - 495);
  Label1->adjustSize();
  l_timewrld->adjustSize();
  Label4 = PlacedLabel(Panel1, "Label4", QStringLiteral("SYNC:          set origin point"), 582, 0);

  BitBtn1 = new QPushButton(QStringLiteral("NOW selected same time"), Panel1);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setGeometry(576, 14, 158, 17);
  CheckBox1 = new QCheckBox(QStringLiteral("Photo list sync to track"), Panel1);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  CheckBox1->setGeometry(577, 30, 157, 17);
  CheckBox1->setChecked(false);

  // The track bar and the hint strip sit at the bottom of the band.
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
  auto* stripLayout = new QVBoxLayout(Panel2);
  stripLayout->setContentsMargins(0, 0, 0, 0);
  stripLayout->addWidget(Panel2Caption);

  // Left of the centred caption, clear of it and of the tips toggle.
  SoundStatus = new QLabel(Panel2);
  SoundStatus->setObjectName(QStringLiteral("SoundStatus"));
  SoundStatus->setFont(Panel2Caption->font());
  SoundStatus->setGeometry(4, 0, 280, 14);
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
  {
    QPalette pal = SpeedButton1->palette();
    pal.setColor(QPalette::ButtonText, Qt::blue);
    SpeedButton1->setPalette(pal);
  }
  SpeedButton1->raise();

  // The photo list and the photo area, split by the user.
  Splitter1 = new QSplitter(Qt::Horizontal, this);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  Splitter1->setHandleWidth(3);
  Splitter1->setChildrenCollapsible(false);
  formLayout->addWidget(Splitter1, 1);

  ValueListEditor1 = new QTableWidget(0, 2, Splitter1);
  ValueListEditor1->setObjectName(QStringLiteral("ValueListEditor1"));
  ValueListEditor1->setHorizontalHeaderLabels(
      {QStringLiteral("fName"), QStringLiteral("ExifTime")});
  ValueListEditor1->verticalHeader()->hide();
  ValueListEditor1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  ValueListEditor1->horizontalHeader()->setStretchLastSection(false);
  ValueListEditor1->setColumnWidth(0, 79);
  ValueListEditor1->setColumnWidth(1, 124);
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

  // The tips panel floats over the photo area.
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

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(PollIntervalMs);

  auto* actionList = new QObject(this);
  actionList->setObjectName(QStringLiteral("ActionList1"));
  Pauseplay = new QAction(QStringLiteral("Pauseplay"), actionList);
  Pauseplay->setObjectName(QStringLiteral("Pauseplay"));

  OpenDialog1.Title = QStringLiteral("Select file");
  OpenDialog1.Filter = QStringLiteral("Sound files|*.wav; *.mp3|All files |*.*");
  // The picture formats of the picture classes, after an entry for all of
  // them; the photo area shows JPEG and bitmaps.
  OpenPictureDialog1.Title = QStringLiteral("Open");
  OpenPictureDialog1.Filter = QStringLiteral(
      "All|*.jpg;*.jpeg;*.jpe;*.bmp;*.ico;*.emf;*.wmf|JPEG Image File|*.jpg;*.jpeg;*.jpe|"
      "Bitmaps|*.bmp|Icons|*.ico|Enhanced Metafiles|*.emf|Metafiles|*.wmf");

  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
  connect(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
  connect(SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
  connect(TrackBar1, &QSlider::valueChanged, this, &TForm1::TrackBar1Change);
  connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
  connect(Pauseplay, &QAction::triggered, this, &TForm1::PauseplayExecute);
  connect(MediaPlayer1, &TransportBar::errorOccurred, this, &TForm1::ReportError);
  connect(m_player.get(), &MediaPlayer::noSoundOutput, this, &TForm1::ShowNoSoundOutput);

  // The list click: a move of the current row (keyboard, program, or a press
  // on another row), or a left press on the current row.
  connect(ValueListEditor1, &QTableWidget::currentCellChanged, this,
          [this](int row, int, int previousRow, int) {
            if (row == previousRow) return;
            m_pressMovedRow = true;
            ValueListEditor1Click();
          });
  connect(ValueListEditor1, &QTableWidget::cellPressed, this, [this](int, int) {
    if (m_pressLeft && !m_pressMovedRow) ValueListEditor1Click();
  });
  ValueListEditor1->viewport()->installEventFilter(this);

  // The space key pauses and resumes from these six controls.
  for (QWidget* w : {static_cast<QWidget*>(Button1), static_cast<QWidget*>(Button2),
                     static_cast<QWidget*>(TrackBar1), static_cast<QWidget*>(CheckBox1),
                     static_cast<QWidget*>(BitBtn1), static_cast<QWidget*>(ValueListEditor1)})
    w->installEventFilter(this);

  Timer1->start();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && watched == ValueListEditor1->viewport()) {
    m_pressMovedRow = false;
    m_pressLeft = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
  } else if (event->type() == QEvent::KeyRelease) {
    // The control's own reaction to the key (a button press, a tick) runs too.
    ValueListEditor1KeyUp(static_cast<QKeyEvent*>(event));
  }
  return QWidget::eventFilter(watched, event);
}

template <typename Body>
void TForm1::Guarded(Body&& body) noexcept {
  try {
    body();
  } catch (const std::exception& e) {
    ReportError(QString::fromUtf8(e.what()));
  } catch (...) {
    ReportError(QStringLiteral("Unknown error"));
  }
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

void TForm1::ShowNoSoundOutput(const QString& message) {
  // Said in passing, in the window: playback goes on, on a silent clock.
  SoundStatus->setText(message);
  SoundStatus->setToolTip(message);
  SoundStatus->show();
}

bool TForm1::Following() const {
  return CheckBox1->isChecked();
}

void TForm1::FormCreate() {
  Guarded([&] {
    ShowVersionCaption();
    SpeedButton1->hide();
    // Numbers written by the reader follow the user's regional settings.
    ImgData = std::make_unique<TimgData>(255);
    ImgData->Context.DecimalSeparator = m_regional.DecimalSeparator().toStdString();
    TimeOrigin = 0;
    TimeShift = 0;
  });
}

void TForm1::FormClose() {
  ImgData.reset();
}

void TForm1::closeEvent(QCloseEvent* event) {
  FormClose();
  QWidget::closeEvent(event);
}

void TForm1::ShowVersionCaption() {
  // Major version in the upper 16 bits, minor in the lower, as a program
  // file's fixed version information holds them.
  constexpr std::uint32_t versionMs =
      (std::uint32_t(CHRONOLUX_VERSION_MAJOR) << 16) | std::uint32_t(CHRONOLUX_VERSION_MINOR);
  const QString caption = QStringLiteral("Chronolux Version %1.%2-alpha [concept]")
                              .arg(versionMs >> 16)
                              .arg(versionMs & 0xFFFF);
  setWindowTitle(caption);
  QGuiApplication::setApplicationDisplayName(caption);
  StaticText3->setText(caption + u'\n' + QString::fromUtf8(AboutLines));
  FitTextToBox(StaticText3);
}

void TForm1::UpdateTimeLabels() {
  SetLabel(Label1, m_regional.FormatTime(m_player->position() / MsPerDay));
  SetLabel(l_timewrld, m_regional.FormatTime(WorldTimeAt(m_player->position())));
}

std::int32_t TForm1::CurrentPhotoRow() const {
  if (ValueListEditor1->rowCount() == 0) return -1;
  const int row = ValueListEditor1->currentRow();
  // A row without a photo behind it is treated like the title row.
  if (row < 0 || std::size_t(row) >= Photos.size()) return -1;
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

bool TForm1::ShowPhoto(const QString& path) {
  std::optional<QImage> picture = m_decoder.Load(path);
  if (!picture) return false;
  Image1->SetPicture(*picture);
  return true;
}

void TForm1::ShowListPhoto(std::int32_t index) {
  if (ShowPhoto(QString::fromStdString(Photos.at(std::size_t(index)).FileName))) ShownIndex = index;
}

void TForm1::FollowPlayback() {
  const std::int32_t i = FindPhotoIndex(WorldTimeAt(m_player->position()));
  if (i < 0 || std::size_t(i) >= Photos.size()) return;
  // Moving the row must not run the click handler, which would seek.
  const QSignalBlocker detach(ValueListEditor1);
  if (i < ValueListEditor1->rowCount())
    ValueListEditor1->setCurrentCell(i, std::max(0, ValueListEditor1->currentColumn()));
  if (i != ShownIndex) ShowListPhoto(i);
}

void TForm1::Timer1Timer() {
  Guarded([&] {
    if (m_player->position() == LastPosition) return;
    LastPosition = m_player->position();
    UpdateTimeLabels();
    // Moving the track bar here must not run its change handler, which seeks.
    const QSignalBlocker detach(TrackBar1);
    TrackBar1->setValue(m_player->position());
    if (Following()) FollowPlayback();
  });
}

void TForm1::TrackBar1Change() {
  Guarded([&] {
    m_player->setPosition(TrackBar1->value());
    UpdateTimeLabels();
    if (Following()) FollowPlayback();
  });
}

void TForm1::ValueListEditor1Click() {
  Guarded([&] {
    const std::int32_t row = CurrentPhotoRow();
    if (row < 0) return;
    const TPollPause detach(Timer1);
    ShowListPhoto(row);
    if (Following()) {
      SeekTo(PhotoPosition(std::size_t(row)));
      Timer1Timer();
    }
  });
}

void TForm1::ValueListEditor1KeyUp(QKeyEvent* event) {
  // Released once when a held key comes up; repeats are not releases.
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) Pauseplay->trigger();
}

void TForm1::PauseplayExecute() {
  Guarded([&] { m_player->pause(); });
}

void TForm1::SpeedButton1Click() {
  Panel3->setHidden(!Panel3->isHidden());
}

void TForm1::BitBtn1Click() {
  Guarded([&] {
    const std::int32_t row = CurrentPhotoRow();
    if (row < 0) return;
    const double origin = Photos[std::size_t(row)].ShotTime;
    // Seek first: with no recording open it fails before the previous
    // synchronisation is replaced, so a failed attempt loses nothing.
    m_player->setPosition(m_player->position());
    const std::int32_t shift = m_player->position();
    TimeOrigin = origin;
    TimeShift = shift;
    SetLabel(L_torigin, m_regional.FormatDateTime(TimeOrigin));
    SetLabel(L_tshift, QString::number(TimeShift));
    UpdateTimeLabels();
    CheckBox1->setChecked(true);
  });
}

void TForm1::Button1Click() {
  Guarded([&] {
    Panel3->hide();
    SpeedButton1->show();
    QCoreApplication::processEvents();
    if (!m_dialogs->ExecuteOpen(OpenDialog1)) return;
    m_player->setFileName(OpenDialog1.FileName);
    try {
      m_player->close();
      m_player->open();
      m_player->setTimeFormat(MediaPlayer::TimeFormat::Milliseconds);
    } catch (const std::exception&) {
      // Not reported here: reading the length below fails with "No MCI
      // device open" when the open did not succeed, and that is reported.
    }
    const std::int32_t length = m_player->length();
    // Each change of the range or the position seeks through the change
    // handler; the recording ends at 0.
    TrackBar1->setMaximum(length);
    TrackBar1->setMinimum(0);
    TrackBar1->setValue(0);
    TrackBar1->setTickInterval(length / 100);
    Button1ClickPhotoPart(OpenDialog1.FileName);
  });
}

void TForm1::Button2Click() {
  Guarded([&] {
    Panel3->hide();
    SpeedButton1->show();
    QCoreApplication::processEvents();
    Button2ClickPhotoPart();
  });
}
