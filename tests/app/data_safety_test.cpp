// The window keeps the user's event whatever it is given: files that are
// not files, a recording that shares its base name with another, photos on
// the command line over a saved set, a recording that cannot be opened.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "DemoEvent.h"
#include "EventFile.h"
#include "PhotoDecoder.h"
#include "PictureError.h"
#include "Thumbnails.h"
#include "WindowFixture.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::UnorderedElementsAre;

// Opens the FIFOs for writing if whatever the test runs is still going
// after `ms`: a reader held in their open (or read) is released and the test
// fails instead of hanging. Once fired it goes on releasing them until the
// test ends, for every later open.
class TFifoWatchdog {
 public:
  // Watch starts running from here, so the waiting period covers whatever the test does after
  // constructing the watchdog. The default of 10000 ms is one budget for the watchdog's whole
  // life, not one per open.
  explicit TFifoWatchdog(QStringList fifos, int ms = 10000)
      : m_fifos(std::move(fifos)), m_thread([this, ms] { Watch(ms); }) {}
  // The flag is set under the mutex so that Watch sees it either in its predicate check or after
  // the notify. The inner scope releases the mutex before the join: Watch has to take it again to
  // leave its wait, and joining with it held would deadlock.
  ~TFifoWatchdog() {
    {
      const std::lock_guard lock(m_mutex);
      m_ended = true;
    }
    m_wake.notify_all();
    m_thread.join();
  }
  TFifoWatchdog(const TFifoWatchdog&) = delete;
  TFifoWatchdog& operator=(const TFifoWatchdog&) = delete;

  // Stays true once set, so a check made late in a test also reports an earlier hold. The call may
  // wait briefly while Watch goes through the FIFOs, because Watch holds the mutex except during
  // its waits.
  bool Fired() const {
    const std::lock_guard lock(m_mutex);
    return m_fired;
  }

 private:
  void Watch(int ms) {
    std::unique_lock lock(m_mutex);
    // With a predicate, wait_for returns the predicate's value: true means the test ended in time
    // and nothing fires, false means `ms` ran out with the test still going.
    if (m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_ended; })) return;
    m_fired = true;
    // The same wait serves as a 50 ms pause between rounds and as the exit: it gives true, and the
    // loop stops, as soon as the destructor sets m_ended.
    while (!m_wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_ended; })) {
      for (const QString& fifo : m_fifos) {
        // With O_NONBLOCK, opening a FIFO for writing fails at once when it has no reader, so the
        // watchdog can't get stuck itself. When a reader is held in its open, this open succeeds
        // and releases it, and the close then gives that reader end of file.
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
      }
    }
  }

  const QStringList m_fifos;
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_ended = false;
  bool m_fired = false;
  // Has to stay the last member. Members are initialised in declaration order, and the thread uses
  // the list, mutex, condition and flags as soon as it starts.
  std::thread m_thread;
};

// Adds ways to make odd files and to read back the photo list on top of WindowTest. The file
// helpers return the full path, so a result can be passed straight to the window, a dialog answer
// or a reader.
class DataSafetyTest : public WindowTest {
 protected:
  QString MakeFifo(const QString& name) {
    // Mode 0600 lets the owner read and write, so a refusal is not down to permissions. EXPECT is
    // used because the ASSERT macros return without a value and so can't be used in a function
    // that returns a QString.
    EXPECT_EQ(::mkfifo(QFile::encodeName(Path(name)).constData(), 0600), 0) << name.toStdString();
    return Path(name);
  }
  QString MakeFolder(const QString& name) {
    EXPECT_TRUE(QDir(m_dir.path()).mkdir(name));
    return Path(name);
  }
  // A name of the kind asked for, standing for the device /dev/null.
  QString LinkToDevice(const QString& name) {
    EXPECT_TRUE(QFile::link(QStringLiteral("/dev/null"), Path(name)));
    return Path(name);
  }
  // A photo with the demo camera's EXIF time of photo `index`.
  QString WriteDemoPhoto(const QString& name, std::size_t index) {
    WriteFile(Path(name), DemoPhotoFile(index));
    return Path(name);
  }

