// Corrected copies of camera raw files: the dates rewritten in place where
// they are EXIF text in a TIFF block (TIFF-structured raw files, a CR3's
// CMT blocks), every other byte as it was, the copy read back by the
// reader; refused where that cannot be done safely. A photo of a raw file
// and a JPEG copies both and names its raw file in the CSV.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Export.h"
#include "ImgData.h"
#include "PhotoCopies.h"
#include "RawBuilder.h"

namespace {

using testing::HasSubstr;

constexpr std::int64_t HourAndAMinute = (3600 + 60) * 1000;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The byte ranges where two files of one length differ.
std::vector<std::size_t> Differences(const std::string& a, const std::string& b) {
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i]) at.push_back(i);
  return at;
}

// A JPEG taken at `shot`, as a camera writes it beside its raw file.
std::string CameraJpeg(const std::string& shot) {
  using namespace exiftest;
  TiffBuilder tiff;
  const int exif = tiff.AddIfd();
  tiff.Ascii(0, kMake, "Canon").Ascii(0, kDateTime, shot).Pointer(0, kExifOffset, exif);
  tiff.Ascii(exif, kDateTimeOriginal, shot);
  return JpegBuilder().App1Exif(tiff.Build()).Sos().Result();
}

struct TRawCase {
  const char* Name;  // its file name, whose extension the reader routes by
  std::string Bytes;
};

std::vector<TRawCase> RewritableRaws() {
  using namespace rawtest;
  return {
      {"IMG_0001.CR2", RawFile()},
      {"DSC_0001.NEF", RawFile({.BigEndian = true})},
      {"P0000001.ORF", RawFile({}, "IIRO")},
      {"P1000001.RW2", RawFile({}, std::string("IIU\0", 4))},
      {"IMG_0001.CR3", Cr3File(Cr3Blocks())},
      {"IMG_0002.CR3", Cr3File(Cr3Blocks({.BigEndianExif = true}))},
  };
}

class RawCopies : public testing::Test {
 protected:
  std::string Out(const std::string& name) const { return (m_dir.Path / name).string(); }
  exiftest::TempDir m_dir;
};

TEST_F(RawCopies, DatesAreRewrittenInPlaceAndTheCopyReadsBack) {
  for (const TRawCase& c : RewritableRaws()) {
    SCOPED_TRACE(c.Name);
    const TMovedDates moved = MoveDates(c.Bytes, HourAndAMinute, c.Name);
    ASSERT_EQ(moved.Problem, "");
    EXPECT_FALSE(moved.Refused);
    // IFD0's DateTime and the EXIF directory's DateTimeOriginal.
    EXPECT_EQ(moved.Moved, 2);
    ASSERT_EQ(moved.Bytes.size(), c.Bytes.size());
    const std::vector<TDateField> fields = FindDateFields(c.Bytes);
    ASSERT_EQ(fields.size(), 2u);
    // Only the digits of the moved times differ: 14:05 to 15:06.
    for (const std::size_t at : Differences(c.Bytes, moved.Bytes)) {
      const bool inDate = std::any_of(fields.begin(), fields.end(), [&](const TDateField& f) {
        return at >= f.Offset && at < f.Offset + 19;
      });
      EXPECT_TRUE(inDate) << "byte " << at << " changed";
    }
    EXPECT_EQ(moved.Bytes.substr(fields[0].Offset, 19), "2023:09:30 15:06:07");
    EXPECT_EQ(moved.Bytes.substr(fields[1].Offset, 19), "2023:09:30 15:06:06");

    const std::string copy = Out(c.Name);
    WriteFile(copy, moved.Bytes);
    EXPECT_EQ(CheckCopy(copy, moved), "");
    TimgData reader;
    ASSERT_TRUE(reader.LoadMetadata(copy)) << reader.StatusText;
    ASSERT_TRUE(reader.ExifInfo);
    EXPECT_EQ(reader.ExifInfo->EntryByName("DateTimeOriginal").RawValue.substr(0, 19),
              "2023:09:30 15:06:06");
    EXPECT_EQ(reader.ExifInfo->CameraMake, "Canon");
  }
}

TEST_F(RawCopies, RawFilesWhoseDatesCannotBeRewrittenSafelyAreRefused) {
  using namespace rawtest;
  std::string twoIfd0Blocks = Cr3File(Cr3Blocks());
  // A second copy of the CMT1 box, in a free box after the media data:
  // which of the two the reader takes cannot be told.
  const std::string blocks = Cr3Blocks();
  const std::size_t cmt1 = blocks.find("CMT1") - 4;
  twoIfd0Blocks += heiftest::Box("free", blocks.substr(cmt1, blocks.find("CMT2") - 4 - cmt1));
  std::string cutCr3 = Cr3File(Cr3Blocks());
  cutCr3.resize(cutCr3.find("CMT2") + 20);
  const TRawCase cases[] = {
      {"CRW_0001.CRW", CrwFile(1696082706, 0, 0)},
      {"DSCF0001.RAF", RafFile(CameraJpeg(RawShot))},
      {"PICT0001.MRW", MrwFile(RawTiff({}, 0).Build())},
      {"IMG_0003.CR3", twoIfd0Blocks},
      {"IMG_0004.CR3", cutCr3},
      {"IMG_0005.CR3", Cr3File(heiftest::Box("CNCV", "CanonCR3_001"))},
      // A raw name over bytes of no known layout.
      {"IMG_0006.CR2", std::string(64, '\x42')},
  };
  for (const TRawCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TMovedDates moved = MoveDates(c.Bytes, HourAndAMinute, c.Name);
    EXPECT_TRUE(moved.Refused);
    EXPECT_NE(moved.Problem, "");
    EXPECT_EQ(moved.Moved, 0);
    EXPECT_EQ(moved.Bytes, c.Bytes);
    // Nothing to move: the file's own bytes are a sound copy.
    const TMovedDates still = MoveDates(c.Bytes, 400, c.Name);
    EXPECT_FALSE(still.Refused);
    EXPECT_EQ(still.Bytes, c.Bytes);
  }
  // The same unknown bytes under a name that is no raw file are copied as
  // they are, as before.
  const TMovedDates other = MoveDates(std::string(64, '\x42'), HourAndAMinute, "notes.bmp");
  EXPECT_FALSE(other.Refused);
  EXPECT_EQ(other.Problem, "no EXIF date to correct");
}

