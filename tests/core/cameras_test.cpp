// Several cameras, each with its own clock: grouping, synchronising one
// camera after another, "same as", typed offsets, drift, zones, the photo
// list in time order and the search over it.

#include "Cameras.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <optional>
#include <string>

#include "CameraPhotos.h"
#include "ImgData.h"
#include "PhotoFacts.h"
#include "PhotoFolder.h"
#include "SyncState.h"
#include "TestTimes.h"
#include "TwoCameras.h"
#include "UserError.h"

namespace {

TEST(Cameras, PhotosGroupByMakeModelAndSerial) {
  const TSyncState state = TwoCameras();
  ASSERT_EQ(state.Cameras.Cameras.size(), 3u);
  EXPECT_EQ(state.Cameras.Cameras[0].Name, "Canon EOS R6 #0123");
  EXPECT_EQ(state.PhotoCount(0), 2u);
  EXPECT_EQ(state.PhotoCount(1), 2u);
  EXPECT_EQ(state.PhotoCount(2), 1u);
  EXPECT_EQ(state.Cameras.Cameras[2].Name, "No camera data");
  // Two bodies of one model are two cameras; no data at all is one group.
  EXPECT_NE(CameraKey("Canon", "Canon EOS R6", "0123"), CameraKey("Canon", "Canon EOS R6", "0124"));
  EXPECT_NE(CameraKey("Canon", "Canon EOS R6", ""), CameraKey("Canon", "Canon EOS R", "6"));
  EXPECT_EQ(CameraKey("", "", ""), "");
  EXPECT_EQ(CameraName("NIKON CORPORATION", "NIKON D750", ""), "NIKON CORPORATION NIKON D750");
  EXPECT_EQ(CameraName("Apple", "iPhone 12", ""), "Apple iPhone 12");
}

// Older bodies keep their serial number in the maker note only: two of one
// model are still two cameras.
TEST(Cameras, ASerialInTheMakerNoteTellsBodiesWithoutABodySerialApart) {
  using namespace exiftest;
  const auto canon = [](std::vector<TNoteEntry> (*entries)(const ByteWriter&)) {
    TMaker maker = Makers[7];
    maker.Entries = entries;
    return maker;
  };
  const TMaker canonA = canon([](const ByteWriter& w) {
    return std::vector<TNoteEntry>{{0x000C, kLong, 1, w.Long(560123456)}};
  });
  const TMaker canonB = canon([](const ByteWriter& w) {
    return std::vector<TNoteEntry>{{0x000C, kLong, 1, w.Long(560999999)}};
  });
  TMaker olympus = Makers[3];
  olympus.Entries = [](const ByteWriter&) {
    return std::vector<TNoteEntry>{AsciiNote(0x101A, "OLY-4471 ")};
  };
  const TMaker nikon = Makers[0];
  ASSERT_EQ(canonA.Make, "Canon");
  ASSERT_EQ(olympus.Make.substr(0, 7), "OLYMPUS");
  // A body serial in the EXIF data wins over the maker note's.
  const auto withBodySerial = [](const TMaker& maker) {
    const auto build = [&](std::uint32_t guess) {
      TiffBuilder t = Photo(maker, false, "2011:04:25 01:10:29", guess);
      t.Ascii(1, kBodySerialNumber, "BODY-7");
      return t;
    };
    return build(build(0).ValueOffset(1, 9)).Build();
  };
  struct TCase {
    const char* Name;
    std::string Tiff;
    std::string Serial;  // the key's last part
  };
  const TCase cases[] = {
      {"canon-a.jpg", PhotoTiff(canonA, false), "560123456"},
      {"canon-a-big.jpg", PhotoTiff(canonA, true), "560123456"},
      {"canon-b.jpg", PhotoTiff(canonB, false), "560999999"},
      {"canon-body.jpg", withBodySerial(canonA), "BODY-7"},
      {"olympus.jpg", PhotoTiff(olympus, false), "OLY-4471"},
      {"nikon.jpg", PhotoTiff(nikon, false), ""},
  };
  QTemporaryDir dir;
  TimgData reader;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = dir.filePath(QString::fromLatin1(c.Name)).toStdString();
    const std::string jpeg = JpegBuilder().App1Exif(c.Tiff).Sos().Result();
    std::ofstream(path, std::ios::binary).write(jpeg.data(), std::streamsize(jpeg.size()));
    tpic photo(path);
    ReadPhotoFacts(reader, photo);
    EXPECT_EQ(photo.ShotTime, At(2011, 4, 25, 1, 10, 29));
    const std::size_t last = photo.CameraKey.rfind('\x1f');
    ASSERT_NE(last, std::string::npos) << photo.CameraKey;
    EXPECT_EQ(photo.CameraKey.substr(last + 1), c.Serial);
  }
}

