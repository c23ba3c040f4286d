// The cameras, the pair and the photos between the synchronisation state and
// the event file, through the one conversion both ways.
#include <gtest/gtest.h>

#include "EventFile.h"
#include "EventSync.h"
#include "TwoCameras.h"
#include "UserError.h"

namespace {

// The event file keeps each camera's offset, how it was set, its points and
// rate, and each photo's time to the millisecond, zone and camera; a file
// of the first format, without them, maps through the pair as before.
TEST(CamerasEventFile, KeepsTheCamerasAndPreciseTimes) {
  TSyncState state = TwoCameras();
  state.Photos[2].ZoneMinutes = -240;
  state.Synchronise(0, 5000);
  state.Synchronise(2, 15644);
  state.Cameras.SetOffset(2, 1234, TOffsetSource::Typed);
  TEvent event;
  event.Recording = QStringLiteral("/e/take.wav");
  PutSyncInEvent(state, event);
  const TEvent back = EventFromJson(EventToJson(event, QStringLiteral("/e/take.chronolux")),
                                    QStringLiteral("/e/take.chronolux"));
  const TSyncState restored = SyncOfEvent(back);
  ASSERT_EQ(restored.Photos.size(), state.Photos.size());
  for (std::size_t i = 0; i < state.Photos.size(); ++i) {
    EXPECT_EQ(DateTimeToMs(restored.Photos[i].ShotTime), DateTimeToMs(state.Photos[i].ShotTime));
    EXPECT_EQ(restored.Photos[i].CameraKey, state.Photos[i].CameraKey);
    EXPECT_EQ(restored.Photos[i].ZoneMinutes, state.Photos[i].ZoneMinutes);
    EXPECT_EQ(restored.PhotoPosition(i), state.PhotoPosition(i)) << i;
  }
  for (std::size_t c = 0; c < state.Cameras.Cameras.size(); ++c)
    EXPECT_EQ(restored.Cameras.HowSet(c), state.Cameras.HowSet(c));

  // Without the "cameras" field: the pair alone.
  const QByteArray first = R"({"chronolux":"event","version":1,"recording":"take.wav",
      "photos":[{"file":"a.jpg","shotTime":45458.5}],
      "synchronisation":{"timeOrigin":45458.5,"timeShift":7000}})";
  const TEvent old = EventFromJson(first, QStringLiteral("/e/take.chronolux"));
  EXPECT_TRUE(old.Cameras.Cameras.empty());
  const TSyncState legacy = SyncOfEvent(old);
  EXPECT_FALSE(legacy.UsesCameras());
  EXPECT_EQ(legacy.PhotoPosition(0), 7000);
  // A camera with an offset but no recording start is refused.
  const QByteArray broken = R"({"chronolux":"event","version":1,"recording":"take.wav",
      "cameras":{"list":[{"key":"","how":"typed","offset":5}]}})";
  EXPECT_THROW(EventFromJson(broken, QStringLiteral("/e/take.chronolux")), TUserError);
}

// Where the user was stays with the event; the photos keep their order and
// cameras the event does not list (a file of one camera) are grouped again.
TEST(EventSync, LeavesThePlaceOfTheUserAndGroupsUnlistedCameras) {
  TSyncState state = TwoCameras();
  state.Synchronise(0, 5000);
  TEvent event;
  event.Recording = QStringLiteral("/e/take.wav");
  event.Position = 4321;
  event.ShownPhoto = 3;
  PutSyncInEvent(state, event);
  EXPECT_EQ(event.Recording, QStringLiteral("/e/take.wav"));
  EXPECT_EQ(event.Position, 4321);
  EXPECT_EQ(event.ShownPhoto, 3);
  EXPECT_TRUE(event.Following);
  EXPECT_EQ(event.TimeOrigin, state.TimeOrigin);
  EXPECT_EQ(event.TimeShift, 5000);

  event.Cameras = {};
  const TSyncState back = SyncOfEvent(event);
  EXPECT_TRUE(back.Following);
  EXPECT_EQ(back.TimeShift, 5000);
  ASSERT_EQ(back.Photos.size(), state.Photos.size());
  ASSERT_EQ(back.Cameras.Cameras.size(), 3u);
  for (std::size_t i = 0; i < back.Photos.size(); ++i) {
    EXPECT_EQ(back.Photos[i].FileName, state.Photos[i].FileName) << i;
    EXPECT_GE(back.CameraOf(i), 0) << i;
  }
}

}  // namespace
