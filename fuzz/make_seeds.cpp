// Writes the fuzzers' seed files: small JPEG and TIFF-structured files and
// APP13 segments built in code, one for each road through the reader (both
// byte orders, the sub-directories, each maker's note layout, IPTC and
// comment segments, HEIF boxes). Run: fuzz_make_seeds <fuzz/seeds directory>.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "CameraPhotos.h"
#include "HeifBuilder.h"
#include "MpfBuilder.h"
#include "RawBuilder.h"
#include "XmpFixtures.h"

using namespace exiftest;

namespace {

// An APP13 segment as the container stores it: length field, then payload.
std::string Segment(const std::string& payload) {
  const std::size_t length = payload.size() + 2;
  return std::string{char(length >> 8), char(length & 0xFF)} + payload;
}

void Write(const std::filesystem::path& dir, const std::string& name, const std::string& bytes) {
  std::filesystem::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + (dir / name).string());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fuzz_make_seeds <seed directory>\n";
    return 2;
  }
  const std::filesystem::path root = argv[1];
  try {
    for (const TMaker& maker : Makers) {
      for (bool bigEndian : {false, true}) {
        const std::string tiff = PhotoTiff(maker, bigEndian);
        const std::string order = bigEndian ? "mm" : "ii";
        JpegBuilder jpeg;
        jpeg.App0().App1Exif(tiff);
        if (maker.Name == "canon") jpeg.App13(IptcPayload()).Com("a comment");
        jpeg.Sos();
        Write(root / "jpeg", maker.Name + "-" + order + ".jpg", jpeg.Result());
      }
    }
    // Sub-images, a directory pointing at itself, odd values and segments.
    {
      TiffBuilder t(true);
      const int sub = t.AddIfd();
      t.Ascii(0, kMake, "Canon")
          .Pointer(0, kSubIfds, sub)
          .Pointer(0, kExifOffset, 0)
          .Raw(0, 0x9C9B, kByte, 10, std::string("T\0i\0t\0l\0e\0", 10))
          .Rational(0, 0x9201, {{0xFFFFFF00, 1}}, kSRational)
          .Raw(0, 0x829A, kDouble, 1, std::string("\x3F\xE0\0\0\0\0\0\0", 8))
          .Raw(0, 0x829D, kFloat, 1, std::string("\x40\x20\0\0", 4));
      t.Ascii(sub, kDateTimeOriginal, "2001:02:03 04:05:06").Short(sub, kImageWidth, {640});
      JpegBuilder jpeg;
      jpeg.App1Exif(t.Build()).Com("first").Com("second").App13(IptcPayload()).Sos();
      Write(root / "jpeg", "subifd-loop-mm.jpg", jpeg.Result());
    }
    {
      JpegBuilder jpeg;
      jpeg.App0().Com("only a comment").Bytes("\xFF\xFF").Sos();
      Write(root / "jpeg", "comment-only.jpg", jpeg.Result());
    }
    {
      // A camera's primary with two previews listed by its MPF index.
      TiffBuilder t;
      t.Ascii(0, kDateTimeOriginal, "2001:02:03 04:05:06");
      JpegBuilder primary;
      primary.App1Exif(t.Build()).Sos();
      static const char frame[] =
          "\xFF\xD8\xFF\xC0\x00\x0B\x08\x01\xE0\x02\x80\x01\x01\x11\x00"
          "\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00\x55\x55\xFF\xD9";
      const std::string preview(frame, sizeof frame - 1);
      Write(root / "jpeg", "mpf-previews.jpg",
            WithMpfIndex(primary.Result(), {{0x010001, preview}, {0x010002, preview}}, true));
    }
    // TIFF-structured files: a NEF-like D-series file read without an EXIF
    // version, and one of each byte order with a maker note.
    for (const TMaker& maker : Makers) {
      if (maker.Name != "nikon3" && maker.Name != "olympus" && maker.Name != "canon") continue;
      for (bool bigEndian : {false, true}) {
        TMaker m = maker;
        if (m.Name == "nikon3") m.Version = "";
        Write(root / "tiff", maker.Name + (bigEndian ? "-mm" : "-ii") + ".tif",
              PhotoTiff(m, bigEndian));
      }
    }
    // The first directory far into the file, where the header says: a
    // time-only read grows its block to it.
    for (bool bigEndian : {false, true}) {
      TiffBuilder t(bigEndian);
      t.Undefined(0, 0xC000, std::string(0x15316 - 26, 'x'));
      const int ifd0 = t.AddIfd(), exif = t.AddIfd();
      t.Ascii(ifd0, kMake, "Canon")
          .Ascii(ifd0, kDateTime, "2003:12:14 12:01:44")
          .Pointer(ifd0, kExifOffset, exif);
      t.Ascii(exif, kDateTimeOriginal, "2003:12:14 11:00:00", false);
      t.HeaderOffset(t.IfdOffset(ifd0));
      Write(root / "tiff", std::string("late-ifd0-") + (bigEndian ? "mm" : "ii") + ".tif",
            t.Build());
    }
    // The copies' date rewrite: the three dates in IFD0 and the EXIF
    // directory of a JPEG (after fill bytes and other segments) and of a
    // TIFF-structured file, the last second of the year 9999, and an EXIF
    // segment cut by the end of the file.
    for (bool bigEndian : {false, true}) {
      const std::string order = bigEndian ? "mm" : "ii";
      const auto dated = [&](const std::string& stamp) {
        TiffBuilder t(bigEndian);
        const int exif = t.AddIfd();
        t.Ascii(0, kMake, "Canon").Ascii(0, kDateTime, stamp).Pointer(0, kExifOffset, exif);
        t.Ascii(exif, kDateTimeOriginal, stamp).Ascii(exif, kDateTimeDigitized, stamp);
        return t.Build();
      };
      JpegBuilder jpeg;
      jpeg.App0().Bytes("\xFF\xFF").Com("before").App1Exif(dated("2011:04:25 01:10:30")).Sos();
      Write(root / "copies", "three-dates-" + order + ".jpg", jpeg.Result());
      Write(root / "copies", "three-dates-" + order + ".tif", dated("2000:02:29 23:59:59"));
      JpegBuilder last;
      last.App1Exif(dated("9999:12:31 23:59:59")).Sos();
      Write(root / "copies", "year-9999-" + order + ".jpg", last.Result());
      const std::string whole = jpeg.Result();
      Write(root / "copies", "exif-cut-" + order + ".jpg", whole.substr(0, whole.size() / 2));
      // SubSecTimeOriginal in the entry itself and at an offset.
      for (const char* fraction : {"00", "644000"}) {
        TiffBuilder t(bigEndian);
        const int exif = t.AddIfd();
        t.Ascii(0, kDateTime, "2024:06:15 14:30:05").Pointer(0, kExifOffset, exif);
        t.Ascii(exif, kDateTimeOriginal, "2024:06:15 14:30:05")
            .Ascii(exif, kSubSecTimeOriginal, fraction);
        Write(root / "copies",
              "sub-seconds-" + std::to_string(std::strlen(fraction)) + "-" + order + ".jpg",
              JpegBuilder().App1Exif(t.Build()).Sos().Result());
      }
    }
    // Raw files' dates: a TIFF-structured raw under Olympus's magic, and a
    // CR3's IFD0 and EXIF blocks.
    Write(root / "copies", "raw-olympus.orf", rawtest::RawFile({}, "IIRO"));
    Write(root / "copies", "raw-blocks.cr3", rawtest::Cr3File(rawtest::Cr3Blocks()));
    // HEIF files: the EXIF item in mdat, in idat, in pieces, with 64-bit
    // fields, and behind an iloc of version 2.
    {
      const std::string tiff = PhotoTiff(Makers[0], false);
      using heiftest::THeifLayout;
      const std::pair<const char*, THeifLayout> layouts[] = {
          {"mdat", {}},
          {"idat", {.InIdat = true}},
          {"pieces", {.Pieces = 3}},
          {"wide-fields", {.FieldSize = 8, .LargeMdat = true}},
          {"iloc-v2", {.IlocVersion = 2}},
      };
      for (const auto& [name, layout] : layouts)
        Write(root / "heif", std::string(name) + ".heic", heiftest::HeifWithExif(tiff, layout));
    }
    // Camera raw files: TIFF-structured under each header magic, with a
    // SubIFD (and a SubIFD loop), CR3 box trees, a RAF, an MRW and a CRW,
    // each also with its previews.
    {
      using namespace rawtest;
      Write(root / "raw", "tiff-raw.cr2", RawFile());
      Write(root / "raw", "tiff-raw-be.nef", RawFile({.BigEndian = true}));
      Write(root / "raw", "subifd-loop.dng", RawFile({.SubIfdLoop = true}));
      Write(root / "raw", "olympus.orf", RawFile({}, "IIRO"));
      Write(root / "raw", "panasonic.rw2", RawFile({}, std::string("IIU\0", 4)));
      Write(root / "raw", "nikon-note.nef", PhotoTiff(Makers[0], true));
      Write(root / "raw", "canon.cr3", Cr3File(Cr3Blocks()));
      Write(root / "raw", "canon-be-exif.cr3", Cr3File(Cr3Blocks({.BigEndianExif = true})));
      const std::string tiff = RawTiff({}, 0).Build();
      Write(root / "raw", "fujifilm.raf", RafFile(JpegBuilder().App1Exif(tiff).Sos().Result()));
      Write(root / "raw", "minolta.mrw", MrwFile(tiff));
      Write(root / "raw", "canon.crw", CrwFile(1078060455, 3600, 0x80000000u));
      const std::string frame("\xFF\xD8\xFF\xC0\0\x0B\x08\0\x10\0\x20\x01\x01\x11\0\xFF\xD9", 17);
      Write(root / "raw", "two-previews.nef", RawWithPreviews(frame, frame, 6, 8, true));
      // The preview walks of the other structures, and Canon's maker note.
      const std::string blocks =
          Cr3Blocks() + Cr3MakerNote() + Cr3PictureBox("THMB", frame, 32, 16);
      Write(root / "raw", "canon-previews.cr3", Cr3File(blocks, frame, frame + "\xFF\xD9"));
      Write(root / "raw", "canon-jpeg.crw", CrwFile(1078060455, 3600, 0x80000000u, frame, 90));
      Write(root / "raw", "minolta-previews.mrw", MrwFile(MrwTiff(frame, frame, 8)));
      Write(root / "raw", "fujifilm-frame.raf", RafFile(frame));
      Write(root / "raw", "preview-ifd0.dng", DngFile(8, 6, frame));
    }
    Write(root / "iptc", "photoshop.bin", Segment(IptcPayload()));
    Write(root / "iptc", "unsigned.bin",
          Segment(std::string(12, '\0') + Iptc({{25, "k"}, {80, "by"}}).substr(26)));
    Write(root / "iptc", "record8.bin",
          Segment(std::string("Photoshop 3.0\0", 14) + Iptc({{10, "ab"}, {20, "x"}}, 8)));
    // XMP packets: both RDF forms, each date property, zones and fractions,
    // a darktable sidecar, and the hostile ones.
    {
      using namespace xmptest;
      Write(root / "xmp", "attributes.xmp",
            AttributePacket("exif:DateTimeOriginal=\"2021-07-08T09:10:11.25+02:00\" "
                            "xmp:CreateDate=\"2020-01-01T00:00Z\""));
      Write(root / "xmp", "elements.xmp",
            ElementPacket(DateElement("photoshop:DateCreated", "2019-01-02T03:04:05-05:30") +
                          DateElement("xmp:CreateDate", "2019-01-02T03:04:05.123456789")));
      Write(root / "xmp", "darktable.xmp", DarktableSidecar("2018:03:04 05:06:07.5"));
      Write(root / "xmp", "billion-laughs.xmp", BillionLaughs());
      Write(root / "xmp", "external-entity.xmp", ExternalEntity("/etc/hostname"));
      Write(root / "xmp", "date-only.xmp", AttributePacket("photoshop:DateCreated=\"2019-01-02\""));
      // Extended XMP as the fuzzer splits it: a part count, then parts of
      // one size, here two halves of a dated document.
      const std::string guid = "9A1F0C6B2E8D4F7A1B3C5D7E9F0A2B4C";
      std::string doc = AttributePacket("exif:DateTimeOriginal=\"2022-05-06T07:08:09Z\"");
      if (doc.size() % 2 != 0) doc += '\n';  // two halves of one size
      const auto full = std::uint32_t(doc.size()), half = full / 2;
      const std::string first = XmpExtensionPayload(guid, full, 0, doc.substr(0, half));
      const std::string second = XmpExtensionPayload(guid, full, half, doc.substr(half));
      Write(root / "xmp", "extended-parts.bin", std::string(1, '\x01') + first + second);
      // A JPEG whose date stands only in its extended part, and a CR3
      // dated only by its XMP box.
      JpegBuilder jpeg;
      jpeg.App1Exif(TiffBuilder().Ascii(0, kMake, "Scanner").Build())
          .Segment(0xE1, XmpSegmentPayload(PacketNamingExtension(guid)))
          .Segment(0xE1, XmpExtensionPayload(guid, full, half, doc.substr(half)))
          .Segment(0xE1, XmpExtensionPayload(guid, full, 0, doc.substr(0, half)));
      Write(root / "jpeg", "extended-xmp.jpg", jpeg.Sos().Result());
      TiffBuilder ifd0;
      ifd0.Ascii(0, kMake, "Canon").Ascii(0, kModel, "Canon EOS R6");
      Write(root / "raw", "canon-xmp.cr3",
            rawtest::Cr3File(heiftest::Box("CMT1", ifd0.Build())) +
                heiftest::Box("uuid", XmpBoxUuid + doc));
    }
  } catch (const std::exception& error) {
    std::cerr << error.what() << '\n';
    return 1;
  }
  return 0;
}