TEST(Cameras, EachSynchronisationSetsItsOwnCameraAndOthersGoWithTheFirst) {
  TSyncState state = TwoCameras();
  // The Canon's first photo is at 5 s of the recording.
  state.Synchronise(0, 5000);
  EXPECT_EQ(state.PhotoPosition(0), 5000);
  EXPECT_EQ(state.PhotoPosition(1), 65000);
  // Not yet synchronised, the phone goes with the Canon: 83 s off.
  EXPECT_EQ(state.Cameras.HowSet(1), "same as Canon EOS R6 #0123");
  EXPECT_EQ(state.PhotoPosition(2), 15000 + 83000 + 644);
  // Its own synchronisation puts its photos in place; the Canon stays.
  state.Synchronise(2, 15644);
  EXPECT_EQ(state.PhotoPosition(2), 15644);
  EXPECT_EQ(state.PhotoPosition(3), 15944);
  EXPECT_EQ(state.PhotoPosition(0), 5000);
  EXPECT_EQ(state.Cameras.Cameras[1].OffsetMs - state.Cameras.Cameras[0].OffsetMs, -83000);
  EXPECT_EQ(state.Cameras.HowSet(1), "synchronised on phone-1.jpg");
  EXPECT_EQ(FormatOffset(state.Cameras.Cameras[1].OffsetMs), "-0:01:23.000");
  // The wall clock is the recording's: the first synchronisation fixed it.
  EXPECT_NEAR(state.WorldTimeAt(5000), At(2024, 6, 15, 14, 0, 10, 250), 0.01 / MsPerDay);
}

TEST(Cameras, TypedOffsetNeedsTheRecordingClockAndReplacesTheSynchronisation) {
  TSyncState state = TwoCameras();
  EXPECT_THROW(state.Cameras.SetOffset(1, -83000, TOffsetSource::Typed), TUserError);
  state.Synchronise(0, 5000);
  state.Cameras.SetOffset(1, *ParseOffset("-0:01:23.300"), TOffsetSource::Typed);
  EXPECT_EQ(state.PhotoPosition(2), 15000 + 644 - 300);
  EXPECT_EQ(state.Cameras.HowSet(1), "typed");
  EXPECT_TRUE(state.Cameras.Cameras[1].Points.empty());
}

TEST(Cameras, OffsetTextsRoundTripAndBadOnesAreRefused) {
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"+0:01:23.450", 83450},     {"-1:02:03.004", -3723004}, {"83", 83000},
      {"1:23.5", 83500},           {" -0:00:00.001 ", -1},     {"25:00:00", 90000000},
      {"1:60:00", std::nullopt},   {"1:2:3:4", std::nullopt},  {"1:23.", std::nullopt},
      {"1:23.4567", std::nullopt}, {"+-1", std::nullopt},      {"abc", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, ms] : cases) EXPECT_EQ(ParseOffset(text), ms) << text;
  for (const std::int64_t ms : {0LL, 1LL, -1LL, 83450LL, -3723004LL, 90000000LL})
    EXPECT_EQ(ParseOffset(FormatOffset(ms)), ms) << FormatOffset(ms);
  EXPECT_EQ(FormatOffset(0), "+0:00:00.000");
}

TEST(Cameras, SecondSynchronisationFarAwaySetsTheRateExactlyAtBothPoints) {
  TSyncState state;
  const double start = At(2024, 6, 15, 18, 0, 0);
  // The camera gains 150 ppm: 3 h of its clock are 3 h - 1.62 s of the recording.
  const std::int64_t span = 3 * 3600 * 1000;
  const std::int64_t recorded = span - span * 150 / 1000000;
  for (int i = 0; i <= 6; ++i)
    state.Photos.push_back({"/e/" + std::to_string(i) + ".jpg", start + i * (span / 6) / MsPerDay});
  state.GroupCameras();
  state.Synchronise(0, 1000);
  state.Synchronise(6, std::int32_t(1000 + recorded));
  EXPECT_EQ(state.PhotoPosition(0), 1000);
  EXPECT_EQ(state.PhotoPosition(6), 1000 + recorded);
  for (int i = 1; i < 6; ++i)
    EXPECT_NEAR(double(state.PhotoPosition(std::size_t(i))), 1000 + double(recorded) * i / 6, 1)
        << i;
  EXPECT_NEAR(state.Cameras.Cameras[0].RatePpm(), -150, 0.01);
  EXPECT_EQ(state.Cameras.Cameras[0].Points.size(), 2u);
  // Either point can go: the other stays exact, without drift.
  state.Cameras.RemovePoint(0, 0);
  EXPECT_EQ(state.PhotoPosition(6), 1000 + recorded);
  EXPECT_EQ(state.Cameras.Cameras[0].RatePpm(), 0);
  // A correction within 10 minutes replaces the point and sets no rate.
  state.Synchronise(6, std::int32_t(1000 + recorded + 400));
  EXPECT_EQ(state.Cameras.Cameras[0].Points.size(), 1u);
  EXPECT_EQ(state.PhotoPosition(6), 1000 + recorded + 400);
}

