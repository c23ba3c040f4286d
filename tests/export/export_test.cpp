// The export of an event: the video read back with FFmpeg's libraries, the
// marks read back as text, the corrected copies read back by the reader, and
// failures that leave nothing behind.
#include "Export.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <set>

#include "DemoExport.h"
#include "ExportFixtures.h"
#include "ImgData.h"
#include "PhotoCopies.h"
#include "PhotoFixtures.h"
#include "PictureError.h"
#include "RawBuilder.h"
#include "TiffTags.h"
#include "VideoExport.h"

using namespace exporttest;
using exiftest::TempDir;
using testing::HasSubstr;

namespace {

// A frame of the slowest rate a player assumes for a still: 25 per second.
constexpr std::int64_t FrameMs = 40;

// The files a folder holds, by name.
std::set<std::string> Names(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

TEST_F(DemoExport, VideoPlaysTheRecordingWithEachPhotoFromItsMomentAndAChapterEach) {
  // The demo photos are 640x480: fitted, they stand between borders left
  // and right. The probe point lies near their top-left corner.
  struct TSize {
    int Height, Width, ProbeX, ProbeY;
  };
  for (const TSize size : {TSize{1080, 1920, 262, 20}, TSize{720, 1280, 176, 14}}) {
    SCOPED_TRACE(size.Height);
    TExportOptions options;
    options.VideoPath = Out("event.mp4");
    options.VideoHeight = size.Height;
    const TExportReport report = RunExport(job, options);
    EXPECT_THAT(report.Problems, testing::IsEmpty());
    EXPECT_THAT(report.Written, testing::ElementsAre(options.VideoPath));

    const TVideoReading video = ReadVideo(options.VideoPath, size.ProbeX, size.ProbeY);
    EXPECT_EQ(video.Video, AV_CODEC_ID_H264);
    EXPECT_EQ(video.Width, size.Width);
    EXPECT_EQ(video.Height, size.Height);
    // PCM cannot go into MP4 as it is: AAC.
    EXPECT_EQ(video.Sound, AV_CODEC_ID_AAC);
    EXPECT_NEAR(video.DurationMs, DemoLengthMs, FrameMs);

    // One key frame per photo, at its moment; the first from the start.
    ASSERT_EQ(video.FrameMs.size(), PhotoCount);
    EXPECT_TRUE(video.AllKeyFrames);
    for (std::size_t i = 0; i < PhotoCount; ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(video.FrameMs[i], i == 0 ? 0 : DemoPhotos[i].AtMs, FrameMs);
      double distance = 0;
      EXPECT_EQ(NearestDemoPhoto(video.FrameYuv[i], &distance), i);
      EXPECT_LT(distance, 12);
    }
    // Outside the picture, the border is black.
    const TVideoReading border = ReadVideo(options.VideoPath, 8, size.Height / 2);
    EXPECT_NEAR(border.FrameYuv[0][0], 16, 3);

    // Before the first photo's moment, a chapter named after the recording.
    ASSERT_EQ(video.Chapters.size(), 1 + PhotoCount);
    EXPECT_EQ(video.Chapters[0].Title, "event.wav");
    EXPECT_EQ(video.Chapters[0].StartMs, 0);
    EXPECT_EQ(video.Chapters[0].EndMs, DemoPhotos[0].AtMs);
    for (std::size_t i = 0; i < PhotoCount; ++i) {
      const std::string name = DemoPhotos[i].FileName;
      EXPECT_EQ(video.Chapters[1 + i].Title, i == 1 ? name + " - Caf\xC3\xA9 on stage" : name);
      EXPECT_EQ(video.Chapters[1 + i].StartMs, DemoPhotos[i].AtMs);
    }
    EXPECT_EQ(Names(out.Path), std::set<std::string>{"event.mp4"});
  }
}

TEST_F(DemoExport, MarksReadBackAsAudacityLabelsWebVttAndCsv) {
  TExportOptions options;
  options.LabelsPath = Out("labels.txt");
  options.VttPath = Out("chapters.vtt");
  options.CsvPath = Out("photos.csv");
  RunExport(job, options);

  // Each photo from its moment to the next, as the CSV places it.
  const std::vector<std::string> labels = Lines(ReadFile(options.LabelsPath));
  ASSERT_EQ(labels.size(), PhotoCount);
  for (std::size_t i = 0; i < PhotoCount; ++i) {
    const double start = DemoPhotos[i].AtMs / 1000.0;
    const double end = i + 1 < PhotoCount ? DemoPhotos[i + 1].AtMs / 1000.0 : DemoLengthMs / 1000.0;
    char expected[128];
    std::snprintf(expected, sizeof expected, "%.6f\t%.6f\t%s", start, end, DemoPhotos[i].FileName);
    EXPECT_EQ(labels[i], expected);
  }

  // The recording's chapter first, then each photo's from its moment.
  const std::vector<std::string> vtt = Lines(ReadFile(options.VttPath));
  ASSERT_EQ(vtt.size(), 1 + 4 * (1 + PhotoCount));
  EXPECT_EQ(vtt[0], "WEBVTT");
  EXPECT_EQ(vtt[3], "00:00:00.000 --> 00:00:03.000");
  EXPECT_EQ(vtt[4], "event.wav");
  EXPECT_EQ(vtt[7], "00:00:03.000 --> 00:00:07.000");
  EXPECT_EQ(vtt[8], "DSC_0101.JPG");
  EXPECT_EQ(vtt[12], "DSC_0102.JPG - Caf\xC3\xA9 on stage");
  EXPECT_EQ(vtt[1 + 4 * 6 + 2], "00:00:21.000 --> 00:00:25.000");

  const std::vector<std::string> csv = Lines(ReadFile(options.CsvPath));
  ASSERT_EQ(csv.size(), 1 + PhotoCount);
  EXPECT_EQ(csv[0], "photo,camera,capture time,mapped time,position ms");
  for (std::size_t i = 0; i < PhotoCount; ++i) {
    const std::string when = DemoExifTime(DemoPhotos[i].AtMs);
    std::string mapped = when.substr(0, 19) + ".000";
    mapped[4] = mapped[7] = '-';
    EXPECT_EQ(csv[1 + i], std::string(DemoPhotos[i].FileName) + ",Chronolux Demo event," + when +
                              "," + mapped + "," + std::to_string(DemoPhotos[i].AtMs));
  }
}

TEST_F(DemoExport, PhotosOfOneMomentEachKeepALabelAndShareItsChapter) {
  // Photo three taken at photo two's moment.
  for (TExportPhoto& photo : job.Photos)
    if (FileNameOf(photo.Path) == DemoPhotos[2].FileName) photo.PositionMs = DemoPhotos[1].AtMs;
  TExportOptions options;
  options.LabelsPath = Out("labels.txt");
  options.VttPath = Out("chapters.vtt");
  options.VideoPath = Out("event.mp4");
  options.VideoHeight = 720;
  RunExport(job, options);

  const std::vector<std::string> labels = Lines(ReadFile(options.LabelsPath));
  ASSERT_EQ(labels.size(), PhotoCount);
  EXPECT_EQ(labels[0], "3.000000\t7.000000\tDSC_0101.JPG");
  EXPECT_EQ(labels[1], "7.000000\t14.000000\tDSC_0102.JPG");
  EXPECT_EQ(labels[2], "7.000000\t14.000000\tDSC_0103.JPG");
  EXPECT_EQ(labels[3], "14.000000\t17.000000\tDSC_0104.JPG");

  const std::string shared = "DSC_0102.JPG - Caf\xC3\xA9 on stage / DSC_0103.JPG";
  const std::vector<std::string> vtt = Lines(ReadFile(options.VttPath));
  ASSERT_EQ(vtt.size(), 1 + 4 * PhotoCount);
  EXPECT_EQ(vtt[11], "00:00:07.000 --> 00:00:14.000");
  EXPECT_EQ(vtt[12], shared);
  EXPECT_EQ(vtt[15], "00:00:14.000 --> 00:00:17.000");

  const TVideoReading video = ReadVideo(options.VideoPath, 176, 14);
  ASSERT_EQ(video.Chapters.size(), PhotoCount);
  EXPECT_EQ(video.Chapters[0].Title, "event.wav");
  EXPECT_EQ(video.Chapters[2].Title, shared);
  EXPECT_EQ(video.Chapters[2].StartMs, DemoPhotos[1].AtMs);
  EXPECT_EQ(video.Chapters[3].StartMs, DemoPhotos[3].AtMs);
}

TEST_F(DemoExport, SoundThatMp4CarriesIsCopied) {
  const std::string mp3 = (in.Path / "event.mp3").string();
  RunFfmpeg("-i " + recording + " -c:a libmp3lame -b:a 64k " + mp3);
  job.Recording = mp3;
  TExportOptions options;
  options.VideoPath = Out("event.mp4");
  options.VideoHeight = 720;
  RunExport(job, options);
  const TVideoReading video = ReadVideo(options.VideoPath, 0, 0);
  EXPECT_EQ(video.Sound, AV_CODEC_ID_MP3);
  EXPECT_NEAR(video.DurationMs, RecordingDurationMs(mp3), FrameMs);
  EXPECT_EQ(video.FrameMs.size(), PhotoCount);
}

TEST_F(DemoExport, APhotoThatFailsToDecodeLeavesThePreviousPictureAndIsReported) {
  in.Write(DemoPhotos[3].FileName, std::string("\xFF\xD8\xFF\xE0 not a picture", 18));
  TExportOptions options;
  options.VideoPath = Out("event.mp4");
  options.VideoHeight = 720;
  const TExportReport report = RunExport(job, options);
  ASSERT_EQ(report.Problems.size(), 1u);
  EXPECT_THAT(report.Problems[0], HasSubstr(DemoPhotos[3].FileName));
  const TVideoReading video = ReadVideo(options.VideoPath, 176, 14);
  ASSERT_EQ(video.FrameMs.size(), PhotoCount);
  EXPECT_EQ(NearestDemoPhoto(video.FrameYuv[3]), 2u);
  EXPECT_EQ(NearestDemoPhoto(video.FrameYuv[4]), 4u);
  // Its chapter stays (after the recording's own): a player still jumps to its moment.
  ASSERT_EQ(video.Chapters.size(), 1 + PhotoCount);
  EXPECT_EQ(video.Chapters[1 + 3].Title, DemoPhotos[3].FileName);
}

TEST_F(DemoExport, APhotoOverThePixelCapIsRefusedUndecodedAsTheWindowRefusesIt) {
  // A small file whose frame header declares 60000 x 60000 pixels: a decode
  // would take ten gigabytes (which the sanitizer run would not survive).
  const QByteArray bomb = WithDeclaredSize(EncodeJpeg(TwoColourPicture(16, 16)), 60000, 60000);
  in.Write(DemoPhotos[3].FileName, bomb.toStdString());
  TExportOptions options;
  options.VideoPath = Out("event.mp4");
  options.VideoHeight = 720;
  const TExportReport report = RunExport(job, options);
  ASSERT_EQ(report.Problems.size(), 1u);
  EXPECT_THAT(report.Problems[0], HasSubstr(DemoPhotos[3].FileName));
  EXPECT_THAT(report.Problems[0], HasSubstr(TooLargeMessage(60000, 60000).toStdString()));
  EXPECT_THAT(report.Problems[0], HasSubstr("the previous picture stays"));
  const TVideoReading video = ReadVideo(options.VideoPath, 176, 14);
  ASSERT_EQ(video.FrameMs.size(), PhotoCount);
  EXPECT_EQ(NearestDemoPhoto(video.FrameYuv[3]), 2u);
  EXPECT_EQ(NearestDemoPhoto(video.FrameYuv[4]), 4u);
}

TEST_F(DemoExport, ARawPhotoShowsFromItsPreviewWithoutItsRawDataBeingRead) {
  // Photo three as a raw file: its own picture as the preview, then sparse
  // raw data taking the file past what any photo read whole may be.
  const std::string jpeg = ReadFile(photos[3].FileName);
  const std::string raw = in.Write("DSC_0004.NEF", rawtest::RawWithPreviews(jpeg, jpeg, 6, 1));
  ASSERT_EQ(::truncate(raw.c_str(), MaxPictureFileBytes + (std::int64_t(1) << 20)), 0);
  job.Photos[3].Path = raw;
  TExportOptions options;
  options.VideoPath = Out("event.mp4");
  options.VideoHeight = 720;
  const TExportReport report = RunExport(job, options);
  EXPECT_THAT(report.Problems, testing::IsEmpty());
  const TVideoReading video = ReadVideo(options.VideoPath, 176, 14);
  ASSERT_EQ(video.FrameMs.size(), PhotoCount);
  EXPECT_EQ(NearestDemoPhoto(video.FrameYuv[3]), 3u);
}

TEST_F(DemoExport, FailuresAndCancelLeaveNothingBehind) {
  const std::string silent = (in.Path / "silent.mp4").string();
  RunFfmpeg("-f lavfi -i color=c=black:s=64x64:d=1 -c:v mpeg4 " + silent);
  const std::set<std::string> inputs = Names(in.Path);

  struct TCase {
    const char* Name;
    std::string Recording;
    std::string VideoPath;
    bool CancelHalfway;
    const char* Message;
  };
  const TCase cases[] = {
      {"a recording without sound", silent, Out("event.mp4"), false, "has no sound stream"},
      {"a missing recording", (in.Path / "gone.wav").string(), Out("event.mp4"), false,
       "Cannot open the recording"},
      {"a folder that does not exist", recording, Out("missing/event.mp4"), false, "Cannot write"},
      {"cancelled halfway", recording, Out("event.mp4"), true, "cancelled"},
  };
  // The copies into the outputs' folder, or into a folder the export makes
  // and removes again.
  for (const std::string& copies : {Out(""), Out("corrected")})
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.Name + (" into " + copies));
      job.Recording = c.Recording;
      TExportOptions options;
      options.VideoPath = c.VideoPath;
      options.VideoHeight = 720;
      options.LabelsPath = Out("labels.txt");
      options.CsvPath = Out("photos.csv");
      options.PhotosDir = copies;
      std::atomic<bool> cancel = false;
      double reached = 0;
      TProgress progress(
          [&](int percent, const std::string&) {
            reached = percent / 100.0;
            if (c.CancelHalfway && percent > 50) cancel = true;
          },
          &cancel);
      try {
        RunExport(job, options, progress);
        ADD_FAILURE() << "no failure";
      } catch (const TExportError& error) {
        EXPECT_THAT(error.what(), HasSubstr(c.Message));
      }
      if (c.CancelHalfway) {
        EXPECT_LT(reached, 0.9);
      }
      EXPECT_THAT(Names(out.Path), testing::IsEmpty());
      EXPECT_EQ(Names(in.Path), inputs);
    }
}

