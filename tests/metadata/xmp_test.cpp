// The capture time of XMP packets: the date form, the RDF forms and the
// order of the date properties, the packets a hostile file holds, and the
// packet found in each kind of file.
#include <gtest/gtest.h>

#include <string>

#include "ExifBuilder.h"
#include "HeifBuilder.h"
#include "ImgData.h"
#include "XmpFixtures.h"
#include "XmpPacket.h"

using namespace exiftest;
using namespace xmptest;

namespace {

TEST(XmpDate, IsoFormsAndTheirExifText) {
  struct TCase {
    const char* Text;
    bool Valid;
    const char* DateTime;
    const char* SubSec;
    const char* Zone;
  };
  static constexpr TCase Cases[] = {
      {"2021-07-08T09:10:11", true, "2021:07:08 09:10:11", "", ""},
      {"2021-07-08T09:10:11.25+02:00", true, "2021:07:08 09:10:11", "25", "+02:00"},
      {"2021-07-08T09:10:11Z", true, "2021:07:08 09:10:11", "", "+00:00"},
      {"2021-07-08T09:10-05:30", true, "2021:07:08 09:10:00", "", "-05:30"},
      {"  2021-07-08T09:10:11.123456789012 ", true, "2021:07:08 09:10:11", "123456789", ""},
      // The EXIF form some writers put in XMP.
      {"2018:03:04 05:06:07.5", true, "2018:03:04 05:06:07", "5", ""},
      // A date alone names no moment of the day.
      {"2021-07-08", false, "", "", ""},
      {"2021-07", false, "", "", ""},
      {"2021-07-08T09", false, "", "", ""},
      {"2021-07-08T09:10:11.", false, "", "", ""},
      {"2021-07-08T09:10:11+0200", false, "", "", ""},
      {"2021-07-08T09:10:11+15:00", false, "", "", ""},
      {"2021-07-08T09:10:11 garbage", false, "", "", ""},
      {"2021-07:08T09:10:11", false, "", "", ""},
      {"2021-0a-08T09:10:11", false, "", "", ""},
      {"", false, "", "", ""},
  };
  for (const TCase& c : Cases) {
    SCOPED_TRACE(c.Text);
    TCaptureTime time;
    ASSERT_EQ(ParseXmpDate(c.Text, time), c.Valid);
    if (!c.Valid) continue;
    EXPECT_EQ(time.DateTime, c.DateTime);
    EXPECT_EQ(time.SubSec, c.SubSec);
    EXPECT_EQ(time.Zone, c.Zone);
  }
}

TEST(XmpPacket, BothRdfFormsAndTheOrderOfTheDateProperties) {
  struct TCase {
    const char* Name;
    std::string Packet;
    TXmpDateProperty Property;
    const char* Text;  // TCaptureTime::Text()
  };
  const TCase cases[] = {
      {"attribute", AttributePacket("exif:DateTimeOriginal=\"2021-07-08T09:10:11.25+02:00\""),
       TXmpDateProperty::DateTimeOriginal, "2021:07:08 09:10:11.25 +02:00"},
      {"element",
       ElementPacket(DateElement("photoshop:DateCreated", "2019-01-02T03:04:05.6-05:30")),
       TXmpDateProperty::DateCreated, "2019:01:02 03:04:05.6 -05:30"},
      // The original time wins wherever it stands in the packet.
      {"order",
       ElementPacket(DateElement("xmp:CreateDate", "2001-01-01T01:01:01") +
                     DateElement("photoshop:DateCreated", "2002-02-02T02:02:02") +
                     DateElement("exif:DateTimeOriginal", "2003-03-03T03:03:03")),
       TXmpDateProperty::DateTimeOriginal, "2003:03:03 03:03:03"},
      {"mixed forms", AttributePacket("xmp:CreateDate=\"2001-01-01T01:01:01Z\""),
       TXmpDateProperty::CreateDate, "2001:01:01 01:01:01 +00:00"},
      // A property without a time gives way to the next one.
      {"date only",
       AttributePacket("photoshop:DateCreated=\"2002-02-02\" "
                       "xmp:CreateDate=\"2001-01-01T01:01:01\""),
       TXmpDateProperty::CreateDate, "2001:01:01 01:01:01"},
      {"darktable", DarktableSidecar("2018:03:04 05:06:07.5"), TXmpDateProperty::DateTimeOriginal,
       "2018:03:04 05:06:07.5"},
      // Padding after the packet, as fixed-size fields keep it.
      {"zero padding",
       AttributePacket("exif:DateTimeOriginal=\"2021-07-08T09:10:11\"") + std::string(40, '\0'),
       TXmpDateProperty::DateTimeOriginal, "2021:07:08 09:10:11"},
      // Only a simple value of an rdf:Description is a date: not one inside
      // an array, nor a property of a nested structure.
      {"array",
       ElementPacket("<exif:DateTimeOriginal><rdf:Seq><rdf:li>2021-07-08T09:10:11"
                     "</rdf:li></rdf:Seq></exif:DateTimeOriginal>"),
       TXmpDateProperty::None, ""},
      {"nested",
       ElementPacket("<xmp:Other rdf:parseType=\"Resource\">" +
                     DateElement("exif:DateTimeOriginal", "2021-07-08T09:10:11") + "</xmp:Other>"),
       TXmpDateProperty::None, ""},
      // The name counts with its namespace, not its prefix.
      {"other namespace",
       Wrapped(RdfOpen +
               "<rdf:Description xmlns:exif=\"http://example.com/not-exif/\" "
               "exif:DateTimeOriginal=\"2021-07-08T09:10:11\"/>" +
               RdfClose),
       TXmpDateProperty::None, ""},
      {"no date", AttributePacket("xmp:Rating=\"3\""), TXmpDateProperty::None, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TXmpTime time = ReadXmpTime(c.Packet);
    EXPECT_EQ(time.Outcome, TXmpOutcome::Read);
    EXPECT_EQ(time.Property, c.Property);
    EXPECT_EQ(time.Time.Text(), c.Text);
  }
  EXPECT_EQ(XmpPropertyName(TXmpDateProperty::DateCreated), "photoshop:DateCreated");
  EXPECT_TRUE(ReadXmpTime(cases[0].Packet).HasRdf);
  const TXmpTime html = ReadXmpTime("<html><body>2021-07-08T09:10:11</body></html>");
  EXPECT_EQ(html.Outcome, TXmpOutcome::Read);
  EXPECT_FALSE(html.HasRdf);
}

TEST(XmpPacket, HostilePacketsAreRefusedWithoutATime) {
  TempDir dir;
  // A file an external entity would read: a valid date, so that a reader
  // that fetched it would show a time.
  const std::string secret = dir.Write("secret.txt", "2021-07-08T09:10:11");
  std::string deep = RdfOpen + "<rdf:Description" + Namespaces + ">";
  for (int i = 0; i < 200; ++i) deep += "<xmp:a>";
  const std::string date = DateElement("exif:DateTimeOriginal", "2021-07-08T09:10:11");
  struct TCase {
    const char* Name;
    std::string Packet;
    TXmpOutcome Outcome;
  };
  const std::string valid = AttributePacket("exif:DateTimeOriginal=\"2021-07-08T09:10:11\"");
  const TCase cases[] = {
      {"billion laughs", BillionLaughs(), TXmpOutcome::Refused},
      {"external entity", ExternalEntity(secret), TXmpOutcome::Refused},
      {"plain doctype",
       "<!DOCTYPE x:xmpmeta>" + RdfOpen + "<rdf:Description" + Namespaces + ">" + date +
           "</rdf:Description>" + RdfClose,
       TXmpOutcome::Refused},
      {"deep nesting", deep, TXmpOutcome::Refused},
      {"not xml", "exif:DateTimeOriginal=2021-07-08T09:10:11", TXmpOutcome::NotXml},
      // A date before the fault does not count.
      {"cut short", valid.substr(0, valid.find("/>") + 2), TXmpOutcome::NotXml},
      {"junk after", valid + "<x:xmpmeta>", TXmpOutcome::NotXml},
      {"empty", "", TXmpOutcome::NotXml},
      {"too large", valid + std::string(MaxXmpPacketBytes, ' '), TXmpOutcome::TooLarge},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TXmpTime time = ReadXmpTime(c.Packet);
    EXPECT_EQ(time.Outcome, c.Outcome);
    EXPECT_EQ(time.Property, TXmpDateProperty::None);
    EXPECT_EQ(time.Time.DateTime, "");
  }
  // Under the cap, a packet of the same size is read.
  const std::string padded = valid + std::string(MaxXmpPacketBytes - valid.size(), ' ');
  EXPECT_EQ(ReadXmpTime(padded).Time.DateTime, "2021:07:08 09:10:11");
}

// The packet each kind of file holds, found by the read that needs it.
class XmpFileTest : public ::testing::Test {
 protected:
  TempDir Dir;
  TimgData Data;
  const std::string Packet = AttributePacket("exif:DateTimeOriginal=\"2021-07-08T09:10:11.5\"");
  // The EXIF data of a scanner: a make and no date.
  static std::string UndatedTiff() {
    TiffBuilder t;
    t.Ascii(0, kMake, "Scanner");
    return t.Build();
  }
};

TEST_F(XmpFileTest, JpegPacketBeforeOrAfterTheExifSegment) {
  TiffBuilder dated;
  dated.Ascii(0, kDateTime, "2003:12:14 12:01:44");
  const std::string payload = XmpSegmentPayload(Packet);
  const std::string first =
      Dir.Write("first.jpg",
                JpegBuilder().App0().Segment(0xE1, payload).App1Exif(dated.Build()).Sos().Result());
  const std::string after = Dir.Write(
      "after.jpg", JpegBuilder().App1Exif(UndatedTiff()).Segment(0xE1, payload).Sos().Result());
  const std::string only =
      Dir.Write("only.jpg", JpegBuilder().Segment(0xE1, payload).Sos().Result());

  // An XMP segment first is no EXIF segment: the EXIF one after it is read,
  // by the time-only read and by a whole one.
  EXPECT_EQ(Data.ReadCaptureTime(first), "2003:12:14 12:01:44");
  EXPECT_EQ(Data.XmpPacket(), Packet);
  ASSERT_TRUE(Data.LoadMetadata(first));
  EXPECT_EQ(Data.ExifInfo->DateTimeText, "2003:12:14 12:01:44");
  EXPECT_EQ(Data.XmpPacket(), Packet);
  // The time-only read goes on past an EXIF segment without a date, in the
  // same pass, and finds the packet after it as a whole read does.
  EXPECT_EQ(Data.ReadCaptureTime(after), "");
  EXPECT_EQ(Data.XmpPacket(), Packet);
  EXPECT_TRUE(Data.XmpSought);
  Data.LoadMetadata(after);
  EXPECT_EQ(Data.XmpPacket(), Packet);
  // A photo with XMP alone.
  EXPECT_EQ(Data.ReadCaptureTime(only), "");
  EXPECT_EQ(Data.XmpPacket(), Packet);
  // Each read drops the packet of the one before.
  Data.LoadMetadata(Dir.Write("plain.jpg", JpegBuilder().App1Exif(UndatedTiff()).Sos().Result()));
  EXPECT_EQ(Data.XmpPacket(), "");
}

TEST_F(XmpFileTest, TiffTag700AndHeifXmpItem) {
  TiffBuilder t;
  t.Ascii(0, kMake, "Scanner").Raw(0, kXmlPacket, kByte, std::uint32_t(Packet.size()), Packet);
  const std::string tif = Dir.Write("scan.tif", t.Build());
  // Without a date the time-only read takes the packet, as a whole read
  // does; beside a date it leaves it unread.
  EXPECT_EQ(Data.ReadCaptureTime(tif), "");
  EXPECT_EQ(Data.XmpPacket(), Packet);
  EXPECT_TRUE(Data.XmpSought);
  ASSERT_TRUE(Data.LoadMetadata(tif));
  EXPECT_EQ(Data.XmpPacket(), Packet);
  // A packet past the first bytes the time-only read takes: it reads on
  // to it.
  TiffBuilder far;
  far.Ascii(0, kMake, "Scanner")
      .Raw(0, 0x010E, kByte, 20000, std::string(20000, 'd'))
      .Raw(0, kXmlPacket, kByte, std::uint32_t(Packet.size()), Packet);
  EXPECT_EQ(Data.ReadCaptureTime(Dir.Write("far.tif", far.Build())), "");
  EXPECT_EQ(Data.XmpPacket(), Packet);
  t.Ascii(0, kDateTime, "2003:12:14 12:01:44");
  EXPECT_EQ(Data.ReadCaptureTime(Dir.Write("dated.tif", t.Build())), "2003:12:14 12:01:44");
  EXPECT_EQ(Data.XmpPacket(), "");

  using namespace heiftest;
  const std::string mime = FullBox(
      "infe", 2, U16(3) + U16(0) + "mime" + std::string(1, '\0') + "application/rdf+xml" + '\0');
  const std::string iinf = FullBox("iinf", 0, U16(2) + Infe(1, "hvc1") + mime);
  const std::string meta =
      FullBox("meta", 0,
              FullBox("hdlr", 0, U32(0) + "pict" + std::string(13, '\0')) + iinf +
                  Iloc({{1, 0, {{0, 0}}}, {3, 1, {{0, Packet.size()}}}}) + Box("idat", Packet));
  const std::string heic = Dir.Write("phone.heic", Ftyp() + meta + Box("mdat", "xxxx"));
  // No EXIF item: the read fails, the packet is found.
  EXPECT_FALSE(Data.LoadMetadata(heic));
  EXPECT_EQ(Data.XmpPacket(), Packet);
  EXPECT_EQ(ReadXmpTime(Data.XmpPacket()).Time.Text(), "2021:07:08 09:10:11.5");
}

}  // namespace
