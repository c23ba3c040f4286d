// An event of several recordings in its file: the list and each start kept
// through a round trip (paths relative inside the folder), version-1 files
// and events of one file as before, bad lists refused by name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "EventFile.h"
#include "UserError.h"

namespace {

using testing::HasSubstr;

// Three recordings go to a real file and back, then the whole folder is renamed and the file read
// again, so paths inside the folder have to follow it while the outside one stays put.
TEST(EventRecordings, ListAndStartsSurviveARoundTripAndAMovedFolder) {
  QTemporaryDir dir;
  const QString folder = dir.path();
  TEvent event;
  event.Recording = folder + QStringLiteral("/zoom/ZOOM0001.WAV");
  // The first file of the first recording repeats event.Recording, since a list that starts with
  // another file is refused. The starts are deliberately out of order (7200123 before 5000), so
  // the comparison after reading also fails if the list comes back sorted.
  event.Recordings = {
      {{event.Recording, folder + QStringLiteral("/zoom/ZOOM0001_0001.WAV")}, 0},
      {{QStringLiteral("/elsewhere/phone.m4a")}, 7200123},
      {{folder + QStringLiteral("/zoom/ZOOM0002.WAV")}, 5000},
  };
  event.Position = 7300000;
  const QString path = folder + QStringLiteral("/day.chronolux");
  WriteEventFile(event, path);
  const TEvent back = ReadEventFile(path);
  EXPECT_EQ(back.Recording, event.Recording);
  EXPECT_EQ(back.Recordings, event.Recordings);
  EXPECT_EQ(back.Position, 7300000);

  // Several recordings are version 2, paths inside the folder relative.
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
  EXPECT_EQ(root.value(QStringLiteral("version")).toInt(), 2);
  const QByteArray text = QJsonDocument(root).toJson();
  // The opening quote is part of the match: an absolute path would have the folder before "zoom"
  // and fail.
  EXPECT_THAT(text.toStdString(), HasSubstr("\"zoom/ZOOM0001_0001.WAV\""));

  QTemporaryDir other;
  const QString moved = other.path() + QStringLiteral("/moved");
  // The target must not exist yet, hence a new name inside the second temporary folder, which also
  // removes the moved files at the end.
  ASSERT_TRUE(QDir().rename(folder, moved));
  const TEvent again = ReadEventFile(moved + QStringLiteral("/day.chronolux"));
  ASSERT_EQ(again.Recordings.size(), 3u);
  EXPECT_EQ(again.Recordings[0].Files[1], moved + QStringLiteral("/zoom/ZOOM0001_0001.WAV"));
  EXPECT_EQ(again.Recordings[1].Files[0], QStringLiteral("/elsewhere/phone.m4a"));
  EXPECT_EQ(again.Recording, moved + QStringLiteral("/zoom/ZOOM0001.WAV"));
}

TEST(EventRecordings, OneRecordingIsVersionOneAndVersionOneLoadsAsOne) {
  const QString path = QStringLiteral("/events/e.chronolux");
  // An empty list and a list of one recording at start 0 must give the same version-1 file.
  for (const bool listed : {false, true}) {
    TEvent event;
    event.Recording = QStringLiteral("/events/walk.wav");
    if (listed) event.Recordings = {{{event.Recording}, 0}};
    const QByteArray json = EventToJson(event, path);
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    EXPECT_EQ(root.value(QStringLiteral("version")).toInt(), 1) << listed;
    EXPECT_FALSE(root.contains(QStringLiteral("recordings"))) << listed;
    const TEvent back = EventFromJson(json, path);
    // The JSON held no list, so this single entry is built from "recording" with start 0.
    ASSERT_EQ(back.Recordings.size(), 1u);
    EXPECT_EQ(back.Recordings[0], (TEventRecording{{event.Recording}, 0}));
  }
}

TEST(EventRecordings, BadListsAreRefusedByName) {
  // The list is pasted in as raw JSON, so it can have any wrong type, while "recording" stays
  // a.wav. Returns the error text, or "loaded" if nothing was thrown; an exception of another type
  // escapes and fails the test.
  const auto failure = [](const char* recordings) {
    const QByteArray json = QByteArray(R"({"chronolux":"event","version":2,"recording":"a.wav",)") +
                            R"("recordings":)" + recordings + "}";
    try {
      EventFromJson(json, QStringLiteral("/events/e.chronolux"));
    } catch (const TUserError& e) {
      return std::string(e.what());
    }
    return std::string("loaded");
  };
  // Indexes in the messages count from 0: a second recording without a start is reported as
  // recordings[1].start.
  struct {
    const char* recordings;
    const char* message;
  } const cases[] = {
      {R"([])", "recordings is not a list of recordings"},
      {R"("a.wav")", "recordings is not a list of recordings"},
      {R"([{"files":[],"start":0}])", "recordings[0].files is not a list of files"},
      {R"([{"files":["a.wav"],"start":0},{"files":["b.wav"]}])", "recordings[1].start is not"},
      {R"([{"files":["a.wav"],"start":-5}])", "recordings[0].start is not a start at or after 0"},
      {R"([{"files":["a.wav",3],"start":0}])", "recordings[0].files[1] is not a file name"},
      {R"([{"files":["b.wav"],"start":0}])", "recording is not the first of its recordings"},
  };
  for (const auto& c : cases) {
    const std::string got = failure(c.recordings);
    EXPECT_THAT(got, HasSubstr("e.chronolux")) << c.recordings;
    EXPECT_THAT(got, HasSubstr(c.message)) << c.recordings;
  }
  // The same wrapper with a good list loads, so the refusals above come from the lists themselves.
  EXPECT_EQ(failure(R"([{"files":["a.wav","a_0001.wav"],"start":0}])"), "loaded");
}

}  // namespace
