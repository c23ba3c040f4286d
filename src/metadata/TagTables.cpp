/*
 * Turns a tag number or name into a row that says how the tag is labelled and how its value is
 * shown. The two constant tables are filled through Row as the program starts, which also derives
 * the labels that are not given. Lookups by number for the EXIF and GPS directories go through a
 * hash index built over each table on first use, and a miss ends at the default row. Lookups by
 * name, and those in a table the caller passes in, walk the rows instead.
 */
#include "TagTables.h"

#include <array>

#include "AsciiText.h"
#include "Rendering.h"

namespace {

// A table row: only the tag, the name and the value-to-text columns are
// given; every other field stays 0 or empty. A row given no description is
// labelled with one derived from its name, once, as the table is made.
TTagEntry Row(std::uint16_t tag, const char* name, const char* description = "",
              const char* decodeList = "", const char* formatText = "",
              TRenderer renderer = nullptr) {
  // The member initializers of TTagEntry supply the 0, empty and null values, so a field added
  // there needs no change here unless a table column is to set it.
  TTagEntry row;
  row.Tag = tag;
  row.Name = name;
  // The first character is read without a null test, so a column left out must be "" and never a
  // null pointer. The name has to be assigned before this line, because the derived label is made
  // from it.
  row.Description = *description ? std::string(description) : DeriveDescription(row.Name);
  // The lists are number:text pairs joined by commas, as in "1:Centered,2:Co-sited". None of the
  // texts holds a comma of its own.
  row.DecodeList = decodeList;
  row.FormatText = formatText;
  // No row of the two tables fills more than one of the decode list, the format text and the
  // renderer.
  row.Renderer = renderer;
  return row;
}

}  // namespace

