// Photo facts from XMP: the file's packet, then its sidecar, when the EXIF
// data holds no time; and the sidecars the lookup refuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "DateTime.h"
#include "ExifBuilder.h"
#include "HeifBuilder.h"
#include "ImgData.h"
#include "PhotoFacts.h"
#include "RawBuilder.h"
#include "SyncState.h"
#include "XmpFixtures.h"
#include "XmpPacket.h"
#include "XmpSidecar.h"

using namespace exiftest;
using namespace xmptest;

namespace {

std::string TimeText(double value) {
  return MappedTimeText(DateTimeValueMs(value));
}

std::string Jpeg(const std::string& xmpPacket, const std::string& tiff = {}) {
  JpegBuilder jpeg;
  if (!tiff.empty()) jpeg.App1Exif(tiff);
  if (!xmpPacket.empty()) jpeg.Segment(0xE1, XmpSegmentPayload(xmpPacket));
  return jpeg.Sos().Result();
}

std::string CameraTiff(const std::string& date) {
  TiffBuilder t;
  t.Ascii(0, kMake, "Canon").Ascii(0, kModel, "EOS 5D");
  if (!date.empty()) t.Ascii(0, kDateTime, date);
  return t.Build();
}

class XmpFactsTest : public ::testing::Test {
 protected:
  TempDir Dir;
  TimgData Reader;