  // Keeps the session's order, so an ElementsAre on the result checks the order of the photos as
  // well as their names.
  std::vector<std::string> PhotoNames() const { return NamesOf(m_form->Session().Sync().Photos); }
  // Gives the row of the first photo with that name. For a name that isn't listed it gives the
  // number of photos, such as 3 for a list of three, which is one past the last row.
  int RowOf(const std::string& name) const {
    const std::vector<std::string> names = PhotoNames();
    return int(std::find(names.begin(), names.end(), name) - names.begin());
  }
  // Drops the folders from the paths. It is static and takes the list as an argument, so the same
  // comparison works for the session's photos and for those of an event read back from disk.
  static std::vector<std::string> NamesOf(const std::vector<tpic>& photos) {
    std::vector<std::string> names;
    for (const tpic& p : photos)
      names.push_back(QFileInfo(QString::fromStdString(p.FileName)).fileName().toStdString());
    return names;
  }

  // Ties the selected `row` to `position`, as "NOW selected same time".
  void SynchroniseRow(int row, int position) {
    // The track bar is set before the row is clicked and the button pressed, so both halves of the
    // tie are in place when BitBtn1 acts. The ASSERT below leaves only this helper on failure; the
    // calling test carries on.
    m_form->TrackBar1->setValue(position);
    ClickRow(row);
    QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);
    ASSERT_TRUE(m_form->CheckBox1->isChecked());
  }
};

// ---------------------------------------------------------------------------
// Files that are not files.