TEST_F(RawCopies, APairCopiesBothFilesAndTheCsvNamesItsRawFile) {
  const std::string photos = Out("photos");
  std::filesystem::create_directory(photos);
  const auto photo = [&](const std::string& name, const std::string& bytes) {
    WriteFile(photos + "/" + name, bytes);
    return photos + "/" + name;
  };
  TExportJob job;
  job.Recording = Out("take.wav");
  TExportPhoto cr2;
  cr2.Path = photo("IMG_0001.JPG", CameraJpeg(rawtest::RawShot));
  cr2.RawPath = photo("IMG_0001.CR2", rawtest::RawFile());
  cr2.CaptureTime = rawtest::RawShot;
  cr2.OffsetMs = HourAndAMinute;
  cr2.PositionMs = 1000;
  TExportPhoto crw = cr2;
  crw.Path = photo("CRW_0002.JPG", CameraJpeg(rawtest::RawShot));
  crw.RawPath = photo("CRW_0002.CRW", rawtest::CrwFile(1696082706, 0, 0));
  crw.PositionMs = 2000;
  TExportPhoto alone = cr2;
  alone.Path = photo("IMG_0003.JPG", CameraJpeg(rawtest::RawShot));
  alone.RawPath.clear();
  alone.PositionMs = 3000;
  job.Photos = {cr2, crw, alone};
  TExportOptions options;
  options.PhotosDir = Out("copies");
  options.CsvPath = Out("photos.csv");
  const TExportReport report = RunExport(job, options);

  const std::filesystem::path copies(options.PhotosDir);
  std::vector<std::string> made;
  for (const auto& entry : std::filesystem::directory_iterator(copies))
    made.push_back(entry.path().filename().string());
  EXPECT_THAT(made, testing::UnorderedElementsAre("IMG_0001.JPG", "IMG_0001.CR2", "CRW_0002.JPG",
                                                  "IMG_0003.JPG"));
  TimgData reader;
  for (const char* name : {"IMG_0001.JPG", "IMG_0001.CR2"}) {
    ASSERT_TRUE(reader.LoadMetadata((copies / name).string())) << name;
    EXPECT_EQ(reader.ExifInfo->EntryByName("DateTimeOriginal").RawValue.substr(0, 19),
              "2023:09:30 15:06:06")
        << name;
  }
  ASSERT_EQ(report.Problems.size(), 1u);
  EXPECT_THAT(report.Problems[0], HasSubstr("CRW_0002.CRW: no copy made ("));

  const std::string csv = ReadFile(options.CsvPath);
  EXPECT_THAT(csv, HasSubstr(",raw file\n"));
  EXPECT_THAT(csv, HasSubstr("IMG_0001.JPG,Canon,2023:09:30 14:05:06,,1000,IMG_0001.CR2\n"));
  EXPECT_THAT(csv, HasSubstr("CRW_0002.JPG,Canon,2023:09:30 14:05:06,,2000,CRW_0002.CRW\n"));
  EXPECT_THAT(csv, HasSubstr("IMG_0003.JPG,Canon,2023:09:30 14:05:06,,3000,\n"));
}

TEST_F(RawCopies, ACopyOfARawFileGoesNeitherOverTheOriginalsNorOverAnotherCopy) {
  // Two pairs of one name from two folders: the second's copies are
  // numbered, the raw file's as well as the JPEG's.
  for (const char* folder : {"a", "b"}) {
    std::filesystem::create_directory(Out(folder));
    WriteFile(Out(std::string(folder) + "/IMG_0001.JPG"), CameraJpeg(rawtest::RawShot));
    WriteFile(Out(std::string(folder) + "/IMG_0001.CR2"), rawtest::RawFile());
  }
  TExportJob job;
  job.Recording = Out("take.wav");
  for (const char* folder : {"a", "b"}) {
    TExportPhoto p;
    p.Path = Out(std::string(folder) + "/IMG_0001.JPG");
    p.RawPath = Out(std::string(folder) + "/IMG_0001.CR2");
    job.Photos.push_back(p);
  }
  TExportOptions options;
  options.PhotosDir = Out("copies");
  RunExport(job, options);
  for (const char* name : {"IMG_0001.JPG", "IMG_0001.CR2", "IMG_0001-2.JPG", "IMG_0001-2.CR2"})
    EXPECT_TRUE(std::filesystem::exists(Out(std::string("copies/") + name))) << name;
  // The raw file's own folder is no place for its copies.
  job.Photos = {job.Photos[1]};
  job.Photos[0].RawPath = Out("a/IMG_0001.CR2");
  options.PhotosDir = Out("a");
  try {
    RunExport(job, options);
    ADD_FAILURE() << "the raw file was copied over itself";
  } catch (const TExportError& e) {
    EXPECT_THAT(e.what(), HasSubstr("holds the original photos"));
  }
  EXPECT_EQ(ReadFile(Out("a/IMG_0001.CR2")), rawtest::RawFile());
}

}  // namespace
