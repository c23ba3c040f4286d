#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "Dialogs.h"
#include "Form1.h"
#include "MediaPlayer.h"
#include "PhotoArea.h"
#include "PhotoFixtures.h"
#include "QtPrinters.h"
#include "TestTimes.h"
#include "VirtualClockOutput.h"

// Dialogs answered from a script; every error box is recorded.
class TScriptedDialogs : public TDialogs {
 public:
  struct Box {
    QString Title;
    QString Text;
  };

  std::deque<QString> OpenAnswers;         // "" cancels
  std::deque<QStringList> PictureAnswers;  // an empty list cancels
  std::deque<QString> SaveAnswers;         // "" cancels
  std::vector<Box> Errors;
  std::vector<QString> Questions;
  bool QuestionAnswer = false;
  // Run when a question is asked or the picture dialog is shown, as the
  // user would act while it is open.
  std::function<void()> OnQuestion;
  std::function<void()> OnPictureDialog;

  // Answers for a dialog that takes several files, before OpenAnswers.
  std::deque<QStringList> SeveralOpenAnswers;
  bool ExecuteOpen(TOpenDialog& dialog) override {
    LastOpenTitle = dialog.Title;
    LastOpenFilter = dialog.Filter;
    if (dialog.Several && !SeveralOpenAnswers.empty()) {
      dialog.FileNames = SeveralOpenAnswers.front();
      SeveralOpenAnswers.pop_front();
      if (dialog.FileNames.isEmpty()) return false;
      dialog.FileName = dialog.FileNames.front();
      return true;
    }
    if (OpenAnswers.empty()) return false;
    const QString answer = OpenAnswers.front();
    OpenAnswers.pop_front();
    if (answer.isEmpty()) return false;
    dialog.FileName = answer;
    return true;
  }
  bool ExecuteOpenPictures(TOpenPictureDialog& dialog) override {
    PictureDialogs.push_back(dialog);
    if (OnPictureDialog) OnPictureDialog();
    if (PictureAnswers.empty()) return false;
    const QStringList answer = PictureAnswers.front();
    PictureAnswers.pop_front();
    if (answer.isEmpty()) return false;
    dialog.Files = answer;
    return true;
  }
  bool ExecuteSave(TSaveDialog& dialog) override {
    if (SaveAnswers.empty()) return false;
    dialog.FileName = SaveAnswers.front();
    SaveAnswers.pop_front();
    return !dialog.FileName.isEmpty();
  }
  bool AskYesNo(const QString&, const QString& text) override {
    Questions.push_back(text);
    if (OnQuestion) OnQuestion();
    return QuestionAnswer;
  }
  // The choices answered, in turn; with none left the box is closed
  // without a choice (-1).
  std::deque<int> ChoiceAnswers;
  std::vector<QString> ChoiceQuestions;
  int AskChoice(const QString&, const QString& text, const QStringList&) override {
    ChoiceQuestions.push_back(text);
    if (ChoiceAnswers.empty()) return -1;
    const int answer = ChoiceAnswers.front();
    ChoiceAnswers.pop_front();
    return answer;
  }
  void ShowError(const QString& title, const QString& text) override {
    Errors.push_back({title, text});
  }
  // The choices the export dialog is answered with; none cancels it.
  std::deque<TExportDialog> ExportAnswers;
  std::vector<TExportDialog> ExportDialogs;  // as each was shown
  std::vector<Box> Informations;
  bool ExecuteExport(TExportDialog& dialog) override {
    ExportDialogs.push_back(dialog);
    if (ExportAnswers.empty()) return false;
    dialog = ExportAnswers.front();
    ExportAnswers.pop_front();
    return true;
  }
  void ShowInformation(const QString& title, const QString& text) override {
    Informations.push_back({title, text});
  }

  QString LastOpenTitle;
  QString LastOpenFilter;
  std::vector<TOpenPictureDialog> PictureDialogs;  // as each was shown
};

// What the user reads in a cell of the photo list ("" past its rows).
inline QString CellText(const TForm1& form, int row, int column) {
  return form.ValueListEditor1->model()->index(row, column).data().toString();
}
// Another part of what a cell shows: its tooltip, picture, font...
inline QVariant CellData(const TForm1& form, int row, int column, int role) {
  return form.ValueListEditor1->model()->index(row, column).data(role);
}

// A PCM WAV file of silence: a recording made in the test.
inline QByteArray SilentWav(int milliseconds, int rate = 8000) {
  const quint32 frames = quint32(qint64(milliseconds) * rate / 1000);
  const quint32 dataBytes = frames * 2;
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out.setByteOrder(QDataStream::LittleEndian);
  out.writeRawData("RIFF", 4);
  out << quint32(36 + dataBytes);
  out.writeRawData("WAVEfmt ", 8);
  out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2)
      << quint16(16);
  out.writeRawData("data", 4);
  out << dataBytes;
  bytes.append(QByteArray(qsizetype(dataBytes), '\0'));
  return bytes;
}

