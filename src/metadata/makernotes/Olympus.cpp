// Olympus maker notes: "OLYMP\0" and a version, then a directory at byte 8
// whose offsets count from the EXIF block's TIFF header; or, in the newer form
// of the cameras after about 2004, "OLYMPUS\0", the note's own byte order
// and a version, then a directory at byte 12 whose offsets count from the
// start of the maker note.
#include "MakerNote.h"
#include "MakerTable.h"

namespace {

const TTagEntry OlympusRows[] = {
    MakerRow(0x0200, "SpecialMode"),
    MakerRow(0x0201, "JpegQual", "", "1:SQ,2:HQ,3:SHQ,4:Raw"),
    MakerRow(0x0202, "Macro", "", "0=Normal,1:Macro;"),
    MakerRow(0x0203, "Skip"),
    MakerRow(0x0204, "DigiZoom", "Digital Zoom Ratio"),
    MakerRow(0x0205, "Skip"),
    MakerRow(0x0206, "Skip"),
    MakerRow(0x0207, "Firmware"),
    MakerRow(0x0208, "PictInfo", "Picture Info"),
    MakerRow(0x0209, "CameraID", "Camera ID"),
    MakerRow(0x0F00, "Skip"),
    MakerRow(0x1004, "FlashMode", "Flash Mode"),
    MakerRow(0x1006, "Bracket"),
    MakerRow(0x100B, "FocusMode", "Focus Mode"),
    MakerRow(0x100C, "FocusDistance", "Focus Distance"),
    MakerRow(0x100D, "Zoom"),
    MakerRow(0x100E, "MacroFocus", "Macro Focus"),
    MakerRow(0x100F, "Sharpness"),
    MakerRow(0x1011, "ColorMatrix", "Color Matrix"),
    MakerRow(0x1012, "BlackLevel", "Black Level"),
    MakerRow(0x1015, "WhiteBalance", "White Balance"),
    MakerRow(0x1017, "RedBias", "Red Bias"),
    MakerRow(0x1018, "BlueBias", "Blue Bias"),
    MakerRow(0x101A, "SerialNumber"),
    MakerRow(0x1023, "FlashBias", "Flash Bias"),
    MakerRow(0x1029, "Contrast"),
    MakerRow(0x102A, "SharpnessFactor", "Sharpness Factor"),
    MakerRow(0x102B, "ColorControl", "Color Control"),
    MakerRow(0x102C, "ValidBits", "Valid Bits"),
    MakerRow(0x102D, "Coring", "Coring Filter"),
    MakerRow(0x102E, "FinalWidth", "Final Width"),
    MakerRow(0x102F, "FinalHeight", "Final Height"),
    MakerRow(0x1034, "CompressionRatio", "Compression Ratio"),
};

}  // namespace

const std::span<const TTagEntry> OlympusTagTable(OlympusRows);

TMakerLayout OlympusLayout(const TmsInfo& ms) {
  const std::string_view note = ms.ExifInfo->MakerNoteBytes;
  if (note.substr(0, 8) == std::string_view("OLYMPUS\0", 8)) {
    const std::string_view order = note.substr(8, 2);
    if (order == "II" || order == "MM")
      return {OlympusTagTable, TOffsetRule{false, 0}, 12, order == "II", order == "MM"};
  }
  return {OlympusTagTable, TOffsetRule{true, 0}, 8};
}
