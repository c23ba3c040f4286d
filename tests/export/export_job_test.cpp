// The export's job made from an event: cameras, places, slides, marks and
// the dates of corrected copies.
#include <gtest/gtest.h>

#include "CameraPhotos.h"
#include "DateTime.h"
#include "ExportFixtures.h"
#include "ExportJobFromEvent.h"
#include "ImgData.h"
#include "Marks.h"
#include "PhotoCopies.h"
#include "ShutterSync.h"
#include "TiffTags.h"

using namespace exporttest;
using exiftest::TempDir;

namespace {

// The shutter search and the window's cameras group photos alike: two
// bodies of one model are two cameras.
TEST(ExportShutterCameras, PhotosGroupByMakeModelAndSerialAsTheCameraSetDoes) {
  TempDir dir;
  std::vector<std::string> paths;
  // Photos 0 and 2 share a serial and must land in one camera. The empty entry stands for a photo
  // without the tag, so these four photos make three cameras: 1001, 1002 and the one without a
  // serial. The two maker-note photos below bring the count to five.
  const char* const serials[] = {"1001", "1002", "1001", ""};
  for (std::size_t i = 0; i < std::size(serials); ++i) {
    exiftest::TiffBuilder tiff(false);
    const int exif = tiff.AddIfd();
    tiff.Ascii(0, kMake, "Canon").Ascii(0, kModel, "Canon EOS R6").Pointer(0, kExifOffset, exif);
    tiff.Ascii(exif, kDateTimeOriginal, "2024:06:15 14:30:0" + std::to_string(i));
    // An empty serial leaves the tag out altogether instead of writing an empty value.
    if (*serials[i]) tiff.Ascii(exif, kBodySerialNumber, serials[i]);
    paths.push_back(dir.Write("IMG_" + std::to_string(i) + ".JPG",
                              exiftest::JpegBuilder().App1Exif(tiff.Build()).Sos().Result()));
  }
  // Older bodies of one model, told apart only by the serial their maker
  // note keeps.
  for (const std::uint32_t serial : {560123456u, 560999999u}) {
    // A copy is changed, so the shared Makers table stays as it is for other tests.
    exiftest::TMaker canon = exiftest::Makers[7];
    // Neither lambda captures anything, which lets both branches of the conditional convert to one
    // function pointer type. A lambda capturing serial would not convert, so each number is
    // written out and must match the list in the loop head.
    canon.Entries = serial == 560123456u ? [](const exiftest::ByteWriter& w) {
      return std::vector<exiftest::TNoteEntry>{{0x000C, kLong, 1, w.Long(560123456)}};
    } : [](const exiftest::ByteWriter& w) {
      return std::vector<exiftest::TNoteEntry>{{0x000C, kLong, 1, w.Long(560999999)}};
    };
    paths.push_back(dir.Write(
        "S40_" + std::to_string(serial) + ".JPG",
        exiftest::JpegBuilder().App1Exif(exiftest::PhotoTiff(canon, false)).Sos().Result()));
  }
  const std::string wav = dir.Write("event.wav", WavFile(3000));
  // Only the grouping is compared below, by key and paths; whether any shutter was matched plays
  // no part.
  const std::vector<TCameraShutter> found = SynchroniseByShutter(paths, wav);

  TSyncState sync;
  TimgData reader;
  for (const std::string& path : paths) {
    tpic photo(path);
    ReadPhotoFacts(reader, photo);
    sync.Photos.push_back(photo);
  }
  // Grouping works on the photos already in the list, so it follows the loop that reads their
  // facts.
  sync.GroupCameras();
  // Three bodies by body serial, one without, two by their maker notes.
  ASSERT_EQ(sync.Cameras.Cameras.size(), 5u);
  // The loop below walks only the cameras the search found. The equal count is what catches a
  // camera that the search left out.
  ASSERT_EQ(found.size(), sync.Cameras.Cameras.size());
  for (const TCameraShutter& camera : found) {
    // The photos were added in the order of paths, so the comparison also requires the search to
    // keep that order within each camera.
    std::vector<std::string> expected;
    for (const tpic& photo : sync.Photos)
      if (photo.CameraKey == camera.Key) expected.push_back(photo.FileName);
    EXPECT_EQ(camera.Paths, expected) << CameraNameOfKey(camera.Key);
  }
}

// An event of three cameras: the body whose photo was synchronised, the
// phone 83 s ahead synchronised on its own, and a second body of the same
// model that goes the same as the first.
TEST(ExportJobFromEvent, EachPhotoTakesItsCamerasPlaceOffsetAndName) {
  const std::int64_t start = DateTimeToMs(ParseExifDateTime(DemoExifTime(0)));
  // Gives the date-time value of a clock reading ms after the demo's start, 14:30:00.
  auto at = [start](std::int64_t ms) { return MsToDateTime(start + ms); };
  const std::string body = CameraKey("Chronolux", "Demo event", "");
  const std::string phone = CameraKey("Chronolux", "Demo phone", "PH-0001");
  const std::string spare = CameraKey("Chronolux", "Demo event", "2");
  TSyncState sync;
  // The order matters: the Synchronise calls and the cases below name photos by their index here.
  // It is not time order, as PXL_1 comes before the earlier PXL_2. DSC_3 has the value 0, no
  // capture time, and so can get no place.
  sync.Photos = {
      {"/e/DSC_1.JPG", at(3000), body},
      {"/e/DSC_2.JPG", at(10000), body},
      {"/e/PXL_1.JPG", at(DemoPhoneAheadMs + 12300), phone},
      {"/e/PXL_2.JPG", at(DemoPhoneAheadMs + 5000), phone},
      {"/e/R6_1.JPG", at(7000), spare},
      {"/e/DSC_3.JPG", 0, body},
      {"/e/PXL_3.JPG", at(DemoPhoneAheadMs + 5000 + 597800), phone},
      {"/e/PXL_4.JPG", at(DemoPhoneAheadMs + 5000 + 1195600), phone},
  };
  sync.GroupCameras();
  // Photo 1 reads 10000 ms after the start and is put at 10000, so its camera's offset is 0. Photo
  // 3 reads 83000 + 5000 = 88000 and is put at 5000, which gives the phone -83000.
  sync.Synchronise(1, 10000);
  sync.Synchronise(3, 5000);
  // Takes the state as an argument, so the same lambda serves before and after the second point
  // and for the unsynchronised state at the end.
  auto eventOf = [](const TSyncState& state) {
    TEvent event;
    event.Recording = "/e/event.wav";
    event.Photos = state.Photos;
    event.TimeOrigin = state.TimeOrigin;
    event.TimeShift = state.TimeShift;
    event.Cameras = state.Cameras;
    return event;
  };

  struct TCase {
    std::size_t Photo;
    bool Placed;
    // Position is the photo's clock reading after the start plus Offset: for photo 2, 95300 -
    // 83000 = 12300.
    std::int64_t Position, Offset;
    const char* Camera;
    const char* Mapped;
  };
  auto check = [](const TExportJob& job, const TCase& c) {
    const TExportPhoto& photo = job.Photos[c.Photo];
    EXPECT_EQ(photo.Placed, c.Placed) << photo.Path;
    EXPECT_EQ(photo.Camera, c.Camera) << photo.Path;
    // Without a place only the flag and the camera's name count; the zeros and the empty text in
    // photo 5's row are not compared.
    if (!c.Placed) return;
    EXPECT_EQ(photo.PositionMs, c.Position) << photo.Path;
    EXPECT_EQ(photo.OffsetMs, c.Offset) << photo.Path;
    EXPECT_EQ(photo.MappedTime, c.Mapped) << photo.Path;
  };
  const TExportJob job = JobFromEvent(eventOf(sync));
  // Photo 4's camera has no synchronised photo of its own, yet it is placed, with the first body's
  // offset of 0.
  const TCase cases[] = {
      {0, true, 3000, 0, "Chronolux Demo event", "2024-06-15 14:30:03.000"},
      {2, true, 12300, -83000, "Chronolux Demo phone #PH-0001", "2024-06-15 14:30:12.300"},
      {4, true, 7000, 0, "Chronolux Demo event #2", "2024-06-15 14:30:07.000"},
      {5, false, 0, 0, "Chronolux Demo event", ""},
  };
  for (const TCase& c : cases) check(job, c);
  // The capture time stays on the phone's own clock: 95.3 s after 14:30:00, with the fraction
  // dropped.
  EXPECT_EQ(job.Photos[2].CaptureTime, "2024:06:15 14:31:35");

  // A second point 20 minutes on: the phone's clock gains 600 ms in
  // 1195.6 s, so halfway its photo is 300 ms further off.
  sync.Synchronise(7, 1200000);
  check(JobFromEvent(eventOf(sync)),
        {6, true, 602500, -83300, "Chronolux Demo phone #PH-0001", "2024-06-15 14:40:02.500"});

  // Nothing synchronised and no clock of the recording: nothing is placed.
  TSyncState unset;
  // Only the photos are carried over; the time origin, the shift and the cameras' points are left
  // at their defaults.
  unset.Photos = sync.Photos;
  unset.GroupCameras();
  for (const TExportPhoto& photo : JobFromEvent(eventOf(unset)).Photos)
    EXPECT_FALSE(photo.Placed) << photo.Path;
}

// Slides fill the recording without gaps: the first begins at 0, each ends where the next begins
// and the last ends with the recording.
TEST(ExportSlides, EachPhotoShowsFromItsMomentToTheNextWithinTheRecording) {
  struct TCase {
    const char* Name;
    std::vector<std::int64_t> Positions;  // in time order
    std::vector<TSlide> Expected;
  };
  // A slide keeps the photo's index in the input, so indices may skip. With two photos at 5000,
  // photo 1 would show for no time and is dropped, leaving 0, 2 and 3. A position equal to the
  // length, 10000, already lies outside.
  const TCase cases[] = {
      {"the first from the start", {3000, 7000}, {{0, 0, 7000}, {1, 7000, 10000}}},
      {"of the photos before the start, the last",
       {-5000, -10, 4000},
       {{1, 0, 4000}, {2, 4000, 10000}}},
      {"a photo at the start", {-5000, 0, 4000}, {{1, 0, 4000}, {2, 4000, 10000}}},
      {"of photos at one moment, the last",
       {2000, 5000, 5000, 6000},
       {{0, 0, 5000}, {2, 5000, 6000}, {3, 6000, 10000}}},
      {"none after the end", {2000, 10000, 12000}, {{0, 0, 10000}}},
      {"no photo in the recording", {10000}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<TExportPhoto> photos;
    for (std::int64_t p : c.Positions) photos.push_back({"p.jpg", "", "", "", p, 0});
    const std::vector<TSlide> slides = SlidesOf(photos, 10000);
    // A wrong count must stop the test here, since the loop uses the same index for both lists.
    ASSERT_EQ(slides.size(), c.Expected.size());
    for (std::size_t i = 0; i < slides.size(); ++i) {
      EXPECT_EQ(slides[i].Photo, c.Expected[i].Photo) << i;
      EXPECT_EQ(slides[i].StartMs, c.Expected[i].StartMs) << i;
      EXPECT_EQ(slides[i].EndMs, c.Expected[i].EndMs) << i;
    }
  }
}

// Unlike slides, marks keep every photo of a shared moment and leave the time before the first
// photo empty. Chapters fill that time with one named after the recording.
TEST(ExportMarks, EachPhotoMarksItsMomentAndEachMomentStartsAChapter) {
  struct TCase {
    const char* Name;
    std::vector<std::int64_t> Positions;  // in time order
    std::vector<TMark> Marks;
    std::vector<TChapter> Chapters;
  };
  // A mark ends at the next later moment, not at the next photo: photos 1 and 2 at 5000 both run
  // to 6000. Their chapter is one, with the titles joined. The recording's chapter is absent when
  // a mark starts at 0, and also when there are no marks at all.
  const TCase cases[] = {
      {"the first after the start",
       {3000, 7000},
       {{0, 3000, 7000}, {1, 7000, 10000}},
       {{"rec.wav", 0, 3000}, {"p0", 3000, 7000}, {"p1", 7000, 10000}}},
      {"of the photos before the start, the last from 0",
       {-5000, -10, 4000},
       {{1, 0, 4000}, {2, 4000, 10000}},
       {{"p1", 0, 4000}, {"p2", 4000, 10000}}},
      {"a photo at the start",
       {-5000, 0, 4000},
       {{1, 0, 4000}, {2, 4000, 10000}},
       {{"p1", 0, 4000}, {"p2", 4000, 10000}}},
      {"photos at one moment",
       {2000, 5000, 5000, 6000},
       {{0, 2000, 5000}, {1, 5000, 6000}, {2, 5000, 6000}, {3, 6000, 10000}},
       {{"rec.wav", 0, 2000}, {"p0", 2000, 5000}, {"p1 / p2", 5000, 6000}, {"p3", 6000, 10000}}},
      {"the last moment shared",
       {1000, 8000, 8000},
       {{0, 1000, 8000}, {1, 8000, 10000}, {2, 8000, 10000}},
       {{"rec.wav", 0, 1000}, {"p0", 1000, 8000}, {"p1 / p2", 8000, 10000}}},
      {"none after the end",
       {2000, 10000, 12000},
       {{0, 2000, 10000}},
       {{"rec.wav", 0, 2000}, {"p0", 2000, 10000}}},
      {"no photo in the recording", {10000}, {}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<TExportPhoto> photos;
    std::vector<std::string> titles;
    for (std::int64_t p : c.Positions) {
      photos.push_back({"p.jpg", "", "", "", p, 0});
      // The size is read before the push, so titles run p0, p1 and so on, one per photo.
      titles.push_back("p" + std::to_string(titles.size()));
    }
    const std::vector<TMark> marks = MarksOf(photos, 10000);
    ASSERT_EQ(marks.size(), c.Marks.size());
    for (std::size_t i = 0; i < marks.size(); ++i) {
      EXPECT_EQ(marks[i].Photo, c.Marks[i].Photo) << i;
      EXPECT_EQ(marks[i].StartMs, c.Marks[i].StartMs) << i;
      EXPECT_EQ(marks[i].EndMs, c.Marks[i].EndMs) << i;
    }
    // Titles are looked up by a mark's photo, not by its place among the marks: when photo 0 is
    // passed over, the first chapter is p1.
    const std::vector<TChapter> chapters = ChaptersOf(marks, titles, "/in/rec.wav");
    ASSERT_EQ(chapters.size(), c.Chapters.size());
    for (std::size_t i = 0; i < chapters.size(); ++i) {
      EXPECT_EQ(chapters[i].Title, c.Chapters[i].Title) << i;
      EXPECT_EQ(chapters[i].StartMs, c.Chapters[i].StartMs) << i;
      EXPECT_EQ(chapters[i].EndMs, c.Chapters[i].EndMs) << i;
    }
  }
}

TEST(ExportDates, ExifDatesMoveAcrossDaysMonthsAndLeapYears) {
  struct TCase {
    const char* From;
    std::int64_t Seconds;
    const char* To;
  };
  // 1900 is no leap year but 2000 is, so one day before 1 March gives the 28th and the 29th. The
  // last row moves by nothing and checks that the year 1 survives the round trip.
  const TCase cases[] = {
      {"2024:02:28 23:59:30", 45, "2024:02:29 00:00:15"},
      {"2023:02:28 23:59:30", 45, "2023:03:01 00:00:15"},
      {"1900:03:01 00:00:00", -86400, "1900:02:28 00:00:00"},
      {"2000:03:01 00:00:00", -86400, "2000:02:29 00:00:00"},
      {"2023:12:31 23:59:59", 1, "2024:01:01 00:00:00"},
      {"2024:06:15 14:30:00", -3602, "2024:06:15 13:29:58"},
      {"0001:01:01 00:00:00", 0, "0001:01:01 00:00:00"},
  };
  for (const TCase& c : cases) {
    const std::optional<std::int64_t> seconds = ExifDateSeconds(c.From);
    // Stops before the empty optional would be dereferenced.
    ASSERT_TRUE(seconds) << c.From;
    EXPECT_EQ(ExifDateText(*seconds + c.Seconds), c.To) << c.From;
  }
  // Not dates: wrong separators, impossible fields, the blank date cameras
  // write without a clock.
  for (const char* text :
       {"2024-06-15 14:30:00", "2024:02:30 00:00:00", "2023:02:29 00:00:00", "2024:06:15 24:00:00",
        "0000:00:00 00:00:00", "    :  :     :  :  ", "2024:06:15 14:30"})
    EXPECT_FALSE(ExifDateSeconds(text)) << text;
  // One second more would need a five-digit year, which the format has no room for.
  EXPECT_FALSE(ExifDateText(*ExifDateSeconds("9999:12:31 23:59:59") + 1));
  // Negative counts give no text, though dates in 1900 and the year 1 work above, so the count
  // does not start at 1970.
  EXPECT_FALSE(ExifDateText(-1));
  // The photo list's date-time values: day 0 is 1899-12-30.
  EXPECT_EQ(ExifTextOfValue(ParseExifDateTime("2024:06:15 14:30:03")), "2024:06:15 14:30:03");
  EXPECT_EQ(MappedTimeText(DateTimeValueMs(0) + 1500), "1899-12-30 00:00:01.500");
}

}  // namespace
