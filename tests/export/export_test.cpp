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
#include <map>
#include <set>

#include "CameraPhotos.h"
#include "DateTime.h"
#include "ExportFixtures.h"
#include "ExportJobFromEvent.h"
#include "ImgData.h"
#include "Marks.h"
#include "PhotoCopies.h"
#include "PhotoFixtures.h"
#include "PictureError.h"
#include "RawBuilder.h"
#include "ShutterRecording.h"
#include "ShutterSync.h"
#include "TiffTags.h"
#include "VideoExport.h"

using namespace exporttest;
using exiftest::TempDir;
using testing::HasSubstr;

namespace {

constexpr std::size_t PhotoCount = std::size(DemoPhotos);
// A frame of the slowest rate a player assumes for a still: 25 per second.
constexpr std::int64_t FrameMs = 40;

// The files a folder holds, by name.
std::set<std::string> Names(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

// An APP13 segment with an IPTC caption (2:120), signed "Photoshop 3.0".
std::string CaptionSegment(const std::string& caption) {
  std::string datasets = "\x1C\x02\x78";
  datasets += char(caption.size() >> 8);
  datasets += char(caption.size());
  datasets += caption;
  std::string payload("Photoshop 3.0\0", 14);
  payload += "8BIM";
  payload += std::string("\x04\x04\x00\x00", 4);
  const std::size_t n = datasets.size();
  payload += {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
  payload += datasets;
  if (n % 2) payload += '\0';
  const std::size_t length = payload.size() + 2;
  return std::string{char(0xFF), char(0xED), char(length >> 8), char(length)} + payload;
}

// The demo event in a folder of its own: its photos (photo two with a
// caption), a recording of its length, and a folder for the outputs.
class DemoExport : public testing::Test {
 protected:
  void SetUp() override {
    photos = WriteDemo(in);
    std::string second = ReadFile(photos[1].FileName);
    second.insert(2, CaptionSegment("Caf\xC3\xA9 on stage"));
    in.Write(DemoPhotos[1].FileName, second);
    recording = in.Write("event.wav", WavFile(DemoLengthMs));
    job = JobFromEvent(DemoEventOver(recording, photos));
  }
  std::string Out(const std::string& name) const { return (out.Path / name).string(); }

  TempDir in, out;
  std::vector<tpic> photos;
  std::string recording;
  TExportJob job;
};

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

// Runs the command-line tool in `dir`; its exit status, and its standard
// error in `errors`.
int RunTool(const TempDir& dir, const std::string& arguments, std::string& errors) {
  const std::string log = (dir.Path / "tool.log").string();
  const std::string command = "cd '" + dir.Path.string() + "' && " CHRONOLUX_EXPORT_TOOL " " +
                              arguments + " >/dev/null 2>'" + log + "'";
  const int status = std::system(command.c_str());
  errors = ReadFile(log);
  std::filesystem::remove(log);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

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

// The shutter search and the window's cameras group photos alike: two
// bodies of one model are two cameras.
TEST(ExportShutterCameras, PhotosGroupByMakeModelAndSerialAsTheCameraSetDoes) {
  TempDir dir;
  std::vector<std::string> paths;
  const char* const serials[] = {"1001", "1002", "1001", ""};
  for (std::size_t i = 0; i < std::size(serials); ++i) {
    exiftest::TiffBuilder tiff(false);
    const int exif = tiff.AddIfd();
    tiff.Ascii(0, kMake, "Canon").Ascii(0, kModel, "Canon EOS R6").Pointer(0, kExifOffset, exif);
    tiff.Ascii(exif, kDateTimeOriginal, "2024:06:15 14:30:0" + std::to_string(i));
    if (*serials[i]) tiff.Ascii(exif, kBodySerialNumber, serials[i]);
    paths.push_back(dir.Write("IMG_" + std::to_string(i) + ".JPG",
                              exiftest::JpegBuilder().App1Exif(tiff.Build()).Sos().Result()));
  }
  // Older bodies of one model, told apart only by the serial their maker
  // note keeps.
  for (const std::uint32_t serial : {560123456u, 560999999u}) {
    exiftest::TMaker canon = exiftest::Makers[7];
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
  const std::vector<TCameraShutter> found = SynchroniseByShutter(paths, wav);

  TSyncState sync;
  TimgData reader;
  for (const std::string& path : paths) {
    tpic photo(path);
    ReadPhotoFacts(reader, photo);
    sync.Photos.push_back(photo);
  }
  sync.GroupCameras();
  // Three bodies by body serial, one without, two by their maker notes.
  ASSERT_EQ(sync.Cameras.Cameras.size(), 5u);
  ASSERT_EQ(found.size(), sync.Cameras.Cameras.size());
  for (const TCameraShutter& camera : found) {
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
  auto at = [start](std::int64_t ms) { return MsToDateTime(start + ms); };
  const std::string body = CameraKey("Chronolux", "Demo event", "");
  const std::string phone = CameraKey("Chronolux", "Demo phone", "PH-0001");
  const std::string spare = CameraKey("Chronolux", "Demo event", "2");
  TSyncState sync;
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
  sync.Synchronise(1, 10000);
  sync.Synchronise(3, 5000);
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
    std::int64_t Position, Offset;
    const char* Camera;
    const char* Mapped;
  };
  auto check = [](const TExportJob& job, const TCase& c) {
    const TExportPhoto& photo = job.Photos[c.Photo];
    EXPECT_EQ(photo.Placed, c.Placed) << photo.Path;
    EXPECT_EQ(photo.Camera, c.Camera) << photo.Path;
    if (!c.Placed) return;
    EXPECT_EQ(photo.PositionMs, c.Position) << photo.Path;
    EXPECT_EQ(photo.OffsetMs, c.Offset) << photo.Path;
    EXPECT_EQ(photo.MappedTime, c.Mapped) << photo.Path;
  };
  const TExportJob job = JobFromEvent(eventOf(sync));
  const TCase cases[] = {
      {0, true, 3000, 0, "Chronolux Demo event", "2024-06-15 14:30:03.000"},
      {2, true, 12300, -83000, "Chronolux Demo phone #PH-0001", "2024-06-15 14:30:12.300"},
      {4, true, 7000, 0, "Chronolux Demo event #2", "2024-06-15 14:30:07.000"},
      {5, false, 0, 0, "Chronolux Demo event", ""},
  };
  for (const TCase& c : cases) check(job, c);
  EXPECT_EQ(job.Photos[2].CaptureTime, "2024:06:15 14:31:35");

  // A second point 20 minutes on: the phone's clock gains 600 ms in
  // 1195.6 s, so halfway its photo is 300 ms further off.
  sync.Synchronise(7, 1200000);
  check(JobFromEvent(eventOf(sync)),
        {6, true, 602500, -83300, "Chronolux Demo phone #PH-0001", "2024-06-15 14:40:02.500"});

  // Nothing synchronised and no clock of the recording: nothing is placed.
  TSyncState unset;
  unset.Photos = sync.Photos;
  unset.GroupCameras();
  for (const TExportPhoto& photo : JobFromEvent(eventOf(unset)).Photos)
    EXPECT_FALSE(photo.Placed) << photo.Path;
}

TEST(ExportSlides, EachPhotoShowsFromItsMomentToTheNextWithinTheRecording) {
  struct TCase {
    const char* Name;
    std::vector<std::int64_t> Positions;  // in time order
    std::vector<TSlide> Expected;
  };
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
    ASSERT_EQ(slides.size(), c.Expected.size());
    for (std::size_t i = 0; i < slides.size(); ++i) {
      EXPECT_EQ(slides[i].Photo, c.Expected[i].Photo) << i;
      EXPECT_EQ(slides[i].StartMs, c.Expected[i].StartMs) << i;
      EXPECT_EQ(slides[i].EndMs, c.Expected[i].EndMs) << i;
    }
  }
}

TEST(ExportMarks, EachPhotoMarksItsMomentAndEachMomentStartsAChapter) {
  struct TCase {
    const char* Name;
    std::vector<std::int64_t> Positions;  // in time order
    std::vector<TMark> Marks;
    std::vector<TChapter> Chapters;
  };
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
      titles.push_back("p" + std::to_string(titles.size()));
    }
    const std::vector<TMark> marks = MarksOf(photos, 10000);
    ASSERT_EQ(marks.size(), c.Marks.size());
    for (std::size_t i = 0; i < marks.size(); ++i) {
      EXPECT_EQ(marks[i].Photo, c.Marks[i].Photo) << i;
      EXPECT_EQ(marks[i].StartMs, c.Marks[i].StartMs) << i;
      EXPECT_EQ(marks[i].EndMs, c.Marks[i].EndMs) << i;
    }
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
    ASSERT_TRUE(seconds) << c.From;
    EXPECT_EQ(ExifDateText(*seconds + c.Seconds), c.To) << c.From;
  }
  // Not dates: wrong separators, impossible fields, the blank date cameras
  // write without a clock.
  for (const char* text :
       {"2024-06-15 14:30:00", "2024:02:30 00:00:00", "2023:02:29 00:00:00", "2024:06:15 24:00:00",
        "0000:00:00 00:00:00", "    :  :     :  :  ", "2024:06:15 14:30"})
    EXPECT_FALSE(ExifDateSeconds(text)) << text;
  EXPECT_FALSE(ExifDateText(*ExifDateSeconds("9999:12:31 23:59:59") + 1));
  EXPECT_FALSE(ExifDateText(-1));
  // The photo list's date-time values: day 0 is 1899-12-30.
  EXPECT_EQ(ExifTextOfValue(ParseExifDateTime("2024:06:15 14:30:03")), "2024:06:15 14:30:03");
  EXPECT_EQ(MappedTimeText(DateTimeValueMs(0) + 1500), "1899-12-30 00:00:01.500");
}

}  // namespace
