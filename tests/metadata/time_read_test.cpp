// The time-only read against the full read: on every fixture the tests
// build, on the fuzz corpus and on a folder of real photos when one is
// there, ReadCaptureTime gives exactly the CaptureTime of LoadMetadata(255),
// while reading from the file only the bytes its directories take.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CameraPhotos.h"
#include "DamagedPhotos.h"
#include "ExifBuilder.h"
#include "ImgData.h"

using namespace exiftest;

namespace {

// Reads the file both ways, each with a container of its own kept from file
// to file, as the photo list and the tool keep theirs.
class TimeReadTest : public ::testing::Test {
 protected:
  void ExpectSameTime(const std::string& path) {
    SCOPED_TRACE(path);
    Full.LoadMetadata(path);
    const std::string full = Full.CaptureTime();
    EXPECT_EQ(TimeOnly.ReadCaptureTime(path), full);
    ++Compared;
    if (!full.empty()) ++WithTime;
  }
  // A file's bytes under both routing extensions.
  void ExpectSameTimeOf(const std::string& name, const std::string& bytes) {
    ExpectSameTime(Dir.Write(name + ".jpg", bytes));
    ExpectSameTime(Dir.Write(name + ".tif", bytes));
  }

  TempDir Dir;
  TimgData Full{255};
  TimgData TimeOnly{255};
  int Compared = 0;
  int WithTime = 0;
};

std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST_F(TimeReadTest, EqualsTheFullReadOnEveryCameraAndDamagedFixture) {
  for (const TMaker& maker : Makers) {
    for (bool bigEndian : {false, true}) {
      const std::string tiff = PhotoTiff(maker, bigEndian);
      ExpectSameTimeOf(std::string(maker.Name) + (bigEndian ? "-mm" : "-ii"),
                       JpegBuilder().App0().App1Exif(tiff).Sos().Result());
      ExpectSameTimeOf(std::string(maker.Name) + "-raw", tiff);
    }
  }
  for (const TPhoto& photo : DamagedFolder(400)) ExpectSameTimeOf(photo.Name, photo.Bytes);
  EXPECT_GT(WithTime, 400);
}

TEST_F(TimeReadTest, EqualsTheFullReadWhereTheBlockMustGrow) {
  // A thumbnail-sized value between the directories and the EXIF directory
  // far into a 60 KB segment; a TIFF with its EXIF directory past 300000
  // bytes; dates without their terminating zero.
  TiffBuilder t;
  const int pad = t.AddIfd(), exif = t.AddIfd();
  t.Ascii(0, kMake, "Canon", false)
      .Ascii(0, kDateTime, "2001:01:01 00:00:00")
      .Pointer(0, kExifOffset, exif);
  t.Undefined(pad, 0xC000, std::string(50000, 'x'));
  t.Ascii(exif, kDateTimeOriginal, "2009:09:09 09:09:09", false);
  ExpectSameTimeOf("far", JpegBuilder().App0().App1Exif(t.Build()).Sos().Result());
  TiffBuilder r;
  const int rpad = r.AddIfd(), rexif = r.AddIfd();
  r.Ascii(0, kDateTime, "2001:01:01 00:00:00").Pointer(0, kExifOffset, rexif);
  r.Undefined(rpad, 0xC000, std::string(300000, 'x'));
  r.Ascii(rexif, kDateTimeOriginal, "2009:09:09 09:09:09");
  ExpectSameTimeOf("far-raw", r.Build() + std::string(100000, 'y'));
  // Cut short inside the EXIF directory: both reads keep what was there.
  const std::string jpeg = JpegBuilder().App1Exif(PhotoTiff(Makers[0], false)).Sos().Result();
  for (std::size_t cut : {40u, 200u, 400u, 700u})
    ExpectSameTimeOf("cut" + std::to_string(cut), jpeg.substr(0, cut));
  EXPECT_EQ(TimeOnly.ReadCaptureTime(Dir.Write("g.jpg", JpegBuilder()
                                                            .App0()
                                                            .App1Exif(t.Build())
                                                            .Sos()
                                                            .Result())),
            "2009:09:09 09:09:09");
}

// The seeds and crash files of the fuzz targets, and the shared folder of
// real photos when this machine has one (CHRONOLUX_PHOTOS names another).
TEST_F(TimeReadTest, EqualsTheFullReadOnTheFuzzCorpusAndRealPhotos) {
  std::vector<std::filesystem::path> folders = {CHRONOLUX_FUZZ_DIR "/seeds",
                                                CHRONOLUX_FUZZ_DIR "/regressions"};
  const char* photos = std::getenv("CHRONOLUX_PHOTOS");
  const std::filesystem::path shared = photos && *photos ? photos : "/work/shared/photos";
  if (std::filesystem::is_directory(shared)) folders.push_back(shared);
  int n = 0;
  for (const auto& folder : folders) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      if (entry.path().parent_path().filename() == "reference") continue;
      ExpectSameTime(entry.path().string());
      ExpectSameTimeOf("corpus" + std::to_string(n++), FileBytes(entry.path()));
    }
  }
  EXPECT_GT(n, 10);
}