// TIFF 6.0 baseline and extension tags, EXIF 2.2 tags and a few private ones,
// in ascending tag order.
// clang-format off
const TTagEntry ExifTagTable[ExifTagRows] = {
    Row(0x0001, "InteroperabilityIndex"),
    Row(0x0002, "InteroperabilityVersion"),
    Row(0x000B, "ACDComment"),
    Row(0x00FE, "NewSubfileType"),
    Row(0x00FF, "SubfileType"),
    Row(0x0100, "ImageWidth"),
    Row(0x0101, "ImageLength"),
    Row(0x0102, "BitsPerSample"),
    Row(0x0103, "Compression", "", "6:Jpeg,3:Uncompressed,1:TIFF"),
    Row(0x0106, "PhotometricInterpretation", "", "1:Monochrome,2:RGB,6:YCbCr"),
    Row(0x010A, "FillOrder"),
    Row(0x010D, "DocumentName"),
    Row(0x010E, "ImageDescription"),
    Row(0x010F, "Make"),
    Row(0x0110, "Model"),
    Row(0x0111, "StripOffsets"),
    Row(0x0112, "Orientation", "", "1:Normal,3:Rotated 180\xB0,6:CounterClockwise 90\xB0,8:Clockwise 90\xB0"),
    Row(0x0115, "SamplesPerPixel"),
    Row(0x0116, "RowsPerStrip"),
    Row(0x0117, "StripByteCounts"),
    Row(0x0118, "MinSampleValue"),
    Row(0x0119, "MaxSampleValue"),
    Row(0x011A, "XResolution", "", "", "%5.2f"),
    Row(0x011B, "YResolution", "", "", "%5.2f"),
    Row(0x011C, "PlanarConfiguration"),
    Row(0x011D, "PageName"),
    Row(0x011E, "XPosition"),
    Row(0x011F, "YPosition"),
    Row(0x0120, "FreeOffsets"),
    Row(0x0121, "FreeByteCounts"),
    Row(0x0122, "GrayReponseUnit"),
    Row(0x0123, "GrayReponseCurve"),
    Row(0x0124, "T4Options"),
    Row(0x0125, "T6Options"),
    Row(0x0128, "ResolutionUnit", "", "1:None Specified,2:Inch,3:Centimeter"),
    Row(0x0129, "PageNumber"),
    Row(0x012D, "TransferFunction"),
    Row(0x0131, "Software"),
    Row(0x0132, "DateTime"),
    Row(0x013B, "Artist"),
    Row(0x013C, "HostComputer"),
    Row(0x013D, "Predictor"),
    Row(0x013E, "WhitePoint"),
    Row(0x013F, "PrimaryChromaticities"),
    Row(0x0140, "ColorMap"),
    Row(0x0141, "HalfToneHints"),
    Row(0x0142, "TileWidth"),
    Row(0x0143, "TileLength"),
    Row(0x0144, "TileOffsets"),
    Row(0x0145, "TileByteCounts"),
    Row(0x014A, "SubIFDs"),
    Row(0x014C, "InkSet"),
    Row(0x014D, "InkNames"),
    Row(0x014E, "NumberOfInks"),
    Row(0x0150, "DotRange"),
    Row(0x0151, "TargetPrinter"),
    Row(0x0152, "ExtraSample"),
    Row(0x0153, "SampleFormat"),
    Row(0x0154, "SMinSampleValue"),
    Row(0x0155, "SMaxSampleValue"),
    Row(0x0156, "TransferRange"),
    Row(0x0157, "ClipPath"),
    Row(0x0158, "XClipPathUnits"),
    Row(0x0159, "YClipPathUnits"),
    Row(0x015A, "Indexed"),
    Row(0x015B, "JPEGTables"),
    Row(0x015F, "OPIProxy"),
    Row(0x0200, "JPEGProc"),
    Row(0x0201, "JPEGInterchangeFormat"),
    Row(0x0202, "JPEGInterchangeFormatLength"),
    Row(0x0203, "JPEGRestartInterval"),
    Row(0x0205, "JPEGLosslessPredictors"),
    Row(0x0206, "JPEGPointTransforms"),
    Row(0x0207, "JPEGQTables"),
    Row(0x0208, "JPEGDCTables"),
    Row(0x0209, "JPEGACTables"),
    Row(0x0211, "YCbCrCoefficients"),
    Row(0x0212, "YCbCrSubSampling"),
    Row(0x0213, "YCbCrPositioning", "", "1:Centered,2:Co-sited"),
    Row(0x0214, "ReferenceBlackWhite"),
    Row(0x02BC, "ExtensibleMetadataPlatform"),
    Row(0x0301, "Gamma"),
    Row(0x0302, "ICCProfileDescriptor"),
    Row(0x0303, "SRGBRenderingIntent"),
    Row(0x0304, "ImageTitle"),
    Row(0x1000, "RelatedImageFileFormat"),
    Row(0x1001, "RelatedImageWidth"),
    Row(0x1002, "RelatedImageHeight"),
    Row(0x5001, "ResolutionXUnit"),
    Row(0x5002, "ResolutionYUnit"),
    Row(0x5003, "ResolutionXLengthUnit"),
    Row(0x5004, "ResolutionYLengthUnit"),
    Row(0x5005, "PrintFlags"),
    Row(0x5006, "PrintFlagsVersion"),
    Row(0x5007, "PrintFlagsCrop"),
    Row(0x5008, "PrintFlagsBleedWidth"),
    Row(0x5009, "PrintFlagsBleedWidthScale"),
    Row(0x500A, "HalftoneLPI"),
    Row(0x500B, "HalftoneLPIUnit"),
    Row(0x500C, "HalftoneDegree"),
    Row(0x500D, "HalftoneShape"),
    Row(0x500E, "HalftoneMisc"),
    Row(0x500F, "HalftoneScreen"),
    Row(0x5010, "JPEGQuality"),
    Row(0x5011, "GridSize"),
    Row(0x5012, "ThumbnailFormat"),
    Row(0x5013, "ThumbnailWidth"),
    Row(0x5014, "ThumbnailHeight"),
    Row(0x5015, "ThumbnailColorDepth"),
    Row(0x5016, "ThumbnailPlanes"),
    Row(0x5017, "ThumbnailRawBytes"),
    Row(0x5018, "ThumbnailSize"),
    Row(0x5019, "ThumbnailCompressedSize"),
    Row(0x501A, "ColorTransferFunction"),
    Row(0x501B, "ThumbnailData"),
    Row(0x5020, "ThumbnailImageWidth"),
    Row(0x5021, "ThumbnailImageHeight"),
    Row(0x5022, "ThumbnailBitsPerSample"),
    Row(0x5023, "ThumbnailCompression"),
    Row(0x5024, "ThumbnailPhotometricInterp"),
    Row(0x5025, "ThumbnailImageDescription"),
    Row(0x5026, "ThumbnailEquipMake"),
    Row(0x5027, "ThumbnailEquipModel"),
    Row(0x5028, "ThumbnailStripOffsets"),
    Row(0x5029, "ThumbnailOrientation"),
    Row(0x502A, "ThumbnailSamplesPerPixel"),
    Row(0x502B, "ThumbnailRowsPerStrip"),
    Row(0x502C, "ThumbnailStripBytesCount"),
    Row(0x502D, "ThumbnailResolutionX"),
    Row(0x502E, "ThumbnailResolutionY"),
    Row(0x502F, "ThumbnailPlanarConfig"),
    Row(0x5030, "ThumbnailResolutionUnit"),
    Row(0x5031, "ThumbnailTransferFunction"),
    Row(0x5032, "ThumbnailSoftwareUsed"),
    Row(0x5033, "ThumbnailDateTime"),
    Row(0x5034, "ThumbnailArtist"),
    Row(0x5035, "ThumbnailWhitePoint"),
    Row(0x5036, "ThumbnailPrimaryChromaticities"),
    Row(0x5037, "ThumbnailYCbCrCoefficients"),
    Row(0x5038, "ThumbnailYCbCrSubsampling"),
    Row(0x5039, "ThumbnailYCbCrPositioning"),
    Row(0x503A, "ThumbnailRefBlackWhite"),
    Row(0x503B, "ThumbnailCopyRight"),
    Row(0x5090, "LuminanceTable"),
    Row(0x5091, "ChrominanceTable"),
    Row(0x5100, "FrameDelay"),
    Row(0x5101, "LoopCount"),
    Row(0x5110, "PixelUnit"),
    Row(0x5111, "PixelPerUnitX"),
    Row(0x5112, "PixelPerUnitY"),
    Row(0x5113, "PaletteHistogram"),
    Row(0x800D, "ImageID"),
    Row(0x80E3, "Matteing"),
    Row(0x80E4, "DataType"),
    Row(0x80E5, "ImageDepth"),
    Row(0x80E6, "TileDepth"),
    Row(0x828D, "CFARepeatPatternDim"),
    Row(0x828E, "CFAPattern"),
    Row(0x828F, "BatteryLevel"),
    Row(0x8298, "Copyright"),
    Row(0x829A, "ExposureTime", "", "", "%s sec"),
    Row(0x829D, "FNumber", "", "", "F%0.1f"),
    Row(0x83BB, "IPTC/NAA", "IPTC/NAA"),
    Row(0x84E3, "IT8RasterPadding"),
    Row(0x84E5, "IT8ColorTable"),
    Row(0x8649, "ImageResourceInformation"),
    Row(0x8769, "ExifOffset"),
    Row(0x8773, "InterColorProfile"),
    Row(0x8822, "ExposureProgram", "", "0:Unidentified,1:Manual,2:Normal,3:Aperture priority,4:Shutter priority,5:Creative(slow),6:Action(high-speed),7:Portrait mode,8:Landscape mode"),
    Row(0x8824, "SpectralSensitivity"),
    Row(0x8825, "GPSInfo"),
    Row(0x8827, "ISOSpeedRatings"),
    Row(0x8828, "OECF"),
    Row(0x8829, "Interlace"),
    Row(0x882A, "TimeZoneOffset"),
    Row(0x882B, "SelfTimerMode"),
    Row(0x9000, "ExifVersion"),
    Row(0x9003, "DateTimeOriginal"),
    Row(0x9004, "DateTimeDigitized"),
    Row(0x9101, "ComponentsConfiguration", "", "", "", RenderComponents),
    Row(0x9102, "CompressedBitsPerPixel"),
    Row(0x9201, "ShutterSpeedValue", "", "", "", RenderShutterSpeed),
    Row(0x9202, "ApertureValue", "", "", "F%0.1f"),
    Row(0x9203, "BrightnessValue"),
    Row(0x9204, "ExposureBiasValue"),
    Row(0x9205, "MaxApertureValue", "", "", "F%0.1f"),
    Row(0x9206, "SubjectDistance"),
    Row(0x9207, "MeteringMode", "", "0:Unknown,1:Average,2:Center,3:Spot,4:MultiSpot,5:MultiSegment,6:Partial"),
    Row(0x9208, "LightSource", "", "0:Unidentified,1:Daylight,2:Fluorescent,3:Tungsten,10:Flash,17:Std A,18:Std B,19:Std C"),
    Row(0x9209, "Flash", "", "", "", RenderFlash),
    Row(0x920A, "FocalLength", "", "", "%5.2f mm"),
    Row(0x920B, "FlashEnergy"),
    Row(0x920C, "SpatialFrequencyResponse"),
    Row(0x920D, "Noise"),
    Row(0x920E, "FocalPlaneXResolution"),
    Row(0x920F, "FocalPlaneYResolution"),
    Row(0x9210, "FocalPlaneResolutionUnit", "", "1:None Specified,2:Inch,3:Centimeter"),
    Row(0x9211, "ImageNumber"),
    Row(0x9212, "SecurityClassification"),
    Row(0x9213, "ImageHistory"),
    Row(0x9214, "SubjectLocation"),
    Row(0x9215, "ExposureIndex"),
    Row(0x9216, "TIFF/EPStandardID"),
    Row(0x9217, "SensingMethod"),
    Row(0x923F, "StoNits"),
    Row(0x927C, "MakerNote"),
    Row(0x9286, "UserComment"),
    Row(0x9290, "SubSecTime"),
    Row(0x9291, "SubSecTimeOriginal"),
    Row(0x9292, "SubSecTimeDigitized"),
    Row(0x953C, "ImageSourceData"),
    Row(0x9C9B, "Title", "", "", "", RenderWideText),
    Row(0x9C9C, "Comments", "", "", "", RenderWideText),
    Row(0x9C9D, "Author", "", "", "", RenderWideText),
    Row(0x9C9E, "Keywords", "", "", "", RenderWideText),
    Row(0x9C9F, "Subject", "", "", "", RenderWideText),
    Row(0xA000, "FlashPixVersion"),
    Row(0xA001, "ColorSpace", "", "0:sBW,1:sRGB"),
    Row(0xA002, "ExifImageWidth"),
    Row(0xA003, "ExifImageLength"),
    Row(0xA004, "RelatedSoundFile"),
    Row(0xA005, "InteroperabilityOffset"),
    Row(0xA20B, "FlashEnergy"),
    Row(0xA20C, "SpatialFrequencyResponse"),
    Row(0xA20E, "FocalPlaneXResolution"),
    Row(0xA20F, "FocalPlaneYResolution"),
    Row(0xA210, "FocalPlaneResolutionUnit", "", "1:None Specified,2:Inch,3:Centimeter"),
    Row(0xA211, "ImageNumber"),
    Row(0xA212, "SecurityClassification"),
    Row(0xA213, "ImageHistory"),
    Row(0xA214, "SubjectLocation"),
    Row(0xA215, "ExposureIndex"),
    Row(0xA216, "TIFF/EPStandardID", "TIFF/EPStandardID"),
    Row(0xA217, "SensingMethod", "", "0:Unknown,1:MonochromeArea,2:OneChipColorArea,3:TwoChipColorArea,4:ThreeChipColorArea,5:ColorSequentialArea,6:MonochromeLinear,7:TriLinear,8:ColorSequentialLinear"),
    Row(0xA300, "FileSource", "", "1:Unknown,3:Digital Still Camera"),
    Row(0xA301, "SceneType", "", "0:Unknown,1:Directly Photographed"),
    Row(0xA302, "CFAPattern"),
    Row(0xA401, "CustomRendered", "", "0:Normal process,1:Custom process"),
    Row(0xA402, "ExposureMode", "", "0:Auto,1:Manual,2:Auto bracket"),
    Row(0xA403, "WhiteBalance", "", "0:Auto,1:Manual"),
    Row(0xA404, "DigitalZoomRatio"),
    Row(0xA405, "FocalLengthin35mmFilm", "Focal Length in 35mm Film", "", "%5.2f mm"),
    Row(0xA406, "SceneCaptureType", "", "0:Standard,1:Landscape,2:Portrait,3:Night scene"),
    Row(0xA407, "GainControl", "", "0:None,1:Low gain up,2:High gain up,3:Low gain down,4:High gain down"),
    Row(0xA408, "Contrast", "", "0:Normal,1:Soft,2:Hard"),
    Row(0xA409, "Saturation", "", "0:Normal,1:Low,2:High"),
    Row(0xA40A, "Sharpness", "", "0:Normal,1:Soft,2:Hard"),
    Row(0xA40B, "DeviceSettingDescription"),
    Row(0xA40C, "SubjectDistanceRange", "", "0:Unknown,1:Macro,2:Close view,3:Distant view"),
    Row(0xA420, "ImageUniqueID"),
    // EXIF 2.31 and 2.32 rows that modern cameras and phones write, after
    // the older rows and in ascending order among themselves.
    Row(0x8830, "SensitivityType", "", "0:Unknown,1:Standard output sensitivity,2:Recommended exposure index,3:ISO speed,4:Standard output sensitivity and recommended exposure index,5:Standard output sensitivity and ISO speed,6:Recommended exposure index and ISO speed,7:Standard output sensitivity and recommended exposure index and ISO speed"),
    Row(0x8831, "StandardOutputSensitivity"),
    Row(0x8832, "RecommendedExposureIndex"),
    Row(0x8833, "ISOSpeed"),
    Row(0x9010, "OffsetTime"),
    Row(0x9011, "OffsetTimeOriginal"),
    Row(0x9012, "OffsetTimeDigitized"),
    Row(0x9400, "Temperature"),
    Row(0x9401, "Humidity"),
    Row(0x9402, "Pressure"),
    Row(0xA430, "CameraOwnerName"),
    Row(0xA431, "BodySerialNumber"),
    Row(0xA432, "LensSpecification"),
    Row(0xA433, "LensMake"),
    Row(0xA434, "LensModel"),
    Row(0xA435, "LensSerialNumber"),
    Row(0xA460, "CompositeImage", "", "0:Unknown,1:Not a composite image,2:General composite image,3:Composite image captured when shooting"),
    // The default row, DefaultTagEntry: what a lookup gives for a tag no row holds.
    Row(0x0000, "Unknown"),
};

