// The event file: every field through a round trip, paths that survive a
// moved folder, bad files refused by name, a failed write that keeps the
// previous file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "EventFile.h"
#include "FileFaults.h"
#include "TestTimes.h"
#include "UserError.h"

namespace {

using testing::HasSubstr;
using testing::StartsWith;

// Turns the outcome into a text that can be compared: the message of the refusal, or "loaded".
// Only TUserError is caught, so another exception fails the calling test.
std::string FailureOf(const QByteArray& json) {
  try {
    EventFromJson(json, QStringLiteral("/events/e.chronolux"));
  } catch (const TUserError& e) {
    return e.what();
  }
  return "loaded";
}

TEST(EventFile, KeepsEveryFieldAndAwkwardNamesThroughARoundTrip) {
  QTemporaryDir dir;
  const QString folder = dir.path();
  TEvent event;
  event.Recording = folder + QStringLiteral("/Concert, take 2.wav");
  // One photo lies in a subfolder with a space and an equals sign in its name, one has a non-ASCII
  // name and no time, and one lies outside the event's folder with a millisecond in its time.
  // Photo names are kept as encoded bytes, the recording as a QString, hence encodeName.
  event.Photos = {
      {QFile::encodeName(folder + QStringLiteral("/photos/a b=c.jpg")).toStdString(),
       At(2009, 3, 31, 10, 0, 5)},
      {QFile::encodeName(folder + QStringLiteral("/Фото ёлка.JPG")).toStdString(), 0},
      {"/elsewhere/outside.jpg", At(2001, 1, 1, 0, 0, 0, 1)},
  };
  event.TimeOrigin = At(2009, 3, 31, 10, 0, 5);
  event.TimeShift = -1234;
  event.Following = true;
  event.Position = 65432;
  // The last valid index of the three photos; 3 would be refused when the file is read.
  event.ShownPhoto = 2;
  const QString path = folder + QStringLiteral("/Concert, take 2.chronolux");
  WriteEventFile(event, path);

  const TEvent back = ReadEventFile(path);
  EXPECT_EQ(back.Recording, event.Recording);
  ASSERT_EQ(back.Photos.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(back.Photos[i].FileName, event.Photos[i].FileName) << i;
    // Compared exactly, not within a tolerance. The time is a double counting days, and 10:00:05
    // is 36005/86400 of a day, which has no finite binary form, so the file must hold enough
    // digits to give back the same double.
    EXPECT_EQ(back.Photos[i].ShotTime, event.Photos[i].ShotTime) << i;
  }
  EXPECT_EQ(back.TimeOrigin, event.TimeOrigin);
  EXPECT_EQ(back.TimeShift, -1234);
  EXPECT_TRUE(back.Following);
  EXPECT_EQ(back.Position, 65432);
  EXPECT_EQ(back.ShownPhoto, 2);

  // Inside the folder the paths are relative, so the folder can move;
  // outside it they are absolute.
  const QByteArray json = ReadAll(path);
  EXPECT_THAT(json.toStdString(), HasSubstr("\"photos/a b=c.jpg\""));
  EXPECT_THAT(json.toStdString(), HasSubstr("\"Concert, take 2.wav\""));
  EXPECT_THAT(json.toStdString(), HasSubstr("\"/elsewhere/outside.jpg\""));
  // The folder's own path may stand nowhere in the text. One absolute path left inside would still
  // read back well here and break only after a move.
  EXPECT_THAT(json.toStdString(), testing::Not(HasSubstr(folder.toStdString())));
}

TEST(EventFile, APhotoOfARawFileAndAJpegKeepsBothAndOlderFilesLoadWithout) {
  QTemporaryDir dir;
  const QString folder = dir.path();
  TEvent event;
  event.Recording = folder + QStringLiteral("/take.wav");
  event.Photos = {{QFile::encodeName(folder + QStringLiteral("/IMG_0001.JPG")).toStdString(),
                   At(2023, 9, 30, 14, 5, 6)},
                  {QFile::encodeName(folder + QStringLiteral("/IMG_0002.JPG")).toStdString(),
                   At(2023, 9, 30, 14, 5, 8)}};
  event.Photos[0].RawFile =
      QFile::encodeName(folder + QStringLiteral("/IMG_0001.CR3")).toStdString();
  const QString path = folder + QStringLiteral("/take.chronolux");
  WriteEventFile(event, path);
  // Beside the event, as relative as the photo itself.
  EXPECT_THAT(ReadAll(path).toStdString(), HasSubstr("\"raw\": \"IMG_0001.CR3\""));
  const TEvent back = ReadEventFile(path);
  ASSERT_EQ(back.Photos.size(), 2u);
  EXPECT_EQ(back.Photos[0].RawFile, event.Photos[0].RawFile);
  // An empty "raw" is refused on reading, as the bad files below show, so the writer has to leave
  // the field out for a photo that has no raw file.
  EXPECT_EQ(back.Photos[1].RawFile, "");

  const TEvent older = EventFromJson(
      R"({"chronolux": "event", "version": 1, "recording": "take.wav",
          "photos": [{"file": "IMG_0001.JPG", "shotTime": 39903.5}]})",
      path);
  ASSERT_EQ(older.Photos.size(), 1u);
  EXPECT_EQ(older.Photos[0].RawFile, "");
}