TEST_F(DataSafetyTest, AFifoAFolderOrADeviceIsRefusedAtOnceWhereverItIsGiven) {
  // This recording and its two photos are the open event that each refusal below has to leave as
  // it was.
  const QString take = WriteRecording(QStringLiteral("take.wav"), 30000);
  const QString a = WriteDemoPhoto(QStringLiteral("a.jpg"), 0);
  const QString b = WriteDemoPhoto(QStringLiteral("b.jpg"), 1);
  const QStringList fifos{MakeFifo(QStringLiteral("fifo.wav")),
                          MakeFifo(QStringLiteral("fifo.chronolux")),
                          MakeFifo(QStringLiteral("fifo.jpg"))};
  // A regular event file whose recording is a FIFO. The event itself can be read, so the refusal
  // has to come from the recording, and its case below expects the FIFO's path in the message
  // instead of the event's.
  TEvent namesFifo;
  namesFifo.Recording = fifos[0];
  WriteEventFile(namesFifo, Path(QStringLiteral("names-fifo.chronolux")));
  const QString folderEvent = MakeFolder(QStringLiteral("folder.chronolux"));
  const QString folderRecording = MakeFolder(QStringLiteral("folder.wav"));
  const QString folderPhoto = MakeFolder(QStringLiteral("folder.jpg"));
  const QString deviceEvent = LinkToDevice(QStringLiteral("device.chronolux"));
  const QString devicePhoto = LinkToDevice(QStringLiteral("device.jpg"));
  const QString device = QStringLiteral("/dev/null");

  // Started before the first open and shared by the whole table. If it fires in one case, Fired
  // stays true and the later cases fail their check too.
  const TFifoWatchdog watchdog(fifos);
  m_form->OpenArguments({take, a, b});
  ASSERT_TRUE(m_form->Player().isOpen());
  ASSERT_THAT(PhotoNames(), ElementsAre("a.jpg", "b.jpg"));

  // The route by which the file reaches the window. PhotoOnCommandLine names the recording `take`
  // first, so that the file comes in as a photo for it; CommandLine gives the file alone.
  enum THow { OpenDialog, CommandLine, Dropped, PhotoOnCommandLine, PictureDialog };
  struct Case {
    const char* Name;
    QString File;
    THow How;
    QString Says;  // the path the message names, as refused
  };
  const Case cases[] = {
      {"FIFO recording, Open dialog", fifos[0], OpenDialog, fifos[0]},
      {"FIFO recording, command line", fifos[0], CommandLine, fifos[0]},
      {"FIFO recording, dropped", fifos[0], Dropped, fifos[0]},
      {"folder recording, Open dialog", folderRecording, OpenDialog, folderRecording},
      {"device recording, command line", device, CommandLine, device},
      {"device recording, dropped", device, Dropped, device},
      {"FIFO event, Open event", fifos[1], CommandLine, fifos[1]},
      {"FIFO event, Open dialog", fifos[1], OpenDialog, fifos[1]},
      {"folder event, dropped", folderEvent, Dropped, folderEvent},
      {"device event, recent events", deviceEvent, CommandLine, deviceEvent},
      {"event naming a FIFO recording", Path(QStringLiteral("names-fifo.chronolux")), CommandLine,
       fifos[0]},
      {"FIFO photo, command line", fifos[2], PhotoOnCommandLine, fifos[2]},
      {"FIFO photo, picture dialog", fifos[2], PictureDialog, fifos[2]},
      {"FIFO photo, dropped", fifos[2], Dropped, fifos[2]},
      {"device photo, dropped", devicePhoto, Dropped, devicePhoto},
      {"folder photo, picture dialog", folderPhoto, PictureDialog, folderPhoto},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    m_dialogs->Errors.clear();
    // The questions are counted before and after the attempt, while Errors is emptied, since
    // exactly one message is expected but no new question.
    const std::size_t questions = m_dialogs->Questions.size();
    const std::size_t choices = m_dialogs->ChoiceQuestions.size();
    // The window's thread turns its loop once the attempt is over.
    int ticks = 0;
    // A zero interval makes the timer due whenever the event loop runs, so a tick within the 5000
    // ms below shows that the window's thread is turning its loop. Timer and counter live for one
    // case, so ticks from an earlier case don't count.
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start();

    switch (c.How) {
      case OpenDialog:
        // The answer is queued before the click because QTest::mouseClick runs the button's
        // handler before it returns.
        m_dialogs->OpenAnswers.push_back(c.File);
        QTest::mouseClick(m_form->Button1, Qt::LeftButton);
        break;
      case CommandLine:
        m_form->OpenArguments({c.File});
        break;
      case Dropped:
        Drop({c.File});
        break;
      case PhotoOnCommandLine:
        m_form->OpenArguments({take, c.File});
        break;
      case PictureDialog:
        m_dialogs->PictureAnswers.push_back({c.File});
        QTest::mouseClick(m_form->Button2, Qt::LeftButton);
        break;
    }
    EXPECT_TRUE(RunEventsUntil([&] { return ticks > 0; }, 5000));
    EXPECT_FALSE(watchdog.Fired()) << "the window's thread was held in an open";
    ASSERT_EQ(ErrorTexts().size(), 1u);
    EXPECT_THAT(m_dialogs->Errors[0].Text.toStdString(),
                HasSubstr((c.Says + QStringLiteral(" is not a regular file")).toStdString()));
    // Refused before anything changed, and nothing asked.
    EXPECT_TRUE(m_form->Player().isOpen());
    EXPECT_EQ(m_form->Player().fileName(), take);
    EXPECT_THAT(PhotoNames(), ElementsAre("a.jpg", "b.jpg"));
    EXPECT_EQ(m_dialogs->Questions.size(), questions);
    EXPECT_EQ(m_dialogs->ChoiceQuestions.size(), choices);
  }
  // A folder on the command line is still a folder of photos.
  m_dialogs->ChoiceAnswers.push_back(0);  // replace
  m_form->OpenArguments({take, MakeFolder(QStringLiteral("more"))});
  // The absolute count also confirms that the cases above asked nothing. The question comes
  // because the event holds a.jpg and b.jpg; the new folder is empty, so replacing leaves no
  // photos and a notice in the picture's place.
  EXPECT_EQ(m_dialogs->ChoiceQuestions.size(), 1u);
  EXPECT_TRUE(m_form->Session().Sync().Photos.empty());
  EXPECT_THAT(m_form->Image1->Notice().toStdString(), HasSubstr("No photos in"));
  EXPECT_FALSE(watchdog.Fired());
}