// EXIF 2.2 GPS attribute tags 0x0000 to 0x001E.
const TTagEntry GpsTagTable[GpsTagRows] = {
    Row(0x0000, "GPSVersionID"),
    Row(0x0001, "GPSLatitudeRef"),
    Row(0x0002, "GPSLatitude", "", "", "", RenderGpsCoordinate),
    Row(0x0003, "GPSLongitudeRef"),
    Row(0x0004, "GPSLongitude", "", "", "", RenderGpsCoordinate),
    Row(0x0005, "GPSAltitudeRef", "", "0:Sealevel"),
    Row(0x0006, "GPSAltitude"),
    Row(0x0007, "GPSTimeStamp", "", "", "", RenderGpsTime),
    Row(0x0008, "GPSSatellites"),
    Row(0x0009, "GPSStatus"),
    Row(0x000A, "GPSMeasureMode"),
    Row(0x000B, "GPSDOP"),
    Row(0x000C, "GPSSpeedRef"),
    Row(0x000D, "GPSSpeed"),
    Row(0x000E, "GPSTrackRef"),
    Row(0x000F, "GPSTrack"),
    Row(0x0010, "GPSImageDirectionRef"),
    Row(0x0011, "GPSImageDirection"),
    Row(0x0012, "GPSMapDatum"),
    Row(0x0013, "GPSDestLatitudeRef"),
    Row(0x0014, "GPSDestLatitude", "", "", "", RenderGpsCoordinate),
    Row(0x0015, "GPSDestLongitudeRef"),
    Row(0x0016, "GPSDestLongitude", "", "", "", RenderGpsCoordinate),
    Row(0x0017, "GPSDestBearingkRef"),
    Row(0x0018, "GPSDestBearing"),
    Row(0x0019, "GPSDestDistanceRef"),
    Row(0x001A, "GPSDestDistance"),
    Row(0x001B, "GPSProcessingMode"),
    Row(0x001C, "GPSAreaInformation"),
    Row(0x001D, "GPSDateStamp"),
    Row(0x001E, "GPSDifferential"),
};
// clang-format on

