// HEIF files: the box walk to the EXIF item, and what the reader takes from
// the first two EXIF directories for the window (thumbnail, orientation).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExifBuilder.h"
#include "HeifBoxes.h"
#include "HeifBuilder.h"
#include "ImgData.h"

using namespace exiftest;
using namespace heiftest;

namespace {

constexpr const char* Shot = "2024:05:17 10:11:12";

std::string DatedTiff(bool bigEndian = false) {
  TiffBuilder t(bigEndian);
  const int exif = t.AddIfd();
  t.Ascii(0, kMake, "Phone").Pointer(0, kExifOffset, exif).Ascii(exif, kDateTimeOriginal, Shot);
  return t.Build();
}

class HeifTest : public testing::Test {
 protected:
  // The capture time of a full read and of a time-only read, which must
  // agree.
  std::string TimeOf(const std::string& name, const std::string& bytes) {
    const std::string path = Dir.Write(name, bytes);
    Data.LoadMetadata(path);
    const std::string full = Data.CaptureTime();
    EXPECT_EQ(TimeOnly.ReadCaptureTime(path), full) << name;
    return full;
  }

  TempDir Dir;
  TimgData Data{255};
  TimgData TimeOnly{255};
};

TEST_F(HeifTest, CaptureTimeFromTheExifItemWhereverItLies) {
  struct Case {
    const char* Name;
    THeifLayout Layout;
    bool BigEndian;
  };
  const Case cases[] = {
      {"in mdat", {}, false},
      {"big-endian TIFF", {}, true},
      {"in idat", {.InIdat = true}, false},
      {"three extents", {.Pieces = 3}, false},
      {"64-bit offsets", {.FieldSize = 8}, false},
      {"iloc version 2", {.IlocVersion = 2}, false},
      {"64-bit mdat size", {.LargeMdat = true}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(TimeOf("p.heic", HeifWithExif(DatedTiff(c.BigEndian), c.Layout)), Shot);
    EXPECT_EQ(Data.StatusText, "<none>");
    ASSERT_NE(Data.ExifInfo, nullptr);
    EXPECT_EQ(Data.ExifInfo->CameraMake, "Phone");
  }
}

TEST_F(HeifTest, ContentDecidesTheKindUnderEveryReadExtension) {
  const std::string heif = HeifWithExif(DatedTiff());
  for (const char* name : {"a.heic", "b.HEIF", "c.hif", "d.jpg", "e.tif"})
    EXPECT_EQ(TimeOf(name, heif), Shot) << name;
  // A JPEG named .heic is read as the JPEG it is.
  EXPECT_EQ(TimeOf("f.heic", JpegBuilder().App1Exif(DatedTiff()).Sos().Result()), Shot);
  // Other brands of ISO files (an MP4) are no photo.
  EXPECT_EQ(TimeOf("g.heic", Box("ftyp", std::string("isom") + U32(0) + "mp41") + Box("mdat", "")),
            "");
  EXPECT_EQ(Data.StatusText, "Not an EXIF file");
}

// A well-formed file with one part replaced, and the status its read ends
// with.
TEST_F(HeifTest, DamagedBoxesEndTheReadWithAClearStatus) {
  const std::string tiff = DatedTiff();
  const std::string item = ExifItem(tiff);
  const std::string hdlr = FullBox("hdlr", 0, U32(0) + "pict" + std::string(13, '\0'));
  const std::string iinf = FullBox("iinf", 0, U16(2) + Infe(1, "hvc1") + Infe(2, "Exif"));
  // A file of ftyp, meta(children) and an mdat holding the item at the
  // offset the iloc of `locations` names.
  const auto file = [&](const std::string& children) {
    return Ftyp() + FullBox("meta", 0, children) + Box("mdat", item);
  };
  const auto at = [&](const std::string& children) {
    // The item's offset once the meta box is laid out around children.
    return std::uint64_t(Ftyp().size() + FullBox("meta", 0, children).size() + 8);
  };
  const auto exifAt = [&](std::uint64_t offset, std::uint64_t length) {
    return Iloc({{2, 0, {{offset, length}}}});
  };
  const std::string placeholder = exifAt(0, 0);
  const std::uint64_t offset = at(hdlr + iinf + placeholder);

  struct Case {
    const char* Name;
    std::string Bytes;
    std::string Status;
  };
  const std::string good = file(hdlr + iinf + exifAt(offset, item.size()));
  const Case cases[] = {
      {"item past the end", file(hdlr + iinf + exifAt(offset, item.size() + 1)),
       "HEIF: the EXIF item runs past the end of the file"},
      {"item offset near 2^64", file(hdlr + iinf + Iloc({{2, 0, {{~std::uint64_t(0) - 3, 8}}}}, 8)),
       "HEIF: the EXIF item runs past the end of the file"},
      {"item offset beyond any file with a base",
       file(hdlr + iinf +
            FullBox("iloc", 1,
                    std::string("\x44\x80", 2) + U16(1) + U16(2) + U16(0) + U16(0) +
                        U64(~std::uint64_t(0)) + U16(1) + U32(8) + U32(4))),
       "HEIF: the EXIF item lies past any file"},
      {"meta box past the end", good.substr(0, offset - 30),
       "HEIF: the meta box runs past the end of the file"},
      {"64-bit box size past the end",
       Ftyp() + U32(1) + "meta" + U64(std::uint64_t(1) << 62) + std::string(20, '\0'),
       "HEIF: the meta box runs past the end of the file"},
      {"box shorter than its header", Ftyp() + U32(4) + "meta" + std::string(20, '\0'),
       "HEIF: a box is shorter than its header"},
      {"child box past its parent",
       file(hdlr + iinf.substr(0, 3) + char(iinf[3] + 40) + iinf.substr(4) + placeholder),
       "HEIF: a box runs past the end of the box around it"},
      {"two meta boxes", Ftyp() + FullBox("meta", 0, hdlr) + FullBox("meta", 0, hdlr),
       "HEIF: two meta boxes"},
      {"two item location boxes", file(hdlr + iinf + placeholder + placeholder),
       "HEIF: two item location boxes"},
      {"duplicate item IDs",
       file(hdlr + FullBox("iinf", 0, U16(2) + Infe(2, "hvc1") + Infe(2, "Exif")) + placeholder),
       "HEIF: two items of one ID"},
      {"two locations of the item",
       file(hdlr + iinf + Iloc({{2, 0, {{offset, 4}}}, {2, 0, {{offset, 4}}}})),
       "HEIF: two locations of the EXIF item"},
      {"item made of other items (a reference loop cannot hold the walk)",
       file(hdlr + iinf + Iloc({{2, 2, {{0, 4}}}})), "HEIF: the EXIF item is made of other items"},
      {"item without a location", file(hdlr + iinf + Iloc({{1, 0, {{0, 0}}}})),
       "HEIF: the EXIF item has no location"},
      {"item in a missing idat", file(hdlr + iinf + Iloc({{2, 1, {{0, 4}}}})),
       "HEIF: the EXIF item lies in a missing item data box"},
      {"no item locations", file(hdlr + iinf), "HEIF: no item locations"},
      {"no EXIF item", file(hdlr + FullBox("iinf", 0, U16(1) + Infe(1, "hvc1")) + placeholder),
       "HEIF: no EXIF item"},
      {"no meta box", Ftyp() + Box("mdat", item), "HEIF: no meta box"},
      {"iloc of odd field sizes",
       file(hdlr + iinf + FullBox("iloc", 1, std::string("\x33\x00", 2) + U16(0))),
       "HEIF: an item location table of odd field sizes"},
      {"iloc count beyond its box",
       file(hdlr + iinf + FullBox("iloc", 1, std::string("\x44\x00", 2) + U16(500))),
       "HEIF: the item location table runs past its box"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(TimeOf("d.heic", c.Bytes), "");
    EXPECT_EQ(Data.StatusText, c.Status);
  }
  // The good file these were made from reads.
  EXPECT_EQ(TimeOf("good.heic", good), Shot);

  // The TIFF header offset field pointing outside the item.
  const std::string badSkip = U32(1000) + item.substr(4);
  const std::string skipFile = Ftyp() +
                               FullBox("meta", 0, hdlr + iinf + exifAt(offset, badSkip.size())) +
                               Box("mdat", badSkip);
  EXPECT_EQ(TimeOf("skip.heic", skipFile), "");
  EXPECT_EQ(Data.StatusText, "HEIF: the EXIF item's TIFF header lies outside it");
}

TEST_F(HeifTest, EveryCutOfAFileReadsWithoutCrashingAndFindsNoTimeUntilWhole) {
  const std::string whole = HeifWithExif(DatedTiff());
  const THeifExif full = FindHeifExif(THeifBytes(whole));
  ASSERT_EQ(full.Outcome, THeifExif::Found);
  for (std::size_t n = 0; n < whole.size(); ++n) {
    const THeifExif cut = FindHeifExif(THeifBytes(std::string_view(whole).substr(0, n)));
    // The item is the last thing in the file: a file cut anywhere lacks part
    // of it, and says so.
    EXPECT_NE(cut.Outcome, THeifExif::Found) << n;
    if (n >= 8) {
      EXPECT_NE(cut.Outcome, THeifExif::NotHeif) << n;
    }
  }
}

// A JPEG's EXIF block with a second directory whose thumbnail fields are
// (offset, length) from the TIFF header, followed by `tail`.
std::string ThumbnailTiff(bool bigEndian, std::int64_t offset, std::uint32_t length,
                          const std::string& tail, int orientation = 6) {
  // The directories' size does not depend on the values: laid out once to
  // learn where the tail starts.
  const auto make = [&](std::uint32_t at, std::uint32_t& link, std::uint32_t& ifd1Offset) {
    TiffBuilder t(bigEndian);
    const int ifd1 = t.AddIfd();
    t.Short(0, kOrientation, {std::uint16_t(orientation)});
    t.Long(ifd1, 0x0201, {at}).Long(ifd1, 0x0202, {length});
    link = t.IfdOffset(0) + 2 + 12 * 1;
    ifd1Offset = t.IfdOffset(ifd1);
    return t.Build();
  };
  std::uint32_t link = 0;
  std::uint32_t ifd1 = 0;
  const std::string laid = make(0, link, ifd1);
  const std::uint32_t at = offset < 0 ? std::uint32_t(laid.size()) : std::uint32_t(offset);
  std::string tiff = make(at, link, ifd1);
  // IFD0's link to the next directory (the writer leaves it 0).
  tiff.replace(link, 4, ByteWriter(bigEndian).Long(ifd1));
  return tiff + tail;
}

TEST_F(HeifTest, ExifThumbnailOnlyWhenWholeAndAJpeg) {
  const std::string jpeg = std::string("\xFF\xD8\xFF\xDB", 4) + std::string(60, 'j') + "\xFF\xD9";
  const auto n = std::uint32_t(jpeg.size());
  struct Case {
    const char* Name;
    std::int64_t Offset;  // -1: right after the directories
    std::uint32_t Length;
    std::string Tail;
    std::string Expected;
  };
  const Case cases[] = {
      {"whole", -1, n, jpeg, jpeg},
      {"length past the end", -1, n + 1, jpeg, ""},
      {"offset past the end", 60000, n, jpeg, ""},
      {"offset near 2^32", 0xFFFFFFF0, n, jpeg, ""},
      {"zero length", -1, 0, jpeg, ""},
      {"not a JPEG", -1, n, std::string(n, 'x'), ""},
  };
  for (bool bigEndian : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + (bigEndian ? " MM" : " II"));
      const std::string tiff = ThumbnailTiff(bigEndian, c.Offset, c.Length, c.Tail);
      Data.LoadMetadata(Dir.Write("t.jpg", JpegBuilder().App1Exif(tiff).Sos().Result()));
      EXPECT_EQ(Data.ExifThumbnail(), c.Expected);
      // The same block inside a HEIF file.
      Data.LoadMetadata(Dir.Write("t.heic", HeifWithExif(tiff)));
      EXPECT_EQ(Data.ExifThumbnail(), c.Expected);
    }
  }
  // A TIFF header cut short, in a JPEG and in a HEIF file.
  Data.LoadMetadata(Dir.Write("cut.jpg", JpegBuilder().App1Exif("II*").Sos().Result()));
  EXPECT_EQ(Data.ExifThumbnail(), "");
  EXPECT_EQ(Data.ExifOrientation(), 0);
  Data.LoadMetadata(Dir.Write("cut.heic", HeifWithExif("MM")));
  EXPECT_EQ(Data.ExifThumbnail(), "");
  EXPECT_EQ(Data.ExifOrientation(), 0);
  // No second directory at all.
  Data.LoadMetadata(Dir.Write("none.jpg", JpegBuilder().App1Exif(DatedTiff()).Sos().Result()));
  EXPECT_EQ(Data.ExifThumbnail(), "");
}

TEST_F(HeifTest, ExifOrientationOneToEightElseNone) {
  for (int value : {1, 2, 3, 4, 5, 6, 7, 8, 0, 9, 300}) {
    const std::string tiff = ThumbnailTiff(value % 2 == 1, -1, 0, "", value);
    Data.LoadMetadata(Dir.Write("o.jpg", JpegBuilder().App1Exif(tiff).Sos().Result()));
    EXPECT_EQ(Data.ExifOrientation(), value >= 1 && value <= 8 ? value : 0) << value;
  }
  Data.LoadMetadata(Dir.Write("plain.jpg", JpegBuilder().App1Exif(DatedTiff()).Sos().Result()));
  EXPECT_EQ(Data.ExifOrientation(), 0);
}

}  // namespace