// Progress never goes back and passes each stage once, in the order the
// work is done, to all done.
TEST_F(DemoExport, ProgressPassesEachStageInOrderToAllDone) {
  TExportOptions options;
  options.VideoPath = Out("event.mp4");
  options.VideoHeight = 720;
  options.CsvPath = Out("photos.csv");
  options.PhotosDir = Out("");
  std::vector<std::string> stages;
  int last = -1;
  TProgress progress([&](int percent, const std::string& stage) {
    EXPECT_GE(percent, last) << stage;
    last = percent;
    if (stages.empty() || stages.back() != stage) stages.push_back(stage);
  });
  RunExport(job, options, progress);
  EXPECT_EQ(last, 100);
  EXPECT_THAT(stages,
              testing::ElementsAre("recording", "photos", "video", "copies", "finishing", "done"));
}

TEST_F(DemoExport, AFullDiskFailsWithoutLeavingAPartialFile) {
  TExportOptions options;
  options.VideoPath = Out("event.mp4");
  options.VideoHeight = 720;
  // A child whose files may not grow past 64 KiB, as on a nearly full disk;
  // the signal that limit raises is ignored, so writes fail with EFBIG.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64 * 1024, 64 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    try {
      RunExport(job, options);
    } catch (const TExportError& error) {
      _exit(std::string(error.what()).find("Cannot write") != std::string::npos ? 3 : 4);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_THAT(Names(out.Path), testing::IsEmpty());
}