const TTagEntry& DefaultTagEntry = ExifTagTable[ExifTagRows - 1];

namespace {

// The default row is found by its position at the end, so new rows go before it and ExifTagRows
// grows with them. With a count larger than the rows given, the array would end in blank entries,
// and DefaultTagEntry would name one of those instead of "Unknown".
constexpr int SearchedExifRows = ExifTagRows - 1;  // the default row is never searched

// Index of the last row holding the tag, or -1: a later row would win over an
// earlier one, although no table here holds a tag twice. Scanning from the
// end stops at that row.
int LastRowWithTag(std::uint16_t tag, std::span<const TTagEntry> rows) {
  // The test comes before the decrement, so the unsigned index never wraps inside the body: three
  // rows are visited as 2, 1, 0, and an empty span ends the loop at once.
  for (std::size_t i = rows.size(); i-- > 0;)
    if (rows[i].Tag == tag) return int(i);
  return -1;
}

// Where each tag number stands in a table, as an open-addressed hash: the
// lookup made for every directory entry then costs a probe or two instead of
// a search over 270 rows. A tag held by several rows maps to the last of
// them, as a walk over all rows would give. Tags never change at run time.
template <std::size_t Rows>
class TTagIndex {
 public:
  // Enters the rows in table order through the same probe that lookups use, so a tag pushed on by
  // a collision is found again along the same path. The pointer must lead to at least Rows
  // entries. It is not kept: the index stores only tags and row numbers.
  explicit TTagIndex(const TTagEntry* rows) {
    // This has to come before the first FindSlot. The array starts as zeros, and 0 is a valid row
    // number: every slot would look taken, and the probe for a tag other than 0 would never end.
    Row.fill(-1);
    for (std::size_t i = 0; i < Rows; ++i) {
      // For a tag entered before, this is the slot it already has, so a repeated tag takes no
      // second slot.
      const std::size_t slot = FindSlot(rows[i].Tag);
      Tags[slot] = rows[i].Tag;
      Row[slot] = std::int16_t(i);  // a later row of the same tag replaces an earlier
    }
  }

