// Casio maker notes: a plain directory in the older cameras, "QVC\0\0\0" and
// a directory at byte 6 in the newer ones. Offsets count from the EXIF
// block's TIFF header.
#include <string_view>

#include "MakerNote.h"
#include "MakerTable.h"

namespace {

// Maps the tags of the older notes, those without the "QVC" prefix, to names and value lists. A
// list pairs each code with its label, separated by commas, so 3 under 0x0002 reads as "Fine". Two
// codes may share a label, as 64 and 80 do under 0x0014. The zoom codes under 0x000A start at
// 65536, one past what 16 bits hold, so that value must not be narrowed before it is decoded.
const TTagEntry Casio1Rows[] = {
    MakerRow(0x0001, "RecordingMode", "",
             "1:Single Shutter,2:Panorama,3:Night Scene,4:Portrait,5:Landscape"),
    MakerRow(0x0002, "Quality", "", "1:Economy,2:Normal,3:Fine"),
    MakerRow(0x0003, "FocusingMode", "", "2:Macro,3:Auto Focus,4:Manual Focus,5:Infinity"),
    MakerRow(0x0004, "FlashMode", "", "1:Auto,2:On,3:Off,4:Red Eye Reduction"),
    MakerRow(0x0005, "FlashIntensity", "", "11:Weak,13:Normal,15:Strong"),
    MakerRow(0x0006, "ObjectDistance"),
    MakerRow(0x0007, "WhiteBalance", "",
             "1:Auto,2:Tungsten,3:Daylight,4:Fluorescent,5:Shade,129:Manual"),
    MakerRow(0x0008, "Skip"),
    MakerRow(0x0009, "Skip"),
    MakerRow(0x000A, "DigitalZoom", "", "65536:Off,65537:2X Digital Zoom"),
    MakerRow(0x000B, "Sharpness", "", "0:Normal,1:Soft,2:Hard"),
    MakerRow(0x000C, "Contrast", "", "0:Normal,1:Low,2:High"),
    MakerRow(0x000D, "Saturation", "", "0:Normal,1:Low,2:High"),
    MakerRow(0x000E, "Skip"),
    MakerRow(0x000F, "Skip"),
    MakerRow(0x0010, "Skip"),
    MakerRow(0x0011, "Skip"),
    MakerRow(0x0012, "Skip"),
    MakerRow(0x0013, "Skip"),
    MakerRow(0x0014, "CCDSensitivity", "",
             "64:Normal,125:+1.0,250:+2.0,244:+3.0,80:Normal,100:High"),
    MakerRow(0x0015, "Skip"),
    MakerRow(0x0016, "Skip"),
    MakerRow(0x0017, "Skip"),
    MakerRow(0x0018, "Skip"),
    MakerRow(0x0019, "Skip"),
    MakerRow(0x001A, "Skip"),
};

// The tag numbers mean other things here than in the table above: 0x0002 is the thumbnail's
// dimensions, not the quality. Names repeat within the table, so only the tag identifies a row.
// Quality, for example, stands under both 0x0008 and 0x3002, where code 1 reads "Fine" in the
// first and "Economy" in the second.
const TTagEntry Casio2Rows[] = {
    MakerRow(0x0002, "ThumbnailDimensions", "Thumbnail Dimensions"),
    MakerRow(0x0003, "ThumbnailSize", "Thumbnail Size"),
    MakerRow(0x0004, "ThumbnailOffset", "Thumbnail OffSet"),
    MakerRow(0x0008, "Quality", "", "1:Fine,2:Super Fine"),
    MakerRow(0x0009, "ImageSize", "",
             "0:640 x 480,4:1600 x 1200,5:2048 x 1536,20:2288 x 1712,21:2592 x 1944,22:2304 x "
             "1728,36:3008 x 2008"),
    MakerRow(0x000D, "FocusMode", "", "0:Normal,1:Macro"),
    MakerRow(0x0014, "IsoSensitivity", "", "3:50,4:64,6:100,9:200"),
    MakerRow(0x0019, "WhiteBalance", "",
             "0:Auto,1:Daylight,2:Shade,3:Tungsten,4:Fluorescent,5:Manual"),
    MakerRow(0x001D, "FocalLength", "Focal Length (.1 mm)"),
    MakerRow(0x001F, "Saturation", "", "0:-1,1:Normal,2:+1"),
    MakerRow(0x0020, "Contrast", "", "0:-1,1:Normal,2:+1"),
    MakerRow(0x0021, "Sharpness", "", "0:-1,1:Normal,2:+1"),
    MakerRow(0x0E00, "PIM", "\tPrint Image Matching Info"),
    MakerRow(0x2000, "Skip"),
    MakerRow(0x2001, "Skip"),
    MakerRow(0x2002, "Skip"),
    MakerRow(0x2003, "Skip"),
    MakerRow(0x2011, "WhiteBalanceBias", "White Balance Bias"),
    MakerRow(0x2013, "Skip"),
    MakerRow(0x2012, "WhiteBalance", "White Balance", "0:Manual,1:Auto,4:Flash,12:Flash"),
    MakerRow(0x2021, "Skip"),
    MakerRow(0x2022, "ObjectDistance", "Object Distance (mm)"),
    MakerRow(0x2023, "Skip"),
    MakerRow(0x2031, "Skip"),
    MakerRow(0x2032, "Skip"),
    MakerRow(0x2033, "Skip"),
    MakerRow(0x2034, "FlashDistance", "Flash Distance"),
    MakerRow(0x3000, "RecordMode", "Record Mode", "2:Normal"),
    MakerRow(0x3001, "SelfTimer", "Self Timer", "0:Off,1:On"),
    MakerRow(0x3002, "Quality", "", "1:Economy,2:Normal,3:Fine"),
    MakerRow(0x3003, "FocusMode", "Focus Mode", "1:Fixed,3:Auto Focus,6:Multi-Area Auto Focus"),
    MakerRow(0x3005, "Skip"),
    MakerRow(0x3006, "TimeZone", "Time Zone"),
    MakerRow(0x3007, "BestshotMode", "Bestshot Mode", "0:Off,1:On"),
    MakerRow(0x3011, "Skip"),
    MakerRow(0x3012, "Skip"),
    MakerRow(0x3013, "Skip"),
    MakerRow(0x3014, "CCDSensitivity", "CCD Sensitivity"),
    MakerRow(0x3015, "ColorMode", "Color Mode", "0:Off,1:On"),
    MakerRow(0x3016, "Enhancement", "", "0:Off,1:On"),
    MakerRow(0x3017, "Filter", "", "0:Off,1:On"),
    MakerRow(0x3018, "Skip"),
    MakerRow(0x3019, "Skip"),
    MakerRow(0x301A, "Skip"),
    MakerRow(0x301B, "Skip"),
};

}  // namespace

// The span takes its length from the array, so a row added above needs no count changed. It refers
// to the rows without copying them.
const std::span<const TTagEntry> Casio1TagTable(Casio1Rows);
const std::span<const TTagEntry> Casio2TagTable(Casio2Rows);

// Picks the tag table and the directory's start from the note's first bytes. ms.ExifInfo must be
// set and its MakerNoteBytes filled before the call, as the pointer is followed unchecked.
TMakerLayout CasioLayout(const TmsInfo& ms) {
  // A note shorter than three bytes yields a shorter view, which simply fails to match. On a match
  // the directory starts at 6, past three letters and three zero bytes, while the offset rule
  // stays that of the plain form.
  if (std::string_view(ms.ExifInfo->MakerNoteBytes).substr(0, 3) == "QVC")
    return {Casio2TagTable, TOffsetRule{true, 0}, 6};
  // Any note without the prefix ends here, even an empty one.
  return {Casio1TagTable, TOffsetRule{true, 0}, 0};
}