TEST_F(DataSafetyTest, AFifoAmongTheFolderPhotosHoldsNeitherTheWindowNorThePhotoReaders) {
  WriteDemoPhoto(QStringLiteral("DSC_0101.JPG"), 0);
  const QString fifo = MakeFifo(QStringLiteral("DSC_0102.JPG"));
  WriteDemoPhoto(QStringLiteral("DSC_0103.JPG"), 2);
  const QString take = WriteRecording(QStringLiteral("take.wav"), 30000);
  {
    // The FIFO is an ordinary entry of the recording's folder here, so the window meets it by
    // listing the folder instead of being handed it.
    const TFifoWatchdog watchdog({fifo});
    m_dialogs->QuestionAnswer = true;  // the folder's photos
    m_dialogs->OpenAnswers.push_back(take);
    QTest::mouseClick(m_form->Button1, Qt::LeftButton);
    // The FIFO is listed with the photos, so its refusal comes when something reads it. The order
    // is left open, which is why the rows are looked up by name below.
    ASSERT_THAT(PhotoNames(), UnorderedElementsAre("DSC_0101.JPG", "DSC_0102.JPG", "DSC_0103.JPG"));
    // Its row is made a thumbnail for like the others.
    RunEventsUntil([] { return false; }, 300);

    ClickRow(RowOf("DSC_0102.JPG"));  // the FIFO: said in its place and in the box
    EXPECT_THAT(m_form->Image1->Notice().toStdString(),
                HasSubstr((fifo + QStringLiteral(" is not a regular file")).toStdString()));
    // A single entry means that neither listing the FIFO nor the time given to thumbnails raised a
    // box; only the click did. The box's text is matched whole, with its full stop, while the
    // notice need only contain the message.
    EXPECT_THAT(ErrorTexts(), ElementsAre(fifo + QStringLiteral(" is not a regular file.")));
    ClickRow(RowOf("DSC_0103.JPG"));  // the loader answers the next photo
    EXPECT_TRUE(m_form->Image1->Notice().isEmpty());
    EXPECT_FALSE(m_form->Image1->Picture().isNull());
    // The thumbnail and photo workers stop with the window.
    m_form.reset();
    // Asked after the window is gone, so that a reader still stuck while the workers were being
    // stopped is counted too.
    EXPECT_FALSE(watchdog.Fired()) << "a photo reader was held in the FIFO's open";
  }
}

TEST_F(DataSafetyTest, ThePhotoReadersRefuseAFifoOrADeviceWithoutOpeningIt) {
  const QString fifo = MakeFifo(QStringLiteral("held.jpg"));
  const QStringList refused{fifo, LinkToDevice(QStringLiteral("device.heic")),
                            LinkToDevice(QStringLiteral("device.bmp"))};
  const TFifoWatchdog watchdog({fifo});
  // Both readers are called directly on the test's thread. If one did block in the FIFO's open,
  // the watchdog would release it and the last check would report it.
  TPhotoDecoder decoder;
  TThumbnailWorker thumbnails;
  for (const QString& path : refused) {
    SCOPED_TRACE(path.toStdString());
    try {
      // Load reports a refusal by throwing, so reaching the next line is a failure. Thumbnail, for
      // the same path, gives a null image instead.
      decoder.Load(path);
      ADD_FAILURE() << "decoded";
    } catch (const TPictureError& e) {
      EXPECT_EQ(e.Message(), path + QStringLiteral(" is not a regular file"));
    }
    EXPECT_TRUE(thumbnails.Thumbnail(path).isNull());
  }
  // Other kinds, which Qt's readers would take.
  EXPECT_TRUE(thumbnails.Thumbnail(LinkToDevice(QStringLiteral("device.png"))).isNull());
  EXPECT_FALSE(watchdog.Fired());
}

// ---------------------------------------------------------------------------
// Two recordings, one base name.