  // Index of the last row holding the tag, or -1.
  int LastIndexOf(std::uint16_t tag) const { return Row[FindSlot(tag)]; }

 private:
  // At most a quarter of the slots are used, so probes stay short.
  static constexpr std::size_t Slots = 2048;
  // With 2048 slots the limit is 512 rows. The free slots are also what ends the probe for a tag
  // that is absent. Slots must stay a power of two, since the probe wraps with a mask, and the
  // second condition lets every row number fit the 16-bit array.
  static_assert(Rows * 4 <= Slots && Rows < 32768);

  // The slot holding the tag, or the empty slot where it would go.
  std::size_t FindSlot(std::uint16_t tag) const {
    // The multiplication runs before the shift, and even tag 0xFFFF keeps the product within 32
    // bits. Tag 0x010F gives 10976313, shifted 171504, masked slot 1520. Tags 0x0128 and 0x0211
    // both start at slot 958, so whichever is entered second moves on by at least one slot, going
    // from the last slot back to 0 if need be.
    std::size_t slot = (std::uint32_t(tag) * 40503u >> 6) & (Slots - 1);
    while (Row[slot] >= 0 && Tags[slot] != tag) slot = (slot + 1) & (Slots - 1);
    // No entry is ever removed, so an empty slot proves that the tag is absent.
    return slot;
  }

