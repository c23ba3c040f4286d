// The capture time to the millisecond: the sub-second and zone fields as real
// files hold them, and which of them go with the date/time the reader took.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CaptureTime.h"
#include "ExifBuilder.h"
#include "ImgData.h"
#include "TagTables.h"
#include "TiffTags.h"

using namespace exiftest;

namespace {

TEST(CaptureTime, SubSecondFieldsAsFilesHoldThem) {
  struct Case {
    std::string Raw;
    const char* Digits;  // "" when the field is ignored
    std::int32_t Ms;
  };
  const Case cases[] = {
      {std::string("644\0", 4), "644", 644},
      {"644", "644", 644},
      {"0644", "0644", 64},  // a tenth of a millisecond cut, not rounded up
      {"6", "6", 600},
      {"00", "00", 0},
      {"64 ", "64", 640},  // fixed-width padding after the digits
      {std::string("12\0\0\0\0", 6), "12", 120},
      {"123456789", "123456789", 123},
      {"1234567890", "", 0},  // more than 9 digits
      {"  ", "", 0},
      {" 64", "", 0},
      {"6 4", "", 0},
      {"64a", "", 0},
      {"-64", "", 0},
      {"", "", 0},
      {std::string("\0 644", 5), "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.Raw + "\"");
    const std::string digits = ValidSubSec(c.Raw);
    EXPECT_EQ(digits, c.Digits);
    if (!digits.empty()) {
      EXPECT_EQ(SubSecMilliseconds(digits), c.Ms);
    }
  }
}

TEST(CaptureTime, ZonesAsFilesHoldThem) {
  struct Case {
    std::string Raw;
    std::optional<std::int32_t> Minutes;
  };
  const Case cases[] = {
      {"+02:00", 120},
      {"-04:00", -240},
      {std::string("+05:45\0", 7), 345},
      {"+00:00", 0},
      {"-12:00", -720},
      {"+14:00", 840},
      {"+25:00", std::nullopt},
      {"+01:60", std::nullopt},
      {"02:00", std::nullopt},
      {"+2:00", std::nullopt},
      {"+0200", std::nullopt},
      {"+02:00 ", std::nullopt},
      {"   :  ", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseZone(c.Raw), c.Minutes) << "\"" << c.Raw << "\"";
}

// The sub-seconds and zone of DateTimeOriginal go with it, those of DateTime
// with DateTime; a malformed field leaves the whole-second time. Full and
// time-only reads agree.
TEST(CaptureTime, FieldsOfTheSameMomentGoWithTheDateTime) {
  struct Case {
    const char* Name;
    bool Original;
    std::string SubSecOriginal, ZoneOriginal, SubSec, Zone;
    const char* Text;
  };
  const Case cases[] = {
      {"phone", true, "644", "-04:00", "1", "+01:00", "2020:05:04 18:39:11.644 -04:00"},
      {"no-original", false, "644", "-04:00", "25", "+01:00", "2020:05:04 18:39:00.25 +01:00"},
      {"bad-fields", true, "6 4", "+25:00", "1", "+01:00", "2020:05:04 18:39:11"},
      {"zone-only", true, "", "+02:00", "", "", "2020:05:04 18:39:11 +02:00"},
      {"none", true, "", "", "", "", "2020:05:04 18:39:11"},
  };
  TempDir dir;
  TimgData full(ReadModeAll), timeOnly(ReadModeAll);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TiffBuilder t;
    const int exif = t.AddIfd();
    t.Ascii(0, kDateTime, "2020:05:04 18:39:00").Pointer(0, kExifOffset, exif);
    if (c.Original) t.Ascii(exif, kDateTimeOriginal, "2020:05:04 18:39:11");
    if (!c.ZoneOriginal.empty()) t.Ascii(exif, kOffsetTimeOriginal, c.ZoneOriginal);
    if (!c.Zone.empty()) t.Ascii(exif, kOffsetTime, c.Zone);
    if (!c.SubSec.empty()) t.Ascii(exif, kSubSecTime, c.SubSec);
    if (!c.SubSecOriginal.empty()) t.Ascii(exif, kSubSecTimeOriginal, c.SubSecOriginal);
    const std::string path =
        dir.Write(std::string(c.Name) + ".jpg", JpegBuilder().App1Exif(t.Build()).Sos().Result());
    ASSERT_TRUE(full.LoadMetadata(path));
    EXPECT_EQ(full.PreciseCaptureTime().Text(), c.Text);
    timeOnly.ReadCaptureTime(path);
    EXPECT_EQ(timeOnly.PreciseCaptureTime().Text(), c.Text);
  }
}

// What groups photos by camera: make, model and body serial number, taken by
// the time-only read too, and the new dictionary rows that name them.
TEST(CaptureTime, TimeOnlyReadTakesWhatTellsTheCameraApart) {
  TiffBuilder t;
  const int exif = t.AddIfd();
  t.Ascii(0, kMake, "Canon")
      .Ascii(0, kModel, "Canon EOS R6")
      .Ascii(0, kDateTime, "2020:05:04 18:39:00")
      .Pointer(0, kExifOffset, exif)
      .Ascii(exif, kBodySerialNumber, "012345678901")
      .Ascii(exif, 0xA434, "RF24-105mm F4 L IS USM");
  TempDir dir;
  const std::string path = dir.Write("r6.jpg", JpegBuilder().App1Exif(t.Build()).Sos().Result());
  TimgData data(ReadModeAll);
  data.ReadCaptureTime(path);
  ASSERT_TRUE(data.ExifInfo);
  EXPECT_EQ(data.ExifInfo->CameraMake, "Canon");
  EXPECT_EQ(data.ExifInfo->CameraModel, "Canon EOS R6");
  EXPECT_EQ(data.ExifInfo->BodySerialNumber, "012345678901");
  ASSERT_TRUE(data.LoadMetadata(path));
  EXPECT_EQ(data.ExifInfo->FindEntryText("BodySerialNumber"), "012345678901");
  EXPECT_EQ(data.ExifInfo->FindEntryText("LensModel"), "RF24-105mm F4 L IS USM");
}

// The date as cameras write it is taken without the general rendering: where
// the direct way takes a value it must give the general way's text, and
// every other form must go the general way.
struct DateForm {
  const char* Name;
  std::string Raw;     // what the block holds of the value
  std::int64_t Bytes;  // the value's length in its entry
  bool Direct;         // taken the direct way
};

std::vector<DateForm> DateForms() {
  using std::string;
  return {
      {"terminated", string("2020:05:04 18:39:11\0", 20), 20, true},
      {"no-terminator", "2020:05:04 18:39:11", 19, true},
      {"zeros", string("0000:00:00 00:00:00\0", 20), 20, true},
      {"fields-out-of-range", string("2020:13:32 25:61:99\0", 20), 20, true},
      {"blank-date", string("    :  :     :  :  \0", 20), 20, false},
      {"all-blank", string(19, ' ') + '\0', 20, false},
      {"all-zero-bytes", string(20, '\0'), 20, false},
      {"missing-seconds", string("2020:05:04 18:39\0", 17), 17, false},
      {"missing-seconds-padded", string("2020:05:04 18:39\0\0\0\0", 20), 20, false},
      {"trailing-garbage", string("2020:05:04 18:39:11x", 20), 20, false},
      {"trailing-garbage-after-nul", string("2020:05:04 18:39:11\0zz", 22), 22, false},
      {"nul-inside",
       string("2020:05:04\0"
              "18:39:11\0",
              20),
       20, false},
      {"control-byte-inside", string("2020:05:04\t18:39:11\0", 20), 20, false},
      {"dashes", string("2020-05-04 18:39:11\0", 20), 20, false},
      {"t-separator", string("2020:05:04T18:39:11\0", 20), 20, false},
      {"slashes", string("2020/05/04 18:39:11\0", 20), 20, false},
      {"one-digit-field", string("2020:5:04 18:39:11\0", 19), 19, false},
      {"leading-blank", string(" 2020:05:04 18:39:1\0", 20), 20, false},
      {"sign", string("+020:05:04 18:39:11\0", 20), 20, false},
      {"non-ascii-digit", string("2020:05:04 18:39:1\xB9\0", 20), 20, false},
      {"high-bit-zero",
       string("2020:05:04 18:39:\xB0"
              "1\0",
              20),
       20, false},
      {"colon-for-digit", string("2020:05:04 18:39::1\0", 20), 20, false},
      {"slash-for-digit", string("2/20:05:04 18:39:11\0", 20), 20, false},
      {"digit-for-separator", string("2020005:04 18:39:11\0", 20), 20, false},
      {"letter-for-digit", string("2020:05:04 18:3O:11\0", 20), 20, false},
      {"cut-by-the-block", "2020:05:04 18:39:11", 20, false},
      {"longer-value", string("2020:05:04 18:39:11.644\0", 24), 24, false},
      {"short-value", "2020", 4, false},
      {"empty", "", 0, false},
  };
}

TEST(CaptureTime, DirectDateTextAgreesWithTheGeneralRendering) {
  TReadContext context;
  const tEndInd reader;
  for (const std::uint16_t tag : {kDateTime, kDateTimeOriginal}) {
    const TTagEntry& row = FindTagRow(tag, ExifDirectoryKind);
    for (const DateForm& form : DateForms()) {
      SCOPED_TRACE(form.Name);
      std::string general;
      reader.EntryDisplayTextTo(context, general, row, kAscii, form.Bytes, form.Raw);
      const std::optional<std::string_view> direct = PlainDateTimeText(form.Raw, form.Bytes);
      EXPECT_EQ(direct.has_value(), form.Direct);
      // The walk keeps the first 20 characters of the display text.
      if (direct) {
        EXPECT_EQ(std::string(*direct), general.substr(0, 20));
      }
    }
  }
}

// A make or model of plain text is taken as the block holds it; one the
// general rendering would change (a control byte shown) goes that way.
TEST(CaptureTime, DirectMakeTextAgreesWithTheGeneralRendering) {
  using std::string;
  struct Case {
    const char* Name;
    string Raw;
    std::int64_t Bytes;
    bool Direct;
  };
  const Case cases[] = {
      {"terminated", string("NIKON CORPORATION\0", 18), 18, true},
      {"no-terminator", "Canon", 5, true},
      {"nul-padded", string("Canon\0\0\0\0\0", 10), 10, false},
      {"only-terminator", string("\0", 1), 1, true},
      {"tab-inside", "EOS\tR6", 6, false},
      {"control-past-the-shown-part", string(50, 'A') + "\x01", 51, true},
      {"longer-than-shown", string(70, 'M'), 70, true},
      {"cut-by-the-block", "Cano", 6, true},
      {"cut-terminator-kept-as-text", string("Canon\0", 6), 7, false},
      {"non-ascii", "Soci\xC3\xA9t\xC3\xA9", 10, true},
      {"delete-byte", "A\x7F", 2, true},
      {"negative-length", "Canon", -1, false},
  };
  TReadContext context;
  const tEndInd reader;
  for (const std::uint16_t tag : {kMake, kModel}) {
    const TTagEntry& row = FindTagRow(tag, ExifDirectoryKind);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.Name);
      const std::optional<std::string_view> direct = tEndInd::PlainAsciiDisplay(c.Raw, c.Bytes);
      EXPECT_EQ(direct.has_value(), c.Direct);
      if (direct && c.Bytes >= 0) {
        std::string general;
        reader.EntryDisplayTextTo(context, general, row, kAscii, c.Bytes, c.Raw);
        EXPECT_EQ(std::string(*direct), general);
      }
    }
  }
}

