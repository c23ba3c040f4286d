// chronolux-exif as a user runs it: each output mode's text for a small
// photo, and the exit code (0 when every file was read, 1 otherwise or on a
// bad command line).

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "CameraPhotos.h"
#include "ExifBuilder.h"
#include "RawBuilder.h"
#include "XmpFixtures.h"

using namespace exiftest;
using ::testing::StartsWith;

namespace {

// ExitCode stays -1 when the pipe cannot be opened or the process ends without exiting, so neither
// passes for the tool's own 0 or 1.
struct TRun {
  std::string Output;  // stdout, then stderr
  int ExitCode = -1;
};

// Runs the tool with the arguments (each quoted for the shell).
TRun RunTool(const std::vector<std::string>& args) {
  std::string command = CHRONOLUX_EXIF_PATH;
  // Single quotes keep blanks and shell characters in paths literal; an argument must not contain
  // a single quote itself.
  for (const std::string& a : args) command += " '" + a + "'";
  // popen hands over only standard output, so error text has to be redirected into it to reach
  // Output.
  command += " 2>&1";
  TRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> buffer;
  std::size_t n;
  // Appending by count keeps zero bytes. Reading goes on to the end before pclose, which waits for
  // the command and returns a wait status, not the plain exit code.
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    run.Output.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  if (WIFEXITED(status)) run.ExitCode = WEXITSTATUS(status);
  return run;
}

// Gives each test its own photo and a path where nothing is written. Members are initialized in
// order of declaration, so Dir must stay first: Photo and Missing are built from it.
class ExifTool : public ::testing::Test {
 protected:
  TempDir Dir;
  std::string Photo = Dir.Write("shot.jpg", [] {
    TiffBuilder t;
    const int exif = t.AddIfd();
    t.Ascii(0, kMake, "Chronolux")
        .Ascii(0, kDateTime, "2024:06:15 14:30:05")
        .Pointer(0, kExifOffset, exif)
        .Undefined(exif, kExifVersion, "0230")
        .Short(exif, kExifImageWidth, {640});
    return JpegBuilder().App1Exif(t.Build()).App13(IptcPayload()).Sos().Result();
  }());
  std::string Missing = (Dir.Path / "missing.jpg").string();
};

TEST_F(ExifTool, PrintsEachModeOfOnePhoto) {
  // Both listing modes must print these facts. The photo has neither a model nor a height, which
  // come out as an empty text and 0.
  const std::string facts =
      "LoadMetadata: true\nStatusText: <none>\nCameraMake: Chronolux\nCameraModel: \n"
      "DateTimeText: 2024:06:15 14:30:05\nPixelWidth: 640\nPixelHeight: 0\nVersionText: 0230\n";
  const std::string entries =
      "MakerNoteListing:\nEntries:\n  Make\tChronolux\n  DateTime\t2024:06:15 14:30:05\n"
      "  ExifVersion\t\"0230\"\n  ExifImageWidth\t640\n  ExifOffset\t80\n";
  const TRun full = RunTool({Photo});
  EXPECT_EQ(full.ExitCode, 0);
  EXPECT_EQ(full.Output, "== " + Photo + "\n" + facts +
                             "Listing:\n  Make = Chronolux\n  Date Time = 2024:06:15 14:30:05\n"
                             "  Exif Offset = 80\n  Exif Version = \"0230\"\n"
                             "  Exif Image Width = 640\n" +
                             entries);

  const TRun detail = RunTool({"--detail", Photo});
  EXPECT_EQ(detail.ExitCode, 0);
  // Each start is the offset in the TIFF block plus 9: the first directory lies at 8 and prints as
  // 17, the second at 80 and prints as 89. Values of up to four bytes sit in the entry itself, so
  // the width starts at 80 + 2 + 12 + 8 + 9 = 111. Text sizes count the closing zero, 10 for
  // Chronolux.
  EXPECT_EQ(detail.Output,
            "== " + Photo + "\n" + facts +
                "Listing:\n  Directory: Start, entries = 17, 3\n"
                "  tag[$010F]: Make = Chronolux [size: 10] [start: 59]\n"
                "  tag[$0132]: Date Time = 2024:06:15 14:30:05 [size: 20] [start: 69]\n"
                "  tag[$8769]: Exif Offset = 80 [size: 4] [start: 51]\n"
                "  Directory: Start, entries = 89, 2\n"
                "  tag[$9000]: Exif Version = \"0230\" [size: 4] [start: 99]\n"
                "  tag[$A002]: Exif Image Width = 640 [size: 2] [start: 111]\n" +
                entries);

  const TRun time = RunTool({"--time", Photo});
  EXPECT_EQ(time.ExitCode, 0);
  EXPECT_EQ(time.Output, Photo + "\t2024:06:15 14:30:05\n");
  // A camera that writes the sub-seconds and the zone of its moment.
  TiffBuilder precise;
  // DateTimeOriginal must win over DateTime, and its own sub-seconds, 644, over the plain 1, which
  // belongs to DateTime.
  const int exif = precise.AddIfd();
  precise.Ascii(0, kDateTime, "2020:05:04 18:39:00")
      .Pointer(0, kExifOffset, exif)
      .Ascii(exif, kDateTimeOriginal, "2020:05:04 18:39:11")
      .Ascii(exif, kSubSecTimeOriginal, "644")
      .Ascii(exif, kOffsetTimeOriginal, "-04:00")
      .Ascii(exif, kSubSecTime, "1");
  const std::string phone =
      Dir.Write("phone.jpg", JpegBuilder().App1Exif(precise.Build()).Sos().Result());
  EXPECT_EQ(RunTool({"--time", phone}).Output, phone + "\t2020:05:04 18:39:11.644 -04:00\n");

  const TRun iptc = RunTool({"--iptc", Photo});
  EXPECT_EQ(iptc.ExitCode, 0);
  // Repeated keywords are joined by a comma, and a dataset without a known name prints as Custom_
  // and its number in both columns.
  EXPECT_EQ(iptc.Output,
            Photo +
                "\nObjectName\tObject name\tTitle\nKeywords\tKeywords\talpha,beta\n"
                "SuppCategory\tSupplemental category\tsup\n"
                "DateCreated\tDate created\t20110425\n"
                "TimeCreated\tTime created\t011030+0000\nCity\tCity\tBerlin\n"
                "ImageCaption\tImage caption\tA caption\nCustom_200\tCustom_200\tcustom\n");

  // A file not read: its outcome, and nothing of it.
  const TRun missing = RunTool({Missing});
  EXPECT_EQ(missing.ExitCode, 1);
  // StatusText is empty here, unlike the marker shown for a file that was read.
  EXPECT_EQ(missing.Output, "== " + Missing + "\nLoadMetadata: false\nStatusText: \n");
  EXPECT_EQ(RunTool({"--time", Missing}).Output, Missing + "\t\n");
}

TEST_F(ExifTool, TimeSaysWhenItComesFromXmp) {
  using namespace xmptest;
  const std::string packet =
      AttributePacket("exif:DateTimeOriginal=\"2021-07-08T09:10:11.25+02:00\"");
  const std::string edited = Dir.Write(
      "edited.jpg", JpegBuilder().Segment(0xE1, XmpSegmentPayload(packet)).Sos().Result());
  // This file carries no date of its own, so the answer has to come from scan.xmp, the sidecar
  // with the same base name. Its time stops at the minutes and is printed with :00 seconds and no
  // zone.
  const std::string scanned = Dir.Write("scan.jpg", JpegBuilder().App0().Sos().Result());
  Dir.Write("scan.xmp", ElementPacket(DateElement("photoshop:DateCreated", "2019-01-02T03:04")));
  const TRun time = RunTool({"--time", edited, scanned, Photo});
  EXPECT_EQ(time.ExitCode, 0);
  // The third column names the source and is absent when the time comes from EXIF, as for Photo.
  EXPECT_EQ(time.Output, edited + "\t2021:07:08 09:10:11.25 +02:00\tXMP exif:DateTimeOriginal\n" +
                             scanned +
                             "\t2019:01:02 03:04:00\tsidecar scan.xmp photoshop:DateCreated\n" +
                             Photo + "\t2024:06:15 14:30:05\n");
  // A sidecar that is no XMP dates nothing, and the file stays unread.
  Dir.Write("scan.xmp", xmptest::BillionLaughs());
  const TRun refused = RunTool({"--time", scanned});
  EXPECT_EQ(refused.ExitCode, 1);
  EXPECT_EQ(refused.Output, scanned + "\t\n");
}

TEST_F(ExifTool, ReadsCameraRawFiles) {
  const std::string orf = Dir.Write("shot.ORF", rawtest::RawFile({}, "IIRO"));
  const TRun time = RunTool({"--time", orf});
  EXPECT_EQ(time.ExitCode, 0);
  EXPECT_EQ(time.Output, orf + "\t2023:09:30 14:05:06.25 +02:00\n");
  const std::string cr3 = Dir.Write("shot.CR3", rawtest::Cr3File(rawtest::Cr3Blocks()));
  EXPECT_EQ(RunTool({"--time", cr3}).Output, cr3 + "\t2023:09:30 14:05:06.25 +02:00\n");
  // The detailed listing shows the raw image's SubIFD entries.
  const TRun detail = RunTool({"--detail", Dir.Write("shot.cr2", rawtest::RawFile())});
  EXPECT_EQ(detail.ExitCode, 0);
  EXPECT_THAT(detail.Output, ::testing::HasSubstr("tag[$0100]: Image Width = 6000"));
  EXPECT_THAT(detail.Output, ::testing::HasSubstr("DateTimeText: 2023:09:30 14:05:06"));
  // TinyJpeg declares no frame: the file has no preview to show.
  EXPECT_THAT(detail.Output, ::testing::HasSubstr("RawPreviews: none"));

  // Every other structure: its time, its maker note, its previews.
  const std::string frame("\xFF\xD8\xFF\xC0\0\x0B\x08\0\x10\0\x20\x01\x01\x11\0\xFF\xD9", 17);
  const std::string tiff = rawtest::RawTiff({}, 0).Build();
  struct Case {
    const char* Name;
    std::string File;
    const char* Time;
    // A regular expression, not plain text: the preview's position depends on the file layout, so
    // [0-9]+ stands for it and the literal brackets are escaped.
    const char* Previews;
  };
  // The frame is built with an explicit length, as its zero bytes would otherwise cut it short.
  // For the CRW file, 1078060455 seconds from 1970 read as 13:14:15 directly, so the 3600-second
  // zone is shown as +01:00 and not added, and 270 becomes orientation 8. The MRW file gets the
  // frame twice and must list two previews.
  const Case cases[] = {
      {"a.cr3", rawtest::Cr3File(rawtest::Cr3Blocks() + rawtest::Cr3MakerNote(), frame),
       "2023:09:30 14:05:06.25 +02:00", "32x16 at [0-9]+ \\(17 bytes, orientation 0\\)\n"},
      {"a.crw", rawtest::CrwFile(1078060455, 3600, 0x80000000u, frame, 270),
       "2004:02:29 13:14:15 +01:00", "32x16 at [0-9]+ \\(17 bytes, orientation 8\\)\n"},
      {"a.mrw", rawtest::MrwFile(rawtest::MrwTiff(frame, frame, 3)), "2023:09:30 14:05:06",
       "32x16 at [0-9]+ \\(17 bytes, orientation 3\\), 32x16 at"},
      {"a.raf", rawtest::RafFile(JpegBuilder().App1Exif(tiff).Sos().Result()),
       "2023:09:30 14:05:06.25 +02:00", "none"},
  };
  for (const Case& c : cases) {
    const std::string path = Dir.Write(c.Name, c.File);
    EXPECT_EQ(RunTool({"--time", path}).Output, path + "\t" + c.Time + "\n");
    const TRun run = RunTool({"--detail", path});
    EXPECT_EQ(run.ExitCode, 0) << c.Name;
    EXPECT_THAT(run.Output, ::testing::ContainsRegex(std::string("RawPreviews: ") + c.Previews))
        << c.Name;
  }
  // The first case is the CR3 file with a maker note, whose firmware text must reach the listing.
  EXPECT_THAT(RunTool({"--detail", Dir.Write("n.cr3", cases[0].File)}).Output,
              ::testing::HasSubstr("Firmware Version 1.8.1"));
}

TEST_F(ExifTool, ExitsWithOneWhenAFileIsNotReadOrTheCommandLineIsWrong) {
  struct Case {
    std::vector<std::string> Args;
    int ExitCode;
  };
  // One unread file sets the exit code to 1 whether it stands before or after a readable one. A
  // mode without files is an error, while a lone -- is accepted ahead of the photo.
  const Case cases[] = {
      {{Photo, Photo}, 0},
      {{Photo, Missing}, 1},
      {{"--time", Missing, Photo}, 1},
      {{"--iptc", Photo, Missing}, 1},
      {{"--detail", Missing}, 1},
      {{}, 1},
      {{"--time"}, 1},
      {{"--bogus", Photo}, 1},
      {{"--", Photo}, 0},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& a : c.Args) label += a + " ";
    EXPECT_EQ(RunTool(c.Args).ExitCode, c.ExitCode) << label;
  }
  // A bad command line says why and how to use the tool, and prints nothing
  // else.
  EXPECT_THAT(RunTool({"--bogus", Photo}).Output,
              StartsWith("chronolux-exif: unknown option --bogus\nUsage: chronolux-exif"));
  // With no arguments the usage text comes first, with no line of complaint before it.
  EXPECT_THAT(RunTool({}).Output, StartsWith("Usage: chronolux-exif"));
}

}  // namespace