TEST_F(DataSafetyTest, TwoRecordingsOfOneBaseNameKeepAnEventEach) {
  const QString wav = WriteRecording(QStringLiteral("walk.wav"), 30000);
  WriteRecording(QStringLiteral("source.wav"), 20000);
  const QString mp3 = Path(QStringLiteral("walk.mp3"));
  // The MP3 is made from a separate recording of 20000 ms, so the later length check of 30000 can
  // tell walk.wav from walk.mp3. A non-zero status, as when ffmpeg or its libmp3lame encoder isn't
  // there, stops the test here.
  ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -i '" + Path("source.wav") +
                         "' -c:a libmp3lame -b:a 16k '" + mp3 + "'")
                            .toLocal8Bit()
                            .constData()),
            0);
  const QString a = WriteDemoPhoto(QStringLiteral("a.jpg"), 0);
  const QString b = WriteDemoPhoto(QStringLiteral("b.jpg"), 1);
  const QString c = WriteDemoPhoto(QStringLiteral("c.jpg"), 2);
  // Both recordings could use this name, as it drops the extension. The first to be opened gets
  // it, and the other falls back to the name below, which keeps the extension.
  const QString shared = Path(QStringLiteral("walk.chronolux"));
  const QString own = Path(QStringLiteral("walk.wav.chronolux"));

  // walk.chronolux, as written so far, is walk.mp3's.
  m_form->OpenArguments({mp3, c});
  ASSERT_EQ(m_form->Player().fileName(), mp3);
  ASSERT_EQ(m_form->Session().EventPath(), shared);
  EXPECT_EQ(m_form->windowTitle(),
            QStringLiteral("walk.mp3 - ") + QGuiApplication::applicationDisplayName());

  // walk.wav starts afresh, plays itself, and keeps its event in a file of
  // its own; the title says so.
  m_form->OpenArguments({wav, a, b});
  EXPECT_TRUE(m_dialogs->ChoiceQuestions.empty());  // walk.mp3's photos are not its own
  EXPECT_EQ(m_form->Player().fileName(), wav);
  EXPECT_EQ(m_form->Player().length(), 30000);
  EXPECT_THAT(PhotoNames(), ElementsAre("a.jpg", "b.jpg"));
  EXPECT_EQ(m_form->Session().EventPath(), own);
  EXPECT_EQ(m_form->windowTitle(), QStringLiteral("walk.wav (event walk.wav.chronolux) - ") +
                                       QGuiApplication::applicationDisplayName());
  // Gives walk.wav a shift of 7000 where walk.mp3 keeps 0, so a mix-up of the two events would
  // show in TimeShift as well as in the photo names.
  SynchroniseRow(1, 7000);

  // Each opens its own again, on disk as in the window.
  m_form->OpenArguments({mp3});
  EXPECT_EQ(m_form->Player().fileName(), mp3);
  EXPECT_THAT(PhotoNames(), ElementsAre("c.jpg"));
  EXPECT_EQ(m_form->Session().Sync().TimeShift, 0);
  EXPECT_EQ(m_form->Session().EventPath(), shared);

  m_form->OpenArguments({wav});
  EXPECT_EQ(m_form->Player().fileName(), wav);
  EXPECT_THAT(PhotoNames(), ElementsAre("a.jpg", "b.jpg"));
  EXPECT_EQ(m_form->Session().Sync().TimeShift, 7000);
  EXPECT_EQ(m_form->Session().EventPath(), own);
  EXPECT_TRUE(m_dialogs->Errors.empty());

  const TEvent ofMp3 = ReadEventFile(shared);
  EXPECT_EQ(ofMp3.Recording, mp3);
  EXPECT_THAT(NamesOf(ofMp3.Photos), ElementsAre("c.jpg"));
  const TEvent ofWav = ReadEventFile(own);
  EXPECT_EQ(ofWav.Recording, wav);
  EXPECT_THAT(NamesOf(ofWav.Photos), ElementsAre("a.jpg", "b.jpg"));
  EXPECT_EQ(ofWav.TimeShift, 7000);
}

TEST_F(DataSafetyTest, TheEventFileNamesOfARecording) {
  EXPECT_THAT(
      EventPathsBeside(QStringLiteral("/f/walk.wav")),
      ElementsAre(QStringLiteral("/f/walk.chronolux"), QStringLiteral("/f/walk.wav.chronolux")));
  // Without an extension to replace, both forms come out as /f/walk.chronolux, and the path is
  // listed once.
  EXPECT_THAT(EventPathsBeside(QStringLiteral("/f/walk")),
              ElementsAre(QStringLiteral("/f/walk.chronolux")));
  TEvent event;
  event.Recording = Path(QStringLiteral("walk.wav"));
  // walk.wav isn't written until further down, so the "/./" spelling has to be matched without
  // help from the file on disk.
  EXPECT_TRUE(EventNamesRecording(event, m_dir.path() + QStringLiteral("/./walk.wav")));
  EXPECT_FALSE(EventNamesRecording(event, Path(QStringLiteral("walk.mp3"))));
  // Through a link to its folder.
  WriteRecording(QStringLiteral("walk.wav"), 1000);
  // The link lies inside the folder it points to, so linked/walk.wav leads back to the walk.wav
  // just written, under a path that differs in its text.
  ASSERT_TRUE(QFile::link(m_dir.path(), Path(QStringLiteral("linked"))));
  EXPECT_TRUE(EventNamesRecording(event, Path(QStringLiteral("linked/walk.wav"))));
}

// ---------------------------------------------------------------------------
// Photos given to an event that holds photos.

