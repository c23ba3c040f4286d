// Camera raw files: routed to the TIFF walk by their extension and by their
// header, the capture time read from IFD0, the SubIFDs and the EXIF
// directory, and damaged raw files read as far as they hold.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CameraPhotos.h"
#include "ExifBuilder.h"
#include "FileKinds.h"
#include "HeifBuilder.h"
#include "ImgData.h"
#include "RawBuilder.h"

using namespace exiftest;
using namespace rawtest;

namespace {

class RawTest : public testing::Test {
 protected:
  // The precise capture time of a full read, checked against a time-only
  // read of the same file.
  std::string TimeOf(const std::string& name, const std::string& bytes) {
    const std::string path = Dir.Write(name, bytes);
    Data.LoadMetadata(path);
    const std::string full = Data.PreciseCaptureTime().Text();
    TimeOnly.ReadCaptureTime(path);
    EXPECT_EQ(TimeOnly.PreciseCaptureTime().Text(), full) << name;
    return full;
  }

  TempDir Dir;
  TimgData Data{255};
  TimgData TimeOnly{255};
};

TEST_F(RawTest, EachTiffRawKindGivesItsCaptureTime) {
  struct Case {
    const char* Name;
    bool BigEndian;
    const char* Magic;
  };
  const Case cases[] = {
      {"a.cr2", false, ""},      {"a.NEF", true, ""},           {"a.nrw", false, ""},
      {"a.arw", false, ""},      {"a.sr2", false, ""},          {"a.srf", true, ""},
      {"a.dng", false, ""},      {"a.pef", true, ""},           {"a.srw", false, ""},
      {"a.iiq", false, ""},      {"a.3fr", false, ""},          {"a.erf", true, ""},
      {"a.orf", false, "IIRO"},  {"b.orf", false, "IIRS"},      {"c.orf", true, "MMOR"},
      {"a.rw2", false, "IIU\0"}, {"raw-as.jpg", false, "IIRO"},
  };
  for (const Case& c : cases) {
    const std::string magic(c.Magic,
                            std::string_view(c.Name) == "a.rw2" ? 4 : std::strlen(c.Magic));
    const std::string bytes = RawFile({.BigEndian = c.BigEndian}, magic);
    EXPECT_EQ(TimeOf(c.Name, bytes), "2023:09:30 14:05:06.25 +02:00") << c.Name;
    EXPECT_TRUE(Data.ExifFound()) << c.Name;
    EXPECT_EQ(Data.StatusText, "<none>") << c.Name;
    ASSERT_TRUE(Data.ExifInfo) << c.Name;
    EXPECT_EQ(Data.ExifInfo->CameraModel, "Canon EOS R5") << c.Name;
    // The SubIFD's raw image size replaces IFD0's (which has none).
    EXPECT_EQ(Data.ExifInfo->PixelWidth, 6000) << c.Name;
  }
}

TEST_F(RawTest, TheKindsAreToldByExtensionAndTheContentDecides) {
  EXPECT_EQ(ReadRouteOf(".cr2"), TReadRoute::Tiff);
  EXPECT_EQ(ReadRouteOf(".rw2"), TReadRoute::Tiff);
  EXPECT_EQ(ReadRouteOf(".cr3"), TReadRoute::Boxes);
  EXPECT_EQ(ReadRouteOf(".raw"), TReadRoute::None);
  EXPECT_TRUE(IsCameraRawExtension(".orf"));
  EXPECT_FALSE(IsCameraRawExtension(".tif"));

  // A JPEG saved under a raw name is read as the JPEG it is.
  const std::string jpeg = JpegBuilder().App1Exif(RawTiff({}, 0).Build()).Sos().Result();
  EXPECT_EQ(TimeOf("jpeg.cr2", jpeg), "2023:09:30 14:05:06.25 +02:00");
  // A name the reader does not take is not read, whatever it holds.
  EXPECT_FALSE(Data.LoadMetadata(Dir.Write("a.raw", RawFile())));
  EXPECT_EQ(Data.StatusText, "Not an EXIF file");
}

TEST_F(RawTest, WithoutZoneOrExifDirectoryTheTimeIsWhatIsThere) {
  EXPECT_EQ(TimeOf("plain.nef", RawFile({.Zone = false})), "2023:09:30 14:05:06");
  // No EXIF pointer: IFD0's own DateTime.
  TiffBuilder t;
  t.Ascii(0, kMake, "NIKON CORPORATION").Ascii(0, kDateTime, RawBodyTime);
  EXPECT_EQ(TimeOf("ifd0.nef", t.Build()), "2023:09:30 14:05:07");
}

TEST_F(RawTest, MakerNotesTheReaderKnowsAreReadInRawFiles) {
  struct Case {
    const char* Maker;
    const char* Name;
    bool BigEndian;
  };
  for (const Case& c : {Case{"nikon3", "n.nef", true}, Case{"canon", "c.cr2", false},
                        Case{"olympus", "o.orf", false}}) {
    const TMaker* maker = nullptr;
    for (const TMaker& m : Makers)
      if (m.Name == c.Maker) maker = &m;
    ASSERT_NE(maker, nullptr) << c.Maker;
    ASSERT_TRUE(Data.LoadMetadata(Dir.Write(c.Name, PhotoTiff(*maker, c.BigEndian))));
    EXPECT_EQ(Data.CaptureTime(), "2011:04:25 01:10:29") << c.Name;
    EXPECT_FALSE(Data.ExifInfo->MakerNoteListing.empty()) << c.Name;
  }
}

TEST_F(RawTest, DamagedRawFilesAreReadAsFarAsTheyHold) {
  // A SubIFD that points back at IFD0 ends; the time is still read.
  EXPECT_EQ(TimeOf("loop.cr2", RawFile({.SubIfdLoop = true})), "2023:09:30 14:05:06.25 +02:00");

  // An EXIF pointer far past the end: IFD0's DateTime is what there is.
  TiffBuilder far;
  far.Ascii(0, kModel, "X")
      .Ascii(0, kDateTime, RawBodyTime)
      .Field(0, kExifOffset, kLong, 1, 0x7FFFFFF0u);
  EXPECT_EQ(TimeOf("far.arw", far.Build()), "2023:09:30 14:05:07");
  // A SubIFD pointer past the end is no harm either.
  TiffBuilder sub;
  sub.Ascii(0, kDateTime, RawBodyTime).Field(0, kSubIfds, kLong, 1, 0xFFFFFFF0u);
  EXPECT_EQ(TimeOf("sub.dng", sub.Build()), "2023:09:30 14:05:07");

  // Cut anywhere, the file gives its full time, IFD0's time read before
  // the cut, none, or a cut text with the missing bytes as dots that no
  // one reads as a time: never another moment.
  const std::string whole = RawFile();
  for (std::size_t n = 0; n < whole.size(); ++n) {
    const std::string t = TimeOf("cut.orf", whole.substr(0, n));
    const bool cutText = t.find('.') != std::string::npos && t.find('.') < 19;
    if (t.empty() || cutText || t == "2023:09:30 14:05:07") continue;
    EXPECT_EQ(t.substr(0, 19), RawShot) << "cut at " << n;
  }
}

TEST_F(RawTest, Cr3TimeFromCanonsTiffBlocks) {
  for (const bool bigEndian : {false, true}) {
    const std::string file = Cr3File(Cr3Blocks({.BigEndianExif = bigEndian}));
    EXPECT_EQ(TimeOf("a.cr3", file), "2023:09:30 14:05:06.25 +02:00") << bigEndian;
    EXPECT_EQ(Data.StatusText, "<none>");
    EXPECT_EQ(Data.ExifInfo->CameraModel, "Canon EOS R6");
  }
  // Without the EXIF block: IFD0's DateTime.
  EXPECT_EQ(TimeOf("b.cr3", Cr3File(Cr3Blocks({.WithExif = false}))), "2023:09:30 14:05:07");
  // A HEIF file is still a HEIF file.
  const std::string heif = heiftest::Box("ftyp", std::string("heic") + heiftest::U32(0) + "mif1");
  EXPECT_FALSE(Data.LoadMetadata(Dir.Write("c.cr3", heif)));
  EXPECT_EQ(Data.StatusText, "HEIF: no meta box");
}

TEST_F(RawTest, DamagedCr3BoxesEndTheReadWithAStatus) {
  using heiftest::U32;
  const std::string good = Cr3Blocks();
  struct Case {
    const char* Name;
    std::string File;
    const char* Status;
  };
  const Case cases[] = {
      {"block past its box", Cr3File(good + U32(4000) + "CMT3"),
       "CR3: a box runs past the end of the box around it"},
      {"block shorter than its header", Cr3File(good + U32(3) + "CMT3"),
       "CR3: a box is shorter than its header"},
      {"two CMT1", Cr3File(good + heiftest::Box("CMT1", "II*\0")), "CR3: two CMT1 blocks"},
      {"no CMT1", Cr3File(heiftest::Box("CMT2", "x")), "CR3: no CMT1 block"},
      {"huge movie box",
       heiftest::Box("ftyp", "crx " + U32(1) + "crx ") + U32(0xFFFFFFF0u) + "moov",
       "CR3: the movie box runs past the end of the file"},
      {"no movie box", heiftest::Box("ftyp", "crx " + U32(1) + "crx "), "CR3: no movie box"},
      {"no Canon box",
       heiftest::Box("ftyp", "crx " + U32(1) + "crx ") +
           heiftest::Box("moov", heiftest::Box("free", "")),
       "CR3: no Canon metadata box"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Data.LoadMetadata(Dir.Write("bad.cr3", c.File))) << c.Name;
    EXPECT_EQ(Data.StatusText, c.Status) << c.Name;
    EXPECT_EQ(Data.CaptureTime(), "") << c.Name;
  }
  // A CMT2 whose directory lies past its block: IFD0's time stays.
  TiffBuilder far;
  far.HeaderOffset(0x7FFFFFF0u);
  const std::string blocks = Cr3Blocks({.WithExif = false}) + heiftest::Box("CMT2", far.Build());
  EXPECT_EQ(TimeOf("far.cr3", Cr3File(blocks)), "2023:09:30 14:05:07");
  // Cut anywhere: never a wrong moment, never a crash.
  const std::string whole = Cr3File(good);
  for (std::size_t n = 0; n < whole.size(); n += 3) {
    const std::string t = TimeOf("cut.cr3", whole.substr(0, n));
    if (!t.empty()) {
      EXPECT_EQ(t, "2023:09:30 14:05:06.25 +02:00") << "cut at " << n;
    }
  }
}

TEST_F(RawTest, RafAndMrwGiveTheTimeOfTheFileTheyWrap) {
  const std::string tiff = RawTiff({}, 0).Build();
  const std::string jpeg = JpegBuilder().App1Exif(tiff).Sos().Result();
  EXPECT_EQ(TimeOf("a.raf", RafFile(jpeg)), "2023:09:30 14:05:06.25 +02:00");
  EXPECT_EQ(TimeOf("far-jpeg.RAF", RafFile(jpeg, 70000)), "2023:09:30 14:05:06.25 +02:00");
  EXPECT_EQ(TimeOf("a.mrw", MrwFile(tiff)), "2023:09:30 14:05:06.25 +02:00");
  EXPECT_EQ(Data.ExifInfo->CameraModel, "Canon EOS R5");
  // Content decides here too: an MRW saved as ".raf" is an MRW.
  EXPECT_EQ(TimeOf("mrw.raf", MrwFile(tiff)), "2023:09:30 14:05:06.25 +02:00");

  // Damage: a JPEG offset inside the header or past the end, an MRW whose
  // block runs past its block area, files cut anywhere.
  std::string inside = RafFile(jpeg);
  inside.replace(84, 4, heiftest::U32(40));
  std::string past = RafFile(jpeg);
  past.replace(84, 4, heiftest::U32(0xFFFFFFF0u));
  std::string longBlock = MrwFile(tiff);
  longBlock.replace(12, 4, heiftest::U32(0x7FFFFFF0u));
  for (const auto& [name, file] : {std::pair{"inside.raf", inside}, std::pair{"past.raf", past},
                                   std::pair{"long.mrw", longBlock}}) {
    EXPECT_FALSE(Data.LoadMetadata(Dir.Write(name, file))) << name;
    EXPECT_EQ(Data.CaptureTime(), "") << name;
  }
  for (const std::string& whole : {RafFile(jpeg), MrwFile(tiff)}) {
    for (std::size_t n = 0; n < whole.size(); n += 5) {
      const std::string t = TimeOf(whole[0] == 'F' ? "cut.raf" : "cut.mrw", whole.substr(0, n));
      const bool cutText = t.find('.') != std::string::npos && t.find('.') < 19;
      if (t.empty() || cutText || t == "2023:09:30 14:05:07") continue;
      EXPECT_EQ(t.substr(0, 19), RawShot) << "cut at " << n;
    }
  }
}

TEST_F(RawTest, CrwTimeFromItsHeapWithTheZoneWhenMarkedValid) {
  // 2004-02-29 13:14:15 on the camera's clock, one hour east.
  constexpr std::uint32_t Shot = 1078060455;
  EXPECT_EQ(TimeOf("a.crw", CrwFile(Shot, 3600, 0x80000000u)), "2004:02:29 13:14:15 +01:00");
  EXPECT_EQ(Data.ExifInfo->CameraMake, "Canon");
  EXPECT_EQ(Data.ExifInfo->CameraModel, "Canon EOS 300D DIGITAL");
  EXPECT_EQ(TimeOf("b.CRW", CrwFile(Shot, -5 * 3600 - 1800, 0x80000000u)),
            "2004:02:29 13:14:15 -05:30");
  // A zone not marked valid is not given.
  EXPECT_EQ(TimeOf("c.crw", CrwFile(Shot, 3600, 0)), "2004:02:29 13:14:15");
  // Saved under a TIFF name, the heap is still a heap.
  EXPECT_EQ(TimeOf("crw.tif", CrwFile(Shot, 0, 0)), "2004:02:29 13:14:15");

  // Damage: a table offset past the heap, a sub-heap past its parent, cuts.
  std::string far = CrwFile(Shot, 0, 0);
  far.replace(far.size() - 4, 4, Le32(0x7FFFFFF0u));
  EXPECT_FALSE(Data.LoadMetadata(Dir.Write("far.crw", far)));
  EXPECT_EQ(Data.CaptureTime(), "");
  const std::string whole = CrwFile(Shot, 3600, 0x80000000u);
  for (std::size_t n = 0; n < whole.size(); ++n) {
    const std::string t = TimeOf("cut.crw", whole.substr(0, n));
    if (!t.empty()) {
      EXPECT_EQ(t, "2004:02:29 13:14:15 +01:00") << "cut at " << n;
    }
  }
}

}  // namespace
