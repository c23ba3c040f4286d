// The command-line tool over the demo event: an event file or photos
// synchronised on one, raw files beside their JPEGs, photos without a place,
// and two cameras each synchronised on its own photo or by their shutters.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "DemoExport.h"
#include "ImgData.h"
#include "RawBuilder.h"
#include "ShutterRecording.h"
#include "TiffTags.h"
#include "VideoExport.h"

using namespace exporttest;
using exiftest::TempDir;
using testing::HasSubstr;

namespace {

TEST_F(DemoExport, CommandLineExportsAnEventFileOrPhotosSynchronisedOnOne) {
  std::string errors;
  // Without an event file: photo three at second 10, the others by their times.
  std::string photoList;
  for (const TDemoPhoto& photo : DemoPhotos) photoList += std::string(" ") + photo.FileName;
  ASSERT_EQ(RunTool(in,
                    "--recording event.wav --sync DSC_0103.JPG=10" + photoList + " --labels '" +
                        Out("sync.txt") + "'",
                    errors),
            0)
      << errors;
  const std::vector<std::string> labels = Lines(ReadFile(Out("sync.txt")));
  ASSERT_EQ(labels.size(), PhotoCount);
  EXPECT_EQ(labels[0], "3.000000\t7.000000\tDSC_0101.JPG");
  EXPECT_EQ(labels[5], "21.000000\t25.000000\tDSC_0106.JPG");
  EXPECT_THAT(errors, HasSubstr("100%"));

  // An event file: the same moments.
  const std::string event = (in.Path / "demo.chronolux").string();
  WriteEventFile(DemoEventOver(recording, photos), QString::fromStdString(event));
  ASSERT_EQ(RunTool(in, "demo.chronolux --labels '" + Out("event.txt") + "'", errors), 0) << errors;
  EXPECT_EQ(ReadFile(Out("event.txt")), ReadFile(Out("sync.txt")));

  struct TCase {
    const char* Arguments;
    int Status;
    const char* Message;
  };
  const TCase failures[] = {
      {"demo.chronolux", 2, "Usage"},
      {"demo.chronolux --video x.mp4 --size 480", 2, "--size is 1080 or 720"},
      {"--recording event.wav DSC_0101.JPG --csv x.csv", 2, "--recording and --sync"},
      {"--recording event.wav --sync DSC_0101.JPG=ten --csv x.csv", 2, "Usage"},
      {"--recording gone.wav --sync DSC_0101.JPG=3 --video x.mp4", 1, "Cannot open the recording"},
      {"gone.chronolux --csv x.csv", 1, "gone.chronolux"},
      {"--recording event.wav --sync DSC_0101.JPG=3 --sync DSC_0102.JPG=5 --csv x.csv", 2,
       "--sync is given twice for the camera Chronolux Demo event"},
      {"--recording event.wav --auto-sync --sync DSC_0101.JPG=3 DSC_0102.JPG --csv x.csv", 2,
       "not both"},
  };
  for (const TCase& c : failures) {
    EXPECT_EQ(RunTool(in, c.Arguments, errors), c.Status) << c.Arguments;
    EXPECT_THAT(errors, HasSubstr(c.Message)) << c.Arguments;
  }
  EXPECT_FALSE(std::filesystem::exists(in.Path / "x.csv"));
  EXPECT_FALSE(std::filesystem::exists(in.Path / "x.mp4"));
}

TEST_F(DemoExport, CommandLineJoinsARawFileToItsJpegAndCopiesBoth) {
  // A raw file of photo three's shot, a TIFF-structured one as Nikon writes.
  const std::string shot = DemoExifTime(DemoPhotos[2].AtMs);
  exiftest::TiffBuilder raw;
  const int exif = raw.AddIfd();
  raw.Ascii(0, kMake, "NIKON CORPORATION").Ascii(0, kDateTime, shot).Pointer(0, kExifOffset, exif);
  raw.Ascii(exif, kDateTimeOriginal, shot);
  in.Write("DSC_0103.NEF", raw.Build());
  std::filesystem::create_directory(out.Path / "copies");
  std::string errors;
  ASSERT_EQ(RunTool(in,
                    "--recording event.wav --sync DSC_0103.NEF=10 DSC_0101.JPG DSC_0103.JPG "
                    "--csv '" +
                        Out("pair.csv") + "' --photos '" + Out("copies") + "'",
                    errors),
            0)
      << errors;
  // The raw file named in --sync is its JPEG's photo: two photos, not three.
  const std::vector<std::string> csv = Lines(ReadFile(Out("pair.csv")));
  ASSERT_EQ(csv.size(), 3u);
  EXPECT_EQ(csv[0], "photo,camera,capture time,mapped time,position ms,raw file");
  EXPECT_THAT(csv[1], testing::StartsWith("DSC_0101.JPG,"));
  EXPECT_THAT(csv[1], testing::EndsWith(",3000,"));
  EXPECT_THAT(csv[2], testing::StartsWith("DSC_0103.JPG,"));
  EXPECT_THAT(csv[2], testing::EndsWith(",10000,DSC_0103.NEF"));
  // Both files of the pair are copied; the one camera's clock is the
  // recording's, so the dates stay.
  EXPECT_EQ(ReadFile(Out("copies/DSC_0103.NEF")), raw.Build());
  TimgData reader;
  ASSERT_TRUE(reader.LoadMetadata(Out("copies/DSC_0103.JPG")));
  EXPECT_EQ(reader.CaptureTime(), shot);
  EXPECT_FALSE(std::filesystem::exists(Out("copies/DSC_0101.NEF")));
}

TEST_F(DemoExport, APhotoWithoutAPlaceStaysOutOfTheVideoAndMarksAndKeepsItsDates) {
  for (TExportPhoto& photo : job.Photos) photo.OffsetMs = 3600000;
  job.Photos[3].Placed = false;
  TExportOptions options;
  options.VideoPath = Out("event.mp4");
  options.LabelsPath = Out("event.txt");
  options.CsvPath = Out("event.csv");
  options.PhotosDir = (out.Path / "copies").string();
  std::filesystem::create_directory(options.PhotosDir);
  const TExportReport report = RunExport(job, options);

  EXPECT_THAT(report.Problems,
              testing::Contains(HasSubstr("DSC_0104.JPG: not synchronised, no place in the "
                                          "recording; left out of the video and the marks; its "
                                          "copy keeps its dates.")));
  const std::vector<std::string> labels = Lines(ReadFile(Out("event.txt")));
  ASSERT_EQ(labels.size(), PhotoCount - 1);
  // The photo before it shows on until the one after it.
  EXPECT_EQ(labels[2], "10.000000\t17.000000\tDSC_0103.JPG");
  const std::string csv = ReadFile(Out("event.csv"));
  EXPECT_EQ(Lines(csv).size(), PhotoCount);
  EXPECT_THAT(csv, testing::Not(HasSubstr("DSC_0104")));
  const TVideoReading video = ReadVideo(Out("event.mp4"), 960, 540);
  // The recording's chapter and the five placed photos'.
  EXPECT_EQ(video.Chapters.size(), 1 + PhotoCount - 1);

  const std::filesystem::path copies(options.PhotosDir);
  EXPECT_EQ(ReadFile((copies / "DSC_0104.JPG").string()), ReadFile(photos[3].FileName));
  TimgData reader;
  ASSERT_TRUE(reader.LoadMetadata((copies / "DSC_0105.JPG").string()));
  EXPECT_EQ(reader.CaptureTime(), DemoExifTime(DemoPhotos[4].AtMs + 3600000));

  // With no photo placed there is nothing to show: a clear failure.
  for (TExportPhoto& photo : job.Photos) photo.Placed = false;
  options.LabelsPath = Out("none.txt");
  options.VideoPath = options.CsvPath = options.PhotosDir = "";
  try {
    RunExport(job, options);
    ADD_FAILURE() << "an export of no placed photo went through";
  } catch (const TExportError& error) {
    EXPECT_THAT(error.what(), HasSubstr("No photo has a place in the recording"));
  }
  EXPECT_FALSE(std::filesystem::exists(Out("none.txt")));
}

// The demo event with the phone, whose clock runs 83 s ahead of the
// camera's: each synchronised on its own photo.
class TwoCameraExport : public DemoExport {
 protected:
  void SetUp() override {
    DemoExport::SetUp();
    for (std::size_t i = 0; i < std::size(DemoPhonePhotos); ++i)
      in.Write(DemoPhonePhotos[i].FileName, DemoPhonePhotoFile(i).toStdString());
    for (const TDemoPhoto& photo : DemoPhotos) photoList += std::string(" ") + photo.FileName;
    for (const TDemoPhoto& photo : DemoPhonePhotos) photoList += std::string(" ") + photo.FileName;
  }
  // The CSV's position of each photo, by file name.
  std::map<std::string, std::int64_t> Positions(const std::string& csv) const {
    std::map<std::string, std::int64_t> positions;
    for (const std::string& line : Lines(ReadFile(csv)))
      if (line.find(".JPG,") != std::string::npos)
        positions[line.substr(0, line.find(','))] = std::stoll(line.substr(line.rfind(',') + 1));
    return positions;
  }

