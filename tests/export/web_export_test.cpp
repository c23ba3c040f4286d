// The event as a web page: the folder's files read back (the photos with
// Qt, the sound with FFmpeg's libraries, the data as JSON), the folders it
// refuses, a cancel that leaves nothing, and the page itself in a headless
// Chromium driven by a Node script.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <filesystem>
#include <set>

#include "Export.h"
#include "ExportFixtures.h"
#include "ExportJobFromEvent.h"
#include "JpegEncoder.h"
#include "TiffTags.h"
#include "WebExport.h"

using namespace exporttest;
using exiftest::TempDir;
using exifwriter::TiffBuilder;
using testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t PhotoCount = std::size(DemoPhotos);

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

// data.js as the page reads it.
QJsonObject PageData(const fs::path& dir) {
  std::string text = ReadFile((dir / "data.js").string());
  const std::string head = "window.CHRONOLUX_EVENT = ";
  EXPECT_EQ(text.substr(0, head.size()), head);
  text = text.substr(head.size());
  while (!text.empty() && (text.back() == '\n' || text.back() == ';')) text.pop_back();
  return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

class WebExport : public testing::Test {
 protected:
  void SetUp() override {
    photos = WriteDemo(in);
    recording = in.Write("event.wav", WavFile(DemoLengthMs));
    job = JobFromEvent(DemoEventOver(recording, photos));
  }
  std::string Out(const std::string& name) const { return (out.Path / name).string(); }
  TExportOptions WebTo(const std::string& name) const {
    TExportOptions options;
    options.WebDir = Out(name);
    return options;
  }

  TempDir in, out;
  std::vector<tpic> photos;
  std::string recording;
  TExportJob job;
};

TEST_F(WebExport, FolderHoldsThePagePhotosWithinTheLongSideTheSoundAndTheMoments) {
  // Photo four replaced by a wide one larger than a page shows; photo five
  // by one smaller than the long side, which keeps its size.
  const QRgb wideColour = DemoPhotos[3].Colour;
  QImage wide(4000, 1000, QImage::Format_RGB32);
  wide.fill(wideColour);
  in.Write(DemoPhotos[3].FileName, CompressJpeg(wide, 90).toStdString());
  QImage small(300, 200, QImage::Format_RGB32);
  small.fill(DemoPhotos[4].Colour);
  in.Write(DemoPhotos[4].FileName, CompressJpeg(small, 90).toStdString());

  // Photo six stored on its side (EXIF orientation 6), its colour on the
  // left and white on the right: upright, the colour is on top.
  QImage sideways(400, 300, QImage::Format_RGB32);
  sideways.fill(Qt::white);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 200; ++x) sideways.setPixel(x, y, DemoPhotos[5].Colour);
  TiffBuilder tiff;
  tiff.Short(0, kOrientation, {6});
  in.Write(DemoPhotos[5].FileName,
           CompressJpeg(sideways, 90, exiftest::ExifPayload(tiff.Build())).toStdString());

  TExportOptions options = WebTo("page");
  options.LabelsPath = Out("labels.txt");
  const TExportReport report = RunExport(job, options);
  EXPECT_THAT(report.Problems, testing::IsEmpty());
  EXPECT_THAT(report.Written, testing::Contains(options.WebDir));

  const fs::path dir = options.WebDir;
  EXPECT_EQ(Names(dir), (std::set<std::string>{".chronolux-web", "data.js", "index.html",
                                               "page.css", "page.js", "photos", "sound.m4a"}));
  EXPECT_THAT(ReadFile((dir / "index.html").string()), HasSubstr("<script src=\"data.js\">"));
  EXPECT_EQ(Names(out.Path), (std::set<std::string>{"labels.txt", "page"}));

  const QJsonObject data = PageData(dir);
  EXPECT_EQ(data["sound"].toString(), "sound.m4a");
  EXPECT_EQ(data["durationMs"].toInteger(), DemoLengthMs);
  const QJsonArray pagePhotos = data["photos"].toArray();
  ASSERT_EQ(pagePhotos.size(), qsizetype(PhotoCount));

  // The page's moments are the labels' starts, photo for photo.
  const std::vector<std::string> labels = Lines(ReadFile(options.LabelsPath));
  ASSERT_EQ(labels.size(), PhotoCount);
  const QSize expected[] = {{640, 480},  {640, 480}, {640, 480},
                            {2560, 640}, {300, 200}, {300, 400}};
  static_assert(std::size(expected) == PhotoCount);
  for (std::size_t i = 0; i < PhotoCount; ++i) {
    SCOPED_TRACE(i);
    const QJsonObject p = pagePhotos[qsizetype(i)].toObject();
    const double labelStart = std::stod(labels[i]);
    EXPECT_EQ(p["ms"].toInteger(), std::llround(labelStart * 1000));
    EXPECT_EQ(p["ms"].toInteger(), DemoPhotos[i].AtMs);
    EXPECT_THAT(labels[i], testing::EndsWith(p["name"].toString().toStdString()));
    EXPECT_EQ(p["name"].toString().toStdString(), DemoPhotos[i].FileName);

    const QImage jpeg((dir / p["file"].toString().toStdString()).c_str());
    ASSERT_FALSE(jpeg.isNull());
    EXPECT_EQ(jpeg.size(), expected[i]);
    EXPECT_EQ(QSize(p["width"].toInt(), p["height"].toInt()), jpeg.size());
    // The picture is the photo's own: its colour near the top-left corner,
    // where the demo's photos draw nothing on it.
    const QRgb centre = jpeg.pixel(jpeg.width() / 60, jpeg.height() / 50);
    const QRgb colour = i == 3 ? wideColour : DemoPhotos[i].Colour;
    EXPECT_NEAR(qRed(centre), qRed(colour), 24);
    EXPECT_NEAR(qGreen(centre), qGreen(colour), 24);
    EXPECT_NEAR(qBlue(centre), qBlue(colour), 24);
    if (i == 5) {
      EXPECT_GT(qGreen(jpeg.pixel(jpeg.width() / 2, jpeg.height() * 9 / 10)), 230);
    }
  }

  // The WAV is no browser's sure thing: AAC, of the recording's length.
  const TVideoReading sound = ReadVideo((dir / "sound.m4a").string(), 0, 0);
  EXPECT_EQ(sound.Sound, AV_CODEC_ID_AAC);
  EXPECT_EQ(sound.Video, AV_CODEC_ID_NONE);
  EXPECT_NEAR(sound.DurationMs, DemoLengthMs, 60);
}