// In a file: the time-only read, one container from file to file, gives
// the full read's capture time for every form, and its make and model for
// the same bytes.
TEST(CaptureTime, TimeOnlyReadGivesTheFullReadsDateAndMakeForEveryForm) {
  TempDir dir;
  TimgData full(ReadModeAll), timeOnly(ReadModeAll);
  for (const DateForm& form : DateForms()) {
    if (form.Raw.size() != std::size_t(form.Bytes)) continue;  // a file holds it whole
    SCOPED_TRACE(form.Name);
    TiffBuilder t;
    const int exif = t.AddIfd();
    t.Ascii(0, kDateTime, "2001:01:01 01:01:01").Pointer(0, kExifOffset, exif);
    // The same bytes as the camera's make and model.
    t.Raw(0, kMake, kAscii, std::uint32_t(form.Bytes), form.Raw);
    t.Raw(0, kModel, kAscii, std::uint32_t(form.Bytes), form.Raw);
    t.Raw(exif, kDateTimeOriginal, kAscii, std::uint32_t(form.Bytes), form.Raw);
    const std::string path = dir.Write(std::string(form.Name) + ".jpg",
                                       JpegBuilder().App1Exif(t.Build()).Sos().Result());
    full.LoadMetadata(path);
    EXPECT_EQ(timeOnly.ReadCaptureTime(path), full.CaptureTime());
    ASSERT_TRUE(full.ExifInfo && timeOnly.ExifInfo);
    EXPECT_EQ(timeOnly.ExifInfo->CameraMake, full.ExifInfo->CameraMake);
    EXPECT_EQ(timeOnly.ExifInfo->CameraModel, full.ExifInfo->CameraModel);
    if (form.Direct) {
      EXPECT_EQ(full.CaptureTime(), form.Raw.substr(0, 19));
    }
  }
}

}  // namespace