  tpic Facts(const std::string& path) {
    tpic photo(path);
    ReadPhotoFacts(Reader, photo);
    return photo;
  }
};

TEST_F(XmpFactsTest, TheFilesPacketDatesAPhotoWithoutAnExifTime) {
  const std::string packet =
      AttributePacket("exif:DateTimeOriginal=\"2021-07-08T09:10:11.25+02:00\"");
  // After an EXIF segment without a date: the packet is taken in the same
  // pass, and the camera of the EXIF data stays.
  const tpic scanned = Facts(Dir.Write("scan.jpg", Jpeg(packet, CameraTiff(""))));
  EXPECT_EQ(TimeText(scanned.ShotTime), "2021-07-08 09:10:11.250");
  EXPECT_TRUE(scanned.SubSeconds);
  EXPECT_EQ(scanned.ZoneMinutes, 120);
  EXPECT_EQ(scanned.CameraKey, CameraKey("Canon", "EOS 5D", ""));

  // XMP alone, in the element form: no camera.
  const tpic phone = Facts(
      Dir.Write("phone.jpg",
                Jpeg(ElementPacket(DateElement("photoshop:DateCreated", "2019-01-02T03:04:05Z")))));
  EXPECT_EQ(TimeText(phone.ShotTime), "2019-01-02 03:04:05.000");
  EXPECT_FALSE(phone.SubSeconds);
  EXPECT_EQ(phone.ZoneMinutes, 0);
  EXPECT_EQ(phone.CameraKey, "");

  // A valid EXIF time wins over the packet; an invalid one does not.
  const std::string both = Dir.Write("both.jpg", Jpeg(packet, CameraTiff("2003:12:14 12:01:44")));
  EXPECT_EQ(TimeText(Facts(both).ShotTime), "2003-12-14 12:01:44.000");
  const std::string zero = Dir.Write("zero.jpg", Jpeg(packet, CameraTiff("0000:00:00 00:00:00")));
  EXPECT_EQ(TimeText(Facts(zero).ShotTime), "2021-07-08 09:10:11.250");

  const TCaptureTimeRead read = ReadCaptureTimeOf(Reader, zero);
  EXPECT_EQ(read.Source, TTimeSource::Xmp);
  EXPECT_EQ(read.Property, "exif:DateTimeOriginal");
  EXPECT_EQ(ReadCaptureTimeOf(Reader, both).Source, TTimeSource::Exif);
  EXPECT_EQ(ReadShotTime(Reader, zero), ParseExifDateTime("2021:07:08 09:10:11"));
}

TEST_F(XmpFactsTest, AJpegsExtendedXmpIsJoinedForTheDate) {
  // The date only in the extended part, split over three segments that
  // stand out of order after an undated EXIF segment.
  const std::string guid = "9A1F0C6B2E8D4F7A1B3C5D7E9F0A2B4C";
  const std::string extended = RdfOpen + "<rdf:Description rdf:about=\"\"" + Namespaces +
                               " exif:DateTimeOriginal=\"2022-05-06T07:08:09.75-03:00\"/>" +
                               RdfClose;
  const auto full = std::uint32_t(extended.size());
  const std::uint32_t a = full / 3, b = 2 * full / 3;
  const auto part = [&](std::uint32_t from, std::uint32_t to) {
    return XmpExtensionPayload(guid, full, from, extended.substr(from, to - from));
  };
  const auto jpeg = [&](bool complete, const std::string& named) {
    JpegBuilder j;
    j.App1Exif(CameraTiff("")).Segment(0xE1, XmpSegmentPayload(PacketNamingExtension(named)));
    j.Segment(0xE1, part(b, full)).Segment(0xE1, part(0, a));
    if (complete) j.Segment(0xE1, part(a, b));
    return j.Sos().Result();
  };
  const std::string joined = Dir.Write("joined.jpg", jpeg(true, guid));
  const tpic photo = Facts(joined);
  EXPECT_EQ(TimeText(photo.ShotTime), "2022-05-06 07:08:09.750");
  EXPECT_EQ(photo.ZoneMinutes, -180);
  EXPECT_EQ(photo.CameraKey, CameraKey("Canon", "EOS 5D", ""));
  EXPECT_EQ(ReadCaptureTimeOf(Reader, joined).Source, TTimeSource::Xmp);
  // A part missing, or parts of a GUID the packet does not name: no date.
  EXPECT_EQ(Facts(Dir.Write("cut.jpg", jpeg(false, guid))).ShotTime, 0);
  EXPECT_EQ(Facts(Dir.Write("other.jpg", jpeg(true, "00000000000000000000000000000000"))).ShotTime,
            0);

  // Parts before the EXIF segment are no EXIF segment: its date is read.
  JpegBuilder first;
  first.Segment(0xE1, part(0, a)).App1Exif(CameraTiff("2003:12:14 12:01:44"));
  EXPECT_EQ(TimeText(Facts(Dir.Write("first.jpg", first.Sos().Result())).ShotTime),
            "2003-12-14 12:01:44.000");
}

TEST_F(XmpFactsTest, ACr3sXmpBoxDatesItWhenItsExifDataHasNone) {
  using heiftest::Box;
  TiffBuilder ifd0;
  ifd0.Ascii(0, kMake, "Canon").Ascii(0, kModel, "Canon EOS R6");
  const std::string blocks = Box("CMT1", ifd0.Build());
  const std::string packet = ElementPacket(DateElement("xmp:CreateDate", "2023-03-04T05:06:07Z"));
  const std::string cr3 = rawtest::Cr3File(blocks) + Box("uuid", XmpBoxUuid + packet);
  const std::string path = Dir.Write("IMG_0001.CR3", cr3);
  const TCaptureTimeRead read = ReadCaptureTimeOf(Reader, path);
  EXPECT_EQ(read.Source, TTimeSource::Xmp);
  EXPECT_EQ(read.Property, "xmp:CreateDate");
  EXPECT_EQ(read.Time.Text(), "2023:03:04 05:06:07 +00:00");
  const tpic photo = Facts(path);
  EXPECT_EQ(TimeText(photo.ShotTime), "2023-03-04 05:06:07.000");
  EXPECT_EQ(photo.CameraKey, CameraKey("Canon", "Canon EOS R6", ""));
  // The whole read keeps the packet too.
  Reader.LoadMetadata(path);
  EXPECT_EQ(Reader.XmpPacket(), packet);

  // A box that claims more than the file holds, or another UUID: no packet.
  std::string cut = cr3;
  cut.resize(cut.size() - 10);
  EXPECT_EQ(ReadCaptureTimeOf(Reader, Dir.Write("cut.cr3", cut)).Source, TTimeSource::None);
  const std::string other = rawtest::Cr3File(blocks) + Box("uuid", std::string(16, 'x') + packet);
  EXPECT_EQ(ReadCaptureTimeOf(Reader, Dir.Write("other.cr3", other)).Source, TTimeSource::None);
}

TEST_F(XmpFactsTest, ASidecarDatesAPhotoThatHasNoTimeOfItsOwn) {
  const std::string photo = Dir.Write("IMG_1.CR2", CameraTiff(""));
  // Lightroom's name alone.
  Dir.Write("IMG_1.xmp", AttributePacket("xmp:CreateDate=\"2020-02-03T04:05:06\""));
  TCaptureTimeRead read = ReadCaptureTimeOf(Reader, photo);
  EXPECT_EQ(read.Source, TTimeSource::Sidecar);
  EXPECT_EQ(read.Sidecar, (Dir.Path / "IMG_1.xmp").string());
  EXPECT_EQ(read.Time.Text(), "2020:02:03 04:05:06");
  // darktable's name goes first.
  Dir.Write("IMG_1.CR2.xmp", DarktableSidecar("2018-03-04T05:06:07.5"));
  read = ReadCaptureTimeOf(Reader, photo);
  EXPECT_EQ(read.Sidecar, (Dir.Path / "IMG_1.CR2.xmp").string());
  const tpic facts = Facts(photo);
  EXPECT_EQ(TimeText(facts.ShotTime), "2018-03-04 05:06:07.500");
  EXPECT_EQ(facts.CameraKey, CameraKey("Canon", "EOS 5D", ""));

  // The photo's own packet goes before any sidecar.
  const std::string own =
      Dir.Write("own.jpg", Jpeg(AttributePacket("exif:DateTimeOriginal=\"2021-07-08T09:10:11\"")));
  Dir.Write("own.jpg.xmp", AttributePacket("exif:DateTimeOriginal=\"1999-01-01T00:00:00\""));
  EXPECT_EQ(ReadCaptureTimeOf(Reader, own).Source, TTimeSource::Xmp);

  // A sidecar that is no XMP, or has no time, dates nothing.
  const std::string bare = Dir.Write("bare.jpg", Jpeg(""));
  Dir.Write("bare.jpg.xmp", BillionLaughs());
  EXPECT_EQ(Facts(bare).ShotTime, 0);
  EXPECT_EQ(ReadCaptureTimeOf(Reader, bare).Source, TTimeSource::None);
}

TEST_F(XmpFactsTest, SidecarsThatAreFoldersOrLinksOutsideTheFolderAreRefused) {
  TempDir elsewhere;
  const std::string date = AttributePacket("exif:DateTimeOriginal=\"2021-07-08T09:10:11\"");
  const std::string outside = elsewhere.Write("outside.xmp", date);
  const std::string photo = Dir.Write("a.jpg", Jpeg(""));
  std::filesystem::create_directory(Dir.Path / "a.jpg.xmp");
  ::symlink(outside.c_str(), (Dir.Path / "a.xmp").c_str());

  TSidecarLookup lookup = FindSidecar(photo);
  EXPECT_EQ(lookup.Path, "");
  ASSERT_EQ(lookup.Refused.size(), 2u);
  EXPECT_NE(lookup.Refused[0].find("is a folder"), std::string::npos);
  EXPECT_NE(lookup.Refused[1].find("outside the photo's folder"), std::string::npos);
  EXPECT_EQ(Facts(photo).ShotTime, 0);

  // A link beside the photo to a sidecar in its folder is that sidecar.
  Dir.Write("kept.xmp", date);
  const std::string linked = Dir.Write("b.jpg", Jpeg(""));
  ::symlink("kept.xmp", (Dir.Path / "b.jpg.xmp").c_str());
  lookup = FindSidecar(linked);
  EXPECT_EQ(lookup.Path, (Dir.Path / "b.jpg.xmp").string());
  EXPECT_TRUE(lookup.Refused.empty());
  EXPECT_EQ(TimeText(Facts(linked).ShotTime), "2021-07-08 09:10:11.000");

  // A sidecar past the cap is not read.
  const std::string large = Dir.Write("c.jpg", Jpeg(""));
  Dir.Write("c.jpg.xmp", date + std::string(MaxXmpPacketBytes, ' '));
  std::string bytes, problem;
  EXPECT_FALSE(ReadSidecar((Dir.Path / "c.jpg.xmp").string(), bytes, problem));
  EXPECT_NE(problem.find("larger"), std::string::npos);
  EXPECT_EQ(Facts(large).ShotTime, 0);
}

TEST(SidecarNames, BothNamings) {
  EXPECT_EQ(SidecarPath("/p/IMG_1.CR2", TSidecarNaming::FullName), "/p/IMG_1.CR2.xmp");
  EXPECT_EQ(SidecarPath("/p/IMG_1.CR2", TSidecarNaming::BaseName), "/p/IMG_1.xmp");
  EXPECT_EQ(SidecarPath("/p.d/IMG", TSidecarNaming::BaseName), "/p.d/IMG.xmp");
  EXPECT_EQ(SidecarPath("/p/.hidden", TSidecarNaming::BaseName), "/p/.hidden.xmp");
}

}  // namespace