TEST_F(WebExport, SoundIsTheRecordingsOwnFileWhereBrowsersPlayItElseAac) {
  struct TCase {
    const char* Name;
    const char* Codec;  // ffmpeg's encoder for the recording
    const char* Expected;
    bool Copied;
  };
  const TCase cases[] = {
      {"event.mp3", "libmp3lame", "sound.mp3", true}, {"event.m4a", "aac", "sound.m4a", true},
      {"event.ogg", "libopus", "sound.ogg", true},    {"event.flac", "flac", "sound.m4a", false},
      {"event.mka", "libopus", "sound.m4a", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string source = (in.Path / c.Name).string();
    RunFfmpeg("-i " + recording + " -c:a " + c.Codec + " " + source);
    job.Recording = source;
    const std::string name = std::string("page-") + c.Name;
    RunExport(job, WebTo(name));
    const fs::path sound = fs::path(Out(name)) / c.Expected;
    ASSERT_TRUE(fs::exists(sound));
    if (c.Copied) {
      EXPECT_EQ(ReadFile(sound.string()), ReadFile(source));
    } else {
      EXPECT_EQ(ReadVideo(sound.string(), 0, 0).Sound, AV_CODEC_ID_AAC);
    }
    EXPECT_EQ(PageData(Out(name))["sound"].toString().toStdString(), c.Expected);
  }
}

TEST_F(WebExport, FolderIsRefusedUnlessMissingEmptyOrAnEarlierPageOfTheRecording) {
  // An earlier page of this recording is replaced as a whole: what only
  // it held goes.
  RunExport(job, WebTo("earlier"));
  const fs::path earlier = Out("earlier");
  std::ofstream(earlier / "photos" / "999.jpg") << "stale";
  RunExport(job, WebTo("earlier"));
  EXPECT_FALSE(fs::exists(earlier / "photos" / "999.jpg"));
  EXPECT_TRUE(fs::exists(earlier / "photos" / "001.jpg"));

  fs::create_directory(Out("empty"));
  RunExport(job, WebTo("empty"));
  EXPECT_TRUE(fs::exists(fs::path(Out("empty")) / "index.html"));

  // Refused before any work, and left as it was.
  fs::create_directory(Out("foreign"));
  std::ofstream(Out("foreign/notes.txt")) << "mine";
  fs::create_directory(Out("other"));
  std::ofstream(Out("other/.chronolux-web")) << "Chronolux web page of /elsewhere/talk.wav\n";
  std::ofstream(Out("file")) << "a file";
  struct TCase {
    std::string Dir;
    const char* Message;
  };
  const TCase cases[] = {
      {Out("foreign"), "is not empty"},
      {Out("other"), "is not empty"},
      {Out("file"), "is not a folder"},
      {Out("missing/page"), "is missing"},
      // The photos' own folder.
      {in.Path.string(), "is not empty"},
  };
  const std::set<std::string> before = Names(out.Path);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Dir);
    TExportOptions options;
    options.WebDir = c.Dir;
    try {
      RunExport(job, options);
      ADD_FAILURE() << "not refused";
    } catch (const TExportError& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.Message));
    }
    EXPECT_EQ(Names(out.Path), before);
  }
  EXPECT_EQ(Names(Out("foreign")), std::set<std::string>{"notes.txt"});
  EXPECT_EQ(ReadFile(Out("file")), "a file");
}