TEST_F(DataSafetyTest, PhotosGivenOverASavedSetAskFirst) {
  const QString take = WriteRecording(QStringLiteral("take.wav"), 30000);
  std::vector<QString> photos;
  for (std::size_t i = 0; i < 5; ++i)
    photos.push_back(WriteDemoPhoto(QStringLiteral("p%1.jpg").arg(i), i));
  const QStringList saved{photos[0], photos[1], photos[2]};
  const QString event = Path(QStringLiteral("take.chronolux"));

  // The values are the positions of the answers in the question box, passed on as they are through
  // ChoiceAnswers. A box closed without an answer is -1 and has to act like Cancel.
  enum { Replace, Add, Cancel };
  struct Case {
    const char* Name;
    int Answer;
    bool Dropped;
    std::vector<std::string> Photos;  // after
  };
  // The photos are given as p3, p4, p1, but the expected lists run p1, p3, p4, so the order given
  // is not kept. For "add", three saved and three given make five, since p1 is in both.
  const Case cases[] = {
      {"replace", Replace, false, {"p1.jpg", "p3.jpg", "p4.jpg"}},
      {"add", Add, false, {"p0.jpg", "p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg"}},
      {"cancel", Cancel, false, {"p0.jpg", "p1.jpg", "p2.jpg"}},
      {"box closed", -1, false, {"p0.jpg", "p1.jpg", "p2.jpg"}},
      {"dropped, add", Add, true, {"p0.jpg", "p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg"}},
      {"dropped, cancel", Cancel, true, {"p0.jpg", "p1.jpg", "p2.jpg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A saved, synchronised event of three photos, photo p1 on screen.
    m_form->OpenArguments({take});
    // Puts the three saved photos back, because the case before may have replaced or added to them
    // in the event file.
    m_form->ReplacePhotos(saved);
    // The tie is made on row 0 and row 1 is clicked afterwards, so the synchronised photo and the
    // one on screen differ and can be checked apart.
    SynchroniseRow(0, 3000);
    ClickRow(1);
    const std::int32_t shift = m_form->Session().Sync().TimeShift;
    // Read from disk without an explicit save, so the event file must already match the window at
    // this point.
    const TEvent before = ReadEventFile(event);
    ASSERT_THAT(NamesOf(before.Photos), ElementsAre("p0.jpg", "p1.jpg", "p2.jpg"));
    // The command line opens the event again, with the photo it saved on
    // screen; a drop leaves the one clicked.
    const std::string shownName =
        c.Dropped ? "p1.jpg" : NamesOf(before.Photos)[std::size_t(before.ShownPhoto)];
    // Emptied after the set-up, so that the count of one below belongs to this attempt alone.
    m_dialogs->ChoiceQuestions.clear();
    m_dialogs->ChoiceAnswers.push_back(c.Answer);

    // p1 given again is not listed twice when added.
    if (c.Dropped)
      Drop({photos[3], photos[4], photos[1]});
    else
      m_form->OpenArguments({take, photos[3], photos[4], photos[1]});
    ASSERT_EQ(m_dialogs->ChoiceQuestions.size(), 1u);
    EXPECT_THAT(m_dialogs->ChoiceQuestions[0].toStdString(), HasSubstr("holds 3 photos"));
    EXPECT_TRUE(m_dialogs->Errors.empty());
    EXPECT_EQ(PhotoNames(), c.Photos);
    // The file has to agree with the window straight after the answer, for a cancelled question as
    // well.
    EXPECT_EQ(NamesOf(ReadEventFile(event).Photos), c.Photos);
    if (c.Answer != Replace) {
      // The synchronisation and the photo on screen stay.
      EXPECT_EQ(m_form->Session().Sync().TimeShift, shift);
      // A negative index would turn into a huge one in the cast below, so the case stops here if
      // no photo is shown.
      ASSERT_GE(m_form->Session().ShownIndex(), 0);
      EXPECT_EQ(PhotoNames()[std::size_t(m_form->Session().ShownIndex())], shownName);
    }
  }
  // An event without photos takes them without a question.
  m_dialogs->ChoiceQuestions.clear();
  // A recording with a new name has no event from the cases above, so its photo list starts empty.
  m_form->OpenArguments({WriteRecording(QStringLiteral("other.wav"), 5000), photos[0]});
  EXPECT_TRUE(m_dialogs->ChoiceQuestions.empty());
  EXPECT_THAT(PhotoNames(), ElementsAre("p0.jpg"));
}

// ---------------------------------------------------------------------------
// A recording that cannot be opened.

TEST_F(DataSafetyTest, AFailedOpenKeepsTheEventThatWasOpen) {
  const QString take = WriteRecording(QStringLiteral("take.wav"), 30000);
  const QString a = WriteDemoPhoto(QStringLiteral("a.jpg"), 0);
  const QString b = WriteDemoPhoto(QStringLiteral("b.jpg"), 1);
  const QString c = WriteDemoPhoto(QStringLiteral("c.jpg"), 2);
  m_form->OpenArguments({take, a, b, c});
  // Tying row 0 at 3000, then moving to 12000 and clicking row 1, sets the shift, the position and
  // the shown photo apart from one another, so that losing one of them is noticed.
  SynchroniseRow(0, 3000);
  m_form->TrackBar1->setValue(12000);
  ClickRow(1);
  const int shown = m_form->Session().ShownIndex();
  const QRgb colour = ShownColour();
  // Read back from the player after the click instead of being assumed to be 12000, so that the
  // checks hold wherever the click left it.
  const std::int32_t position = m_form->Player().position();
  const QString title = m_form->windowTitle();
  const TMappingState mapping = m_form->Session().MappingState();
  const QString event = m_form->Session().EventPath();

  // Small ones open in place, long ones off the window's thread.
  WriteFile(Path(QStringLiteral("notes.wav")), QByteArray("These are notes, not sound.\n"));
  WriteFile(Path(QStringLiteral("long.mp3")), QByteArray(5 * 1024 * 1024, 'x'));
  // A well-formed event whose recording is the unplayable notes.wav. Its list holds just c.jpg, so
  // if its photos were taken over before the recording failed, the check for all three names would
  // show it.
  TEvent broken;
  broken.Recording = Path(QStringLiteral("notes.wav"));
  broken.Photos = {{QFile::encodeName(c).toStdString(), 0}};
  WriteEventFile(broken, Path(QStringLiteral("broken.chronolux")));
  const QString attempts[] = {Path(QStringLiteral("notes.wav")), Path(QStringLiteral("long.mp3")),
                              Path(QStringLiteral("broken.chronolux"))};
  // The event isn't opened again between attempts, so each one also starts from what the failed
  // one before it left behind.
  for (const QString& attempt : attempts) {
    SCOPED_TRACE(attempt.toStdString());
    m_dialogs->Errors.clear();
    m_dialogs->OpenAnswers.push_back(attempt);
    QTest::mouseClick(m_form->Button1, Qt::LeftButton);
    // Checked straight after the click with no waiting in between, so the attempt must be over
    // when the click returns, for the long file too.
    ASSERT_EQ(ErrorTexts().size(), 1u);
    EXPECT_THAT(m_dialogs->Errors[0].Text.toStdString(), HasSubstr("Cannot open"));

    EXPECT_TRUE(m_form->Player().isOpen());
    EXPECT_EQ(m_form->Player().fileName(), take);
    EXPECT_EQ(m_form->Player().position(), position);
    EXPECT_EQ(m_form->TrackBar1->maximum(), 30000);
    EXPECT_EQ(m_form->TrackBar1->value(), position);
    EXPECT_THAT(PhotoNames(), ElementsAre("a.jpg", "b.jpg", "c.jpg"));
    EXPECT_EQ(m_form->Session().Sync().TimeShift, mapping.TimeShift);
    EXPECT_EQ(m_form->Session().Sync().TimeOrigin, mapping.TimeOrigin);
    EXPECT_EQ(m_form->Session().Sync().Cameras.Cameras.size(), mapping.Cameras.Cameras.size());
    EXPECT_TRUE(m_form->CheckBox1->isChecked());
    EXPECT_EQ(m_form->Session().ShownIndex(), shown);
    // Compares what is actually drawn, since the shown index could be right while the picture had
    // been cleared or changed.
    EXPECT_TRUE(SameColour(ShownColour(), colour));
    EXPECT_EQ(m_form->Session().EventPath(), event);
    EXPECT_EQ(m_form->windowTitle(), title);
  }
  // Still playable from where it stood.
  PlayTo(position + 500);
  EXPECT_EQ(m_form->Player().state(), MediaPlayer::State::Playing);
  EXPECT_EQ(m_form->TrackBar1->value(), position + 500);
  m_form->close();
  // Read after closing, so that anything saved on the way out is covered: the event must still
  // name take.wav and none of the failed recordings.
  EXPECT_EQ(ReadEventFile(event).Recording, take);
}

}  // namespace