TEST(Cameras, ImpossibleSecondPointsAreRefusedChangingNothing) {
  TSyncState state;
  const double t = At(2024, 6, 15, 18, 0, 0);
  state.Photos = {{"/e/a.jpg", t},
                  {"/e/b.jpg", t},
                  {"/e/c.jpg", t + 1 / 86400.0},
                  {"/e/d.jpg", t + 3600 / 86400.0}};
  state.GroupCameras();
  state.Synchronise(0, 1000);
  const TSyncState before = state;
  struct Case {
    const char* Name;
    std::size_t Row;
    std::int32_t Position;
  };
  const Case refused[] = {
      {"same photo time, far away", 1, 1000 + 20 * 60000},
      {"same position, another time", 2, 1000},
      {"drift of 2000 ppm", 3, 1000 + 3600000 + 7200},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.Name);
    EXPECT_THROW(state.Synchronise(c.Row, c.Position), TUserError);
    EXPECT_EQ(state.Cameras.Cameras[0].Points.size(), 1u);
    EXPECT_EQ(state.PhotoPosition(3), before.PhotoPosition(3));
    EXPECT_EQ(state.TimeShift, 1000);
  }
}

TEST(Cameras, ZonedClocksAreComparedInUtc) {
  TSyncState state;
  const double t = At(2024, 6, 15, 14, 0, 0);
  // The same instant on a camera set to +02:00 and a phone at -04:00.
  state.Photos = {{"/e/cam.jpg", t, "cam", 120},
                  {"/e/phone.jpg", t - 6 / 24.0, "phone", -240},
                  {"/e/old.jpg", t + 1 / 24.0, "old"}};
  state.GroupCameras();
  state.Synchronise(0, 5000);
  EXPECT_EQ(state.PhotoPosition(1), 5000);
  // A camera without a zone cannot be compared so: same offset.
  EXPECT_EQ(state.PhotoPosition(2), 5000 + 3600000);
}

TEST(Cameras, TheRecordingsClockMapsEveryCameraUntilOneIsSynchronised) {
  TSyncState state = TwoCameras();
  state.Photos[0].ZoneMinutes = 60;
  state.Cameras.Cameras[0].ZoneMinutes = 60;
  // The recording started at 14:00:05 local (+02:00) time.
  state.Cameras.SetRecordingStart(DateTimeToMs(At(2024, 6, 15, 14, 0, 5)), 120);
  EXPECT_TRUE(state.UsesCameras());
  EXPECT_EQ(state.Cameras.HowSet(1), "from the recording's clock");
  EXPECT_EQ(state.PhotoPosition(2), 15000 + 83000 + 644);
  // The Canon's +01:00 is an hour behind the recording's +02:00.
  EXPECT_EQ(state.PhotoPosition(0), 5000 + 3600000);
  state.Synchronise(2, 15644);
  EXPECT_EQ(state.Cameras.HowSet(0), "same as Apple iPhone 12");
  EXPECT_EQ(state.PhotoPosition(2), 15644);
}

TEST(Cameras, SortedListAndBinarySearchFindThePhotoOfEachMoment) {
  TSyncState state = TwoCameras();
  state.Synchronise(0, 5000);
  state.Synchronise(2, 15644);
  const std::vector<std::size_t> order = state.SortPhotos();
  // The scan without a time first, then canon-1, phone-1, phone-2, canon-2.
  const std::vector<std::size_t> expected = {4, 0, 2, 3, 1};
  EXPECT_EQ(order, expected);
  ASSERT_EQ(state.Photos[2].FileName, "/e/phone-1.jpg");
  const std::pair<std::int64_t, std::int32_t> cases[] = {
      {-100000, 0},                       // before every photo: the first
      {5000 - 251, 0},  {5000 - 250, 1},  // a photo's moment is reached the lead early
      {15644 - 250, 2}, {15943 - 250, 2}, {15944 - 250, 3}, {64749, 3}, {64750, 4}, {99999999, 4},
  };
  for (const auto& [position, index] : cases)
    EXPECT_EQ(state.FindPhotoAt(position), index) << position;
  EXPECT_EQ(TSyncState().FindPhotoAt(0), 0);
  // Ties keep name order, whatever the order they came in.
  TSyncState ties;
  ties.Photos = {{"/e/b.jpg", 1.0}, {"/e/a.jpg", 1.0}, {"/e/c.jpg", 0.5}};
  ties.SortPhotos();
  EXPECT_EQ(ties.Photos[0].FileName, "/e/c.jpg");
  EXPECT_EQ(ties.Photos[1].FileName, "/e/a.jpg");
}

}  // namespace

namespace {}  // namespace