TEST_F(WebExport, EarlierPageHoldingAnInputIsRefused) {
  RunExport(job, WebTo("page"));
  // The recording moved into the page's folder: replacing the page would
  // remove it.
  const std::string inside = Out("page/event.wav");
  fs::copy_file(recording, inside);
  job.Recording = inside;
  std::ofstream(Out("page/.chronolux-web"))
      << "Chronolux web page of " << fs::weakly_canonical(inside).string() << "\n";
  try {
    RunExport(job, WebTo("page"));
    ADD_FAILURE() << "not refused";
  } catch (const TExportError& error) {
    EXPECT_THAT(error.what(), HasSubstr("holds"));
  }
  EXPECT_TRUE(fs::exists(inside));
}

TEST_F(WebExport, CancelOrFailureLeavesNothing) {
  fs::create_directory(Out("empty"));
  const std::string silent = (in.Path / "silent.mp4").string();
  RunFfmpeg("-f lavfi -i color=c=black:s=64x64:d=1 -c:v mpeg4 " + silent);
  const std::set<std::string> inputs = Names(in.Path);
  struct TCase {
    const char* Name;
    std::string Recording;
    std::string Dir;
    int CancelAt;  // percent; 101 for never
    const char* Message;
  };
  const TCase cases[] = {
      {"cancelled among the photos", recording, Out("page"), 20, "cancelled"},
      {"cancelled in the sound", recording, Out("page"), 80, "cancelled"},
      {"cancelled into an empty folder", recording, Out("empty"), 80, "cancelled"},
      {"a recording without sound", silent, Out("page"), 101, "has no sound stream"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    job.Recording = c.Recording;
    TExportOptions options;
    options.WebDir = c.Dir;
    std::atomic<bool> cancel = false;
    std::set<std::string> stages;
    TProgress progress(
        [&](int percent, const std::string& stage) {
          stages.insert(stage);
          if (percent >= c.CancelAt) cancel = true;
        },
        &cancel);
    try {
      RunExport(job, options, progress);
      ADD_FAILURE() << "no failure";
    } catch (const TExportError& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.Message));
    }
    EXPECT_EQ(Names(out.Path), std::set<std::string>{"empty"});
    EXPECT_THAT(Names(Out("empty")), testing::IsEmpty());
    EXPECT_EQ(Names(in.Path), inputs);
    if (c.CancelAt == 80) {
      EXPECT_TRUE(stages.count("sound"));
    }
  }
}

// The page in a headless Chromium, opened from file:// with every request
// outside the folder refused: tests/web/page_check.js says what it checks.
TEST_F(WebExport, PagePlaysInHeadlessChromium) {
  if (std::system("command -v chromium >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "chromium is not installed (scripts/install-deps.sh installs it)";
  if (std::system("command -v node >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "node is not installed (scripts/install-deps.sh installs it)";
  // Photos of different sizes and one moment shared, so the page's fitting
  // and its steps through one moment are seen.
  job.Photos[3].PositionMs = job.Photos[2].PositionMs;
  RunExport(job, WebTo("page"));
  const std::string command = std::string("node ") + CHRONOLUX_PAGE_CHECK + " '" + Out("page") +
                              "' > '" + Out("check.log") + "' 2>&1";
  const int status = std::system(command.c_str());
  const std::string log = ReadFile(Out("check.log"));
  std::cout << log;
  EXPECT_EQ(status, 0) << log;
}

}  // namespace