  std::string photoList;
};

TEST_F(TwoCameraExport, EachCameraSynchronisedOnItsOwnPhotoPlacesAndCorrectsItsPhotos) {
  std::string errors;
  std::filesystem::create_directory(out.Path / "copies");
  ASSERT_EQ(RunTool(in,
                    "--recording event.wav --sync DSC_0103.JPG=10 --sync PXL_0001.JPG=5" +
                        photoList + " --labels '" + Out("sync.txt") + "' --csv '" +
                        Out("sync.csv") + "' --photos '" + Out("copies") + "'",
                    errors),
            0)
      << errors;
  EXPECT_EQ(Lines(ReadFile(Out("sync.txt"))), (std::vector<std::string>{
                                                  "3.000000\t5.000000\tDSC_0101.JPG",
                                                  "5.000000\t7.000000\tPXL_0001.JPG",
                                                  "7.000000\t8.600000\tDSC_0102.JPG",
                                                  "8.600000\t10.000000\tPXL_0002.JPG",
                                                  "10.000000\t12.300000\tDSC_0103.JPG",
                                                  "12.300000\t12.600000\tPXL_0003.JPG",
                                                  "12.600000\t14.000000\tPXL_0004.JPG",
                                                  "14.000000\t17.000000\tDSC_0104.JPG",
                                                  "17.000000\t18.700000\tDSC_0105.JPG",
                                                  "18.700000\t21.000000\tPXL_0005.JPG",
                                                  "21.000000\t23.400000\tDSC_0106.JPG",
                                                  "23.400000\t25.000000\tPXL_0006.JPG",
                                              }));
  const std::string csv = ReadFile(Out("sync.csv"));
  EXPECT_THAT(csv, HasSubstr("\nDSC_0103.JPG,Chronolux Demo event,2024:06:15 14:30:10,"
                             "2024-06-15 14:30:10.000,10000\n"));
  EXPECT_THAT(csv, HasSubstr("\nPXL_0003.JPG,Chronolux Demo phone #PH-0001,2024:06:15 14:31:35,"
                             "2024-06-15 14:30:12.300,12300\n"));

  // The phone's copies come back to the camera's clock; the camera's keep
  // their dates, its clock being the recording's.
  TimgData reader;
  for (const TDemoPhoto& photo : DemoPhonePhotos) {
    ASSERT_TRUE(reader.LoadMetadata(Out(std::string("copies/") + photo.FileName)));
    EXPECT_EQ(reader.CaptureTime(), DemoExifTime(photo.AtMs / 1000 * 1000)) << photo.FileName;
  }
  ASSERT_TRUE(reader.LoadMetadata(Out("copies/DSC_0102.JPG")));
  EXPECT_EQ(reader.CaptureTime(), DemoExifTime(DemoPhotos[1].AtMs));

  // The same cameras kept in an event file give the same marks.
  TSyncState sync;
  for (const char* name : {"DSC_0103.JPG", "PXL_0001.JPG", "DSC_0101.JPG", "PXL_0002.JPG",
                           "DSC_0102.JPG", "PXL_0003.JPG", "PXL_0004.JPG", "DSC_0104.JPG",
                           "PXL_0005.JPG", "DSC_0105.JPG", "PXL_0006.JPG", "DSC_0106.JPG"}) {
    tpic photo((in.Path / name).string());
    ReadPhotoFacts(reader, photo);
    sync.Photos.push_back(photo);
  }
  sync.GroupCameras();
  sync.Synchronise(0, 10000);
  sync.Synchronise(1, 5000);
  TEvent event;
  event.Recording = QString::fromStdString(recording);
  event.Photos = sync.Photos;
  event.TimeOrigin = sync.TimeOrigin;
  event.TimeShift = sync.TimeShift;
  event.Cameras = sync.Cameras;
  WriteEventFile(event, QString::fromStdString((in.Path / "two.chronolux").string()));
  ASSERT_EQ(RunTool(in, "two.chronolux --labels '" + Out("event.txt") + "'", errors), 0) << errors;
  EXPECT_EQ(ReadFile(Out("event.txt")), ReadFile(Out("sync.txt")));
}

TEST_F(TwoCameraExport, AutoSyncAppliesEachClearCameraAndFailsWhenNoneIsClear) {
  // The camera's clicks where the demo places them, and three of the
  // phone's at their moments: three photos are too few to be clear.
  shuttertest::TRecording clicks(DemoLengthMs, 22050, 7);
  clicks.AddNoise(0.003f);
  for (std::size_t i = 0; i < std::size(DemoPhotos); ++i) clicks.AddClick(DemoShutterMs(i));
  for (std::size_t i = 0; i < 3; ++i) clicks.AddClick(DemoPhonePhotos[i].AtMs + 200);
  clicks.WriteWav((in.Path / "clicks.wav").string());

  std::string errors;
  ASSERT_EQ(
      RunTool(in,
              "--recording clicks.wav --auto-sync" + photoList + " --csv '" + Out("auto.csv") + "'",
              errors),
      0)
      << errors;
  EXPECT_THAT(errors, HasSubstr("Chronolux Demo event: 6 of 6 photos match shutter sounds"));
  EXPECT_THAT(errors, HasSubstr("Chronolux Demo phone #PH-0001 goes the same as Chronolux Demo "
                                "event"));
  const std::map<std::string, std::int64_t> positions = Positions(Out("auto.csv"));
  // Whole-second times, each heard alone in its second: each photo at its
  // own click.
  EXPECT_THAT(errors, HasSubstr("synchronised, 6 at their own shutters"));
  for (std::size_t i = 0; i < std::size(DemoPhotos); ++i)
    EXPECT_NEAR(double(positions.at(DemoPhotos[i].FileName)), DemoShutterMs(i), 10)
        << DemoPhotos[i].FileName;
  // The phone has the camera's offset, which the whole seconds pin to
  // within the band the clicks' fractions leave: its photos 83 s late.
  const std::int64_t offset =
      positions.at(DemoPhonePhotos[0].FileName) - DemoPhonePhotos[0].AtMs - DemoPhoneAheadMs;
  EXPECT_LE(std::abs(offset), 100);
  for (const TDemoPhoto& photo : DemoPhonePhotos)
    EXPECT_EQ(positions.at(photo.FileName), photo.AtMs + DemoPhoneAheadMs + offset)
        << photo.FileName;

  // A recording without a click: nothing is clear, nothing written.
  EXPECT_EQ(RunTool(in,
                    "--recording event.wav --auto-sync" + photoList + " --labels '" +
                        Out("none.txt") + "'",
                    errors),
            1);
  EXPECT_THAT(errors, HasSubstr("no camera's photos match the shutter sounds"));
  EXPECT_FALSE(std::filesystem::exists(Out("none.txt")));
}

}  // namespace