TEST_F(DemoExport, CorrectedCopiesReadBackWithMovedDatesAndEveryOtherByteAsItWas) {
  // A second camera whose clock runs 83.4 s behind, and one 1 h 0 min 2 s ahead.
  for (std::size_t i = 0; i < PhotoCount; ++i) job.Photos[i].OffsetMs = i % 2 ? 83400 : -3602000;
  // A big-endian photo, a photo without EXIF and one whose date would leave
  // the years EXIF can write.
  using namespace exiftest;
  TiffBuilder motorola(/*bigEndian=*/true);
  const int sub = motorola.AddIfd();
  motorola.Ascii(0, kDateTime, "2024:02:29 23:59:00").Pointer(0, kExifOffset, sub);
  motorola.Ascii(sub, kDateTimeOriginal, "2024:02:28 23:59:30");
  TiffBuilder late;
  late.Ascii(0, kDateTime, "9999:12:31 23:59:00");
  const std::string extra[][2] = {
      {"MM.JPG", JpegBuilder().App0().App1Exif(motorola.Build()).Sos().Result()},
      {"PLAIN.JPG", JpegBuilder().App0().Sos().Result()},
      {"LATE.JPG", JpegBuilder().App1Exif(late.Build()).Sos().Result()},
  };
  for (const auto& [name, bytes] : extra) {
    TExportPhoto photo;
    photo.Path = in.Write(name, bytes);
    photo.PositionMs = 24000;
    photo.OffsetMs = 83400;
    job.Photos.push_back(photo);
  }

  TExportOptions options;
  options.PhotosDir = out.Path.string();
  const TExportReport report = RunExport(job, options);
  EXPECT_THAT(report.Problems,
              testing::UnorderedElementsAre(HasSubstr("PLAIN.JPG: copied unchanged"),
                                            HasSubstr("LATE.JPG: copied unchanged")));

  struct TExpected {
    std::string Name;
    std::vector<std::pair<const char*, std::string>> Dates;  // tag name, moved text
  };
  std::vector<TExpected> expected;
  for (std::size_t i = 0; i < PhotoCount; ++i) {
    const std::int64_t seconds =
        *ExifDateSeconds(DemoExifTime(DemoPhotos[i].AtMs)) + (i % 2 ? 83 : -3602);
    const std::string moved = *ExifDateText(seconds);
    expected.push_back(
        {DemoPhotos[i].FileName,
         {{"DateTime", moved}, {"DateTimeOriginal", moved}, {"DateTimeDigitized", moved}}});
  }
  // Across the leap day, in the other byte order.
  expected.push_back(
      {"MM.JPG",
       {{"DateTime", "2024:03:01 00:00:23"}, {"DateTimeOriginal", "2024:02:29 00:00:53"}}});
  expected.push_back({"PLAIN.JPG", {}});
  expected.push_back({"LATE.JPG", {{"DateTime", "9999:12:31 23:59:00"}}});

  for (const TExpected& photo : expected) {
    SCOPED_TRACE(photo.Name);
    const std::string original = ReadFile((in.Path / photo.Name).string());
    const std::string copy = ReadFile((out.Path / photo.Name).string());
    ASSERT_EQ(copy.size(), original.size());
    // Every byte that differs lies inside a date value.
    std::vector<bool> inDate(copy.size());
    TimgData reader;
    reader.LoadMetadata((out.Path / photo.Name).string());
    for (const auto& [tag, text] : photo.Dates) {
      ASSERT_TRUE(reader.ExifInfo);
      const TTagEntry entry = reader.ExifInfo->EntryByName(tag);
      EXPECT_EQ(entry.RawValue.substr(0, 19), text) << tag;
      for (std::size_t at = copy.find(text); at != std::string::npos; at = copy.find(text, at + 1))
        std::fill_n(inDate.begin() + std::ptrdiff_t(at), 19, true);
    }
    std::vector<std::size_t> differing, outside;
    for (std::size_t b = 0; b < copy.size(); ++b)
      if (copy[b] != original[b]) {
        differing.push_back(b);
        if (!inDate[b]) outside.push_back(b);
      }
    EXPECT_THAT(outside, testing::IsEmpty());
    if (!photo.Dates.empty() && photo.Name != "LATE.JPG") {
      EXPECT_FALSE(differing.empty());
    }
  }
}

TEST_F(DemoExport, CopiesNeverGoOverTheOriginals) {
  TExportOptions options;
  options.PhotosDir = in.Path.string();
  const std::set<std::string> before = Names(in.Path);
  EXPECT_THROW(RunExport(job, options), TExportError);
  EXPECT_EQ(Names(in.Path), before);
}

}  // namespace