  // A 0 here does not mark a free slot, as 0x0000 is a real GPS tag. Only a negative number in Row
  // does.
  std::array<std::uint16_t, Slots> Tags{};
  // Within the class this name means the array and hides the function that makes table rows.
  std::array<std::int16_t, Slots> Row{};
};

// The index is built on the first call, and the language makes that safe when several threads
// arrive together. It is filled once and never refreshed, so the first call must come after the
// tables have been constructed, not from a static initializer that may run before them.
const TTagIndex<SearchedExifRows>& ExifTagIndex() {
  static const TTagIndex<SearchedExifRows> index(ExifTagTable);
  return index;
}

// Covers every row, since the GPS table ends without a default row of its own.
const TTagIndex<GpsTagRows>& GpsTagIndex() {
  static const TTagIndex<GpsTagRows> index(GpsTagTable);
  return index;
}

}  // namespace

// The directory kind picks the table, because the same number means different things in each:
// 0x0001 is InteroperabilityIndex in an EXIF directory and GPSLatitudeRef in a GPS one. The
// reference leads into a constant table that lasts as long as the program, so the caller has
// nothing to free and no copy is made.
const TTagEntry& FindTagRow(std::uint16_t tag, std::int32_t kind) {
  // The last matching row wins, as a walk over all rows would give.
  if (kind == ExifDirectoryKind) {
    const int i = ExifTagIndex().LastIndexOf(tag);
    if (i >= 0) return ExifTagTable[i];
  } else if (kind == GpsDirectoryKind) {
    // Tag 0 is found here as GPSVersionID, while in an EXIF directory it falls through to the
    // default row.
    const int i = GpsTagIndex().LastIndexOf(tag);
    if (i >= 0) return GpsTagTable[i];
  }
  // Reached for a tag its table lacks and for any other directory kind. The row's Tag is 0, not
  // the number asked for, so a caller that needs the number must keep it.
  return DefaultTagEntry;
}