// The moments of photos heard at their shutters come back to the
// millisecond; a file written before them (no such field) places every
// photo by its camera, as it did.
TEST(EventFile, PhotosAtTheirShuttersKeepTheirMomentsAndOlderFilesLoadWithout) {
  QTemporaryDir dir;
  TEvent event;
  event.Recording = dir.path() + QStringLiteral("/walk.wav");
  const double shot = At(2024, 6, 1, 14, 30, 7);
  event.Photos = {{"/p/heard.jpg", shot, "k"}, {"/p/unheard.jpg", shot, "k"}};
  // The shot time is a whole second, so the 637 ms can come back only from the stored moment. The
  // second photo has the same time and camera key but no moment, and must stay without one.
  event.Photos[0].ShutterMs = DateTimeToMs(shot) + 637;
  const QString path = dir.path() + QStringLiteral("/walk.chronolux");
  WriteEventFile(event, path);
  const TEvent back = ReadEventFile(path);
  ASSERT_EQ(back.Photos.size(), 2u);
  EXPECT_EQ(back.Photos[0].ShutterMs, DateTimeToMs(shot) + 637);
  EXPECT_FALSE(back.Photos[1].ShutterMs);

  const TEvent old = EventFromJson(
      R"({"chronolux": "event", "version": 1, "recording": "take.wav",
          "photos": [{"file": "a.jpg", "shotTime": 39903.5}]})",
      QStringLiteral("/events/e.chronolux"));
  ASSERT_EQ(old.Photos.size(), 1u);
  EXPECT_FALSE(old.Photos[0].ShutterMs);
}

TEST(EventFile, AMovedFolderStillOpens) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("before")));
  const QString before = dir.filePath(QStringLiteral("before"));
  TEvent event;
  // Neither the recording nor the photo is ever created, so the event has to load without them
  // being there.
  event.Recording = before + QStringLiteral("/take.wav");
  event.Photos = {{QFile::encodeName(before + QStringLiteral("/DSC_0101.JPG")).toStdString(), 1}};
  WriteEventFile(event, before + QStringLiteral("/take.chronolux"));
  ASSERT_TRUE(QDir(dir.path()).rename(QStringLiteral("before"), QStringLiteral("after")));

  const QString after = dir.filePath(QStringLiteral("after"));
  // Relative paths are resolved against the folder the event file is read from now, so both names
  // must come back under "after" although they were written under "before".
  const TEvent moved = ReadEventFile(after + QStringLiteral("/take.chronolux"));
  EXPECT_EQ(moved.Recording, after + QStringLiteral("/take.wav"));
  EXPECT_EQ(moved.Photos[0].FileName,
            QFile::encodeName(after + QStringLiteral("/DSC_0101.JPG")).toStdString());
}