// The window on a virtual-clock player with scripted dialogs, shown
// offscreen, and a folder for the recordings and photos the test makes.
// Runs the event loop until done() holds or timeoutMs pass; whether it
// holds. Qt's QTRY_ macros report to QTest, which a GoogleTest run never
// hears: a wait that timed out would pass.
template <typename Done>
bool RunEventsUntil(Done done, int timeoutMs = 20000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!done() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    auto output = std::make_unique<VirtualClockOutput>();
    m_clock = output.get();
    auto dialogs = std::make_unique<TScriptedDialogs>();
    m_dialogs = dialogs.get();
    m_form = std::make_unique<TForm1>(std::make_unique<MediaPlayer>(std::move(output)),
                                      std::move(dialogs));
    m_form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_form.get()));
  }

  QString Path(const QString& name) const { return m_dir.filePath(name); }

  QString WriteRecording(const QString& name, int milliseconds) {
    WriteFile(Path(name), SilentWav(milliseconds));
    return Path(name);
  }

  // Opens a recording through "Open sound...", as the user does.
  void OpenRecording(int milliseconds) {
    m_dialogs->OpenAnswers.push_back(WriteRecording(QStringLiteral("take.wav"), milliseconds));
    QTest::mouseClick(m_form->Button1, Qt::LeftButton);
    ASSERT_TRUE(m_form->Player().isOpen());
  }

  // A photo of one flat colour, so the test can tell which one is shown.
  QString WritePhoto(const QString& name, QRgb colour) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    WriteFile(Path(name), EncodeJpeg(image));
    return Path(name);
  }

  // Photos and their list rows, as the photo loading leaves them.
  void SetPhotos(const std::vector<std::pair<QString, double>>& photos) {
    m_form->Session().MutableSync().Photos.clear();
    for (const auto& [path, time] : photos)
      m_form->Session().MutableSync().Photos.push_back({path.toStdString(), time});
    {
      const QSignalBlocker quiet(m_form->ValueListEditor1);
      m_form->ValueListEditor1->PhotoModel().Refill();
    }
    m_form->Session().SetShownIndex(-1);
  }

  void ClickRow(int row, Qt::MouseButton button = Qt::LeftButton) {
    QTableView* list = m_form->ValueListEditor1;
    const QRect cell = list->visualRect(list->model()->index(row, 1));
    ASSERT_TRUE(cell.isValid());
    QTest::mouseClick(list->viewport(), button, {}, cell.center());
    SettlePhotos();
  }

  // Drops files on the window, as from a file manager.
  void Drop(const QStringList& paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_form.get(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(400, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_form.get(), &drop);
  }

  // Plays on to `position` and lets the poll run.
  void PlayTo(std::int32_t position) {
    if (m_form->Player().state() != MediaPlayer::State::Playing) m_form->Player().play();
    m_clock->advance(position - m_form->Player().position());
    ASSERT_EQ(m_form->Player().position(), position);
    m_form->Timer1Timer();
    SettlePhotos();
  }

  // Photos are decoded off the window's thread: waits until the photo asked
  // for last is answered (its picture or a notice on screen, and what a
  // click does after it done).
  void SettlePhotos() const { SettlePhotosOf(*m_form); }
  static void SettlePhotosOf(const TForm1& form) {
    QDeadlineTimer deadline(20000);
    while (form.PhotoLoader().Pending() && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_FALSE(form.PhotoLoader().Pending()) << "no answer from the photo loader";
  }

  // The colour in the middle of the photo area's picture; 0 without one.
  QRgb ShownColour() const {
    SettlePhotos();
    const QImage& picture = m_form->Image1->Picture();
    if (picture.isNull()) return 0;
    return picture.pixel(picture.width() / 2, picture.height() / 2);
  }

  std::vector<QString> ErrorTexts() const {
    SettlePhotos();
    std::vector<QString> texts;
    for (const auto& box : m_dialogs->Errors) texts.push_back(box.Text);
    return texts;
  }

  QTemporaryDir m_dir;
  VirtualClockOutput* m_clock = nullptr;
  TScriptedDialogs* m_dialogs = nullptr;
  std::unique_ptr<TForm1> m_form;
};

// JPEG colours come back within a few levels.
inline bool SameColour(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) < 8 && std::abs(qGreen(a) - qGreen(b)) < 8 &&
         std::abs(qBlue(a) - qBlue(b)) < 8;
}

// Three photos ten seconds apart: red, green, blue.
class SyncedWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    SetPhotos({{WritePhoto("a.jpg", Red), T0},
               {WritePhoto("b.jpg", Green), T0 + 10000 / MsPerDay},
               {WritePhoto("c.jpg", Blue), T0 + 20000 / MsPerDay}});
  }

  // Ties photo a to playback position 2000 through "NOW selected same time".
  void Synchronise() {
    OpenRecording(60000);
    m_form->TrackBar1->setValue(2000);
    ClickRow(0);
    QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);
    ASSERT_TRUE(m_form->CheckBox1->isChecked());
  }

  static constexpr QRgb Red = 0xFFFF0000;
  static constexpr QRgb Green = 0xFF00FF00;
  static constexpr QRgb Blue = 0xFF0000FF;
  const double T0 = At(2009, 3, 31, 10, 0, 0);
};