// Returns a copy, which the caller can fill with the value found without touching the table. It
// costs the copying of several strings, which FindTagRow avoids.
TTagEntry FindTagEntry(std::uint16_t tag, std::int32_t kind) {
  return FindTagRow(tag, kind);
}

// Gives a position in ExifTagTable, not a tag number, or -1. Some names stand in two rows, and the
// first wins: "FlashEnergy" gives the row of 0x920B, not that of 0xA20B. "Unknown" gives -1,
// because the default row is left out.
std::int32_t FindExifTagIndex(const std::string& name) {
  for (int i = 0; i < SearchedExifRows; ++i)
    if (EqualsIgnoringAsciiCase(ExifTagTable[i].Name, name)) return i;
  return -1;
}

// Walks from the front, so the first of several rows with the same tag would be given, unlike
// LastRowWithTag, which gives the last. The two agree as long as a table holds each tag once.
std::int32_t TagIndex(std::uint16_t tag, std::span<const TTagEntry> rows) {
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].Tag == tag) return std::int32_t(i);
  return -1;
}

// An empty result means either that no row holds the tag or that its row has no list; the caller
// cannot tell which.
std::string TagDecodeList(std::uint16_t tag, std::span<const TTagEntry> rows) {
  const int i = LastRowWithTag(tag, rows);
  return i < 0 ? std::string() : rows[std::size_t(i)].DecodeList;
}

// Puts a space before each capital that follows a character other than a capital: "ImageWidth"
// becomes "Image Width", and "ISOSpeedRatings" becomes "ISOSpeed Ratings", as the run of capitals
// is not split. It uses no global data, so it can run while the tables are still being
// constructed.
std::string DeriveDescription(const std::string& name) {
  std::string result;
  // Without this return, an empty name would give a text of one null character.
  if (name.empty()) return result;
  // A space needs a capital after a character that is none, so there is at most one for every two
  // characters and the buffer never has to grow.
  result.reserve(name.size() + name.size() / 2);
  result += name[0];
  // A run of capitals stays together, so the first character counts as one
  // whatever it is.
  bool previousCapital = true;
  for (std::size_t i = 1; i < name.size(); ++i) {
    const char c = name[i];
    // Only the ASCII capitals count; digits, signs and bytes above 127 are treated like small
    // letters.
    if (c >= 'A' && c <= 'Z') {
      if (!previousCapital) result += ' ';
      previousCapital = true;
    } else {
      // A digit or a slash also ends a run of capitals: "T4Options" becomes "T4 Options", but
      // "IPTC/NAA" would become "IPTC/ NAA", which is why that row states its description.
      previousCapital = false;
    }
    result += c;
  }
  return result;
}