TEST(EventFile, BadFilesAreRefusedNamingTheFileAndWhatIsWrong) {
  const std::string good =
      R"({"chronolux": "event", "version": 1, "recording": "take.wav",
          "photos": [{"file": "a.jpg", "shotTime": 39903.5}],
          "synchronisation": {"timeOrigin": 39903.5, "timeShift": 100},
          "following": true, "position": 5, "shownPhoto": 0})";
  // The unchanged text must load first; otherwise the cases made from it could fail for a reason
  // other than their one change.
  ASSERT_EQ(FailureOf(QByteArray::fromStdString(good)), "loaded");
  struct Case {
    const char* Name;
    std::string Json;
    const char* Says;
  };
  // Swaps the first occurrence of a piece of the good text. The piece must match to the character,
  // spaces included: if it is not found, replace throws std::out_of_range and the test stops.
  const auto with = [&](const std::string& from, const std::string& to) {
    std::string json = good;
    json.replace(json.find(from), from.size(), to);
    return json;
  };
  // Some values sit just past a rule. With one photo listed, a shownPhoto of 1 is already outside;
  // 3000000000 exceeds the 32-bit maximum of 2147483647. The photo's time of 39903.5 days is
  // 3447662400000 ms, and the shutter moment given is 86400000 ms later, exactly one day.
  const Case cases[] = {
      {"not JSON", "take.wav 00:01:02", "not an event file"},
      {"truncated", good.substr(0, good.size() / 2), "not an event file"},
      {"another kind of JSON", R"({"name": "x"})", "not an event file"},
      {"a list", "[1, 2]", "not an event file"},
      {"no version", with(R"("version": 1,)", ""), "no format version"},
      {"newer version", with(R"("version": 1)", R"("version": 7)"), "newer format (version 7"},
      {"no recording", with(R"("recording": "take.wav",)", ""), "names no recording"},
      {"empty recording", with(R"("take.wav")", R"("")"), "names no recording"},
      {"recording a number", with(R"("take.wav")", "12"), "recording is not a file name"},
      {"photos not a list", with(R"([{"file": "a.jpg", "shotTime": 39903.5}])", "{}"),
       "photos is not a list"},
      {"photo not an object", with(R"({"file": "a.jpg", "shotTime": 39903.5})", "3"),
       "photos[0] is not a photo"},
      {"photo without a file", with(R"("file": "a.jpg", )", ""), "photos[0].file"},
      {"time as text", with(R"("shotTime": 39903.5)", R"("shotTime": "noon")"),
       "photos[0].shotTime is not a number"},
      {"shift with a fraction", with(R"("timeShift": 100)", R"("timeShift": 1.5)"),
       "synchronisation.timeShift"},
      {"shift beyond 32 bits", with(R"("timeShift": 100)", R"("timeShift": 3000000000)"),
       "synchronisation.timeShift"},
      {"following as text", with(R"("following": true)", R"("following": "yes")"),
       "following is not true or false"},
      {"position as text", with(R"("position": 5)", R"("position": "5")"), "position"},
      {"shown photo not listed", with(R"("shownPhoto": 0)", R"("shownPhoto": 1)"),
       "shownPhoto is not one of its photos"},
      {"raw file a number", with(R"("file": "a.jpg",)", R"("file": "a.jpg", "raw": 3,)"),
       "photos[0].raw is not a file name"},
      {"raw file empty", with(R"("file": "a.jpg",)", R"("file": "a.jpg", "raw": "",)"),
       "photos[0].raw is not a file name"},
      {"shutter moment as text",
       with(R"("shotTime": 39903.5})", R"("shotTime": 39903.5, "shutterMs": "x"})"),
       "photos[0].shutterMs"},
      {"shutter moment a day off",
       with(R"("shotTime": 39903.5})", R"("shotTime": 39903.5, "shutterMs": 3447748800000})"),
       "photos[0].shutterMs is far from the photo's time"},
  };
  for (const Case& c : cases) {
    const std::string failure = FailureOf(QByteArray::fromStdString(c.Json));
    // The message names the file without its folder. The prefix also catches a case that loads by
    // mistake, because "loaded" does not start this way.
    EXPECT_THAT(failure, StartsWith("Cannot open event \"e.chronolux\": ")) << c.Name;
    EXPECT_THAT(failure, HasSubstr(c.Says)) << c.Name;
  }
}

TEST(EventFile, AFailedWriteLeavesThePreviousFileWhole) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("take.chronolux"));
  TEvent event;
  event.Recording = dir.filePath(QStringLiteral("take.wav"));
  WriteEventFile(event, path);
  const QByteArray before = ReadAll(path);
  // Fifty names of 28 characters take 1400 bytes before any times or punctuation, far more than
  // the limit below leaves free.
  for (int i = 0; i < 50; ++i) event.Photos.push_back({"/photos/long-enough-name.jpg", double(i)});
  {
    // The old content would fit with ten bytes to spare, so the write fails on the added photos.
    // The block confines the limit to this one write.
    const TFileSizeLimit limit(std::size_t(before.size()) + 10);
    EXPECT_THROW(WriteEventFile(event, path), TUserError);
  }
  EXPECT_EQ(ReadAll(path), before);
  // The event must be the only file listed, so a partly written one left beside it would show. The
  // recording is not listed because it was only named, never created.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("take.chronolux")});
}

}  // namespace
