// Nikon maker notes: the early "Nikon" form with its own tags, the newer form
// with an embedded TIFF header, and the plain directory of the first Coolpix
// models.
#include <algorithm>
#include <string>
#include <string_view>

#include "Format.h"
#include "MakerNote.h"
#include "MakerTable.h"
#include "ReadContext.h"
#include "TextParsing.h"

namespace {

const TTagEntry Nikon1Rows[] = {
    MakerRow(0x0002, "FamilyID"),
    MakerRow(
        0x0003, "Quality", "",
        "1:Vga Basic,2:Vga Normal,3:Vga Fine,4:SXGA Basic,5:SXGA Normal,6:SXGA Fine10:2 Mpixel "
        "Basic,11:2 Mpixel Normal,12:2 Mpixel Fine"),
    MakerRow(0x0004, "ColorMode", "", "1:Color,2:Monochrome"),
    MakerRow(0x0005, "ImageAdjustment", "", "0:Normal,1:Bright+,2:Bright-,3:Contrast+,4:Contrast-"),
    MakerRow(0x0006, "ISOSpeed", "", "0:ISO80,2:ISO160,4:ISO320,5:ISO100"),
    MakerRow(0x0007, "WhiteBalance", "",
             "0:Auto,1:Preset,2:Daylight,3:Incandescense,4:Fluorescence,5:Cloudy,6:SpeedLight"),
    MakerRow(0x0008, "Focus"),
    MakerRow(0x0009, "Skip"),
    MakerRow(0x000A, "DigitalZoom"),
    MakerRow(0x000B, "Converter", "", "0:Not used,1:Used"),
    MakerRow(0x0F00, "Skip"),
};

const TTagEntry Nikon3Rows[] = {
    MakerRow(0x0001, "FamilyID", "Family ID"),
    MakerRow(0x0002, "ISOSpeed", "ISO Speed"),
    MakerRow(0x0003, "ColorMode", "Color Mode"),
    MakerRow(0x0004, "Quality"),
    MakerRow(0x0005, "WhiteBalance", "White Balance"),
    MakerRow(0x0006, "ImageSharpening", "Image Sharpening"),
    MakerRow(0x0007, "FocusMode", "Focus Mode"),
    MakerRow(0x0008, "FlashSetting", "Flash Setting"),
    MakerRow(0x0009, "AutoFlashMode", "Auto Flash Mode"),
    MakerRow(0x000A, "Skip"),
    MakerRow(0x000B, "WhiteBiasValue", "White Bias Value"),
    MakerRow(0x000F, "DigitalZoom", "Digital Zoom"),
    MakerRow(0x0010, "Skip"),
    MakerRow(0x0011, "Skip"),
    MakerRow(0x0080, "ImageAdjustment", "Image Adjustment"),
    MakerRow(0x0081, "ImageAdjustment", "Image Adjustment"),
    MakerRow(0x0082, "Adapter"),
    MakerRow(0x0084, "LensInformation", "Lens information", "", RenderNikonLens),
    MakerRow(0x0085, "ManualFocusDistance", "Manual Focus Distance"),
    MakerRow(0x0086, "DigitalZoom", "Digital Zoom"),
    MakerRow(0x0088, "FocusArea", "Focus Area"),
    MakerRow(0x0089, "Mode"),
    MakerRow(0x008D, "ColorMode", "Color Mode", "", RenderNikonColorMode),
    MakerRow(0x008F, "SceneMode", "Scene Mode"),
    MakerRow(0x0092, "HueAdjustment", "Hue Adjustment"),
    MakerRow(0x0094, "Saturation"),
    MakerRow(0x0095, "NoiseReduction", "Noise Reduction"),
    MakerRow(0x0F00, "Skip"),
};

// The letter after the model's first blank ("E" of "COOLPIX E995", "D" of
// "NIKON D90"), or its first letter when it has no blank; 0 when the blank
// ends the model.
char ModelSeriesLetter(const std::string& model) {
  const auto blank = model.find(' ');
  if (blank == std::string::npos) return model.empty() ? '\0' : model.front();
  return blank + 1 < model.size() ? model[blank + 1] : '\0';
}

}  // namespace

const std::span<const TTagEntry> Nikon1TagTable(Nikon1Rows);
const std::span<const TTagEntry> Nikon3TagTable(Nikon3Rows);

TMakerLayout NikonLayout(const TmsInfo& ms) {
  const TImageInfo& image = *ms.ExifInfo;
  // EXIF versions after 2.10 go with the newer notes; a NEF read as TIFF
  // carries no version, but its model is a D-series body.
  const bool newer =
      std::string_view(image.VersionText) > std::string_view("0210") ||
      (image.VersionText.empty() && ms.FromTiff && ModelSeriesLetter(image.CameraModel) == 'D');
  if (newer) {
    // "Nikon\0" and a version, then a TIFF header at byte 10 that the offsets
    // count from.
    return {Nikon3TagTable, TOffsetRule{false, 10}, 18, false};
  }
  if (std::string_view(image.MakerNoteBytes).substr(0, 5) == "Nikon")
    return {Nikon1TagTable, TOffsetRule{true, 0}, 8, false};
  return {Nikon3TagTable, TOffsetRule{true, 0}, 0, false};
}

std::string RenderNikonColorMode(TReadContext&, const std::string& text) {
  // The text of an ASCII value begins with its double quote.
  const std::string mode = text.substr(std::min<std::size_t>(1, text.size()), 5);
  if (mode == "MODE1") return "Mode1 (sRGB)";
  if (mode == "MODE2") return "Mode 2 (Adobe RGB)";
  if (mode == "MODE3") return "Mode 3 (sRGB): higher saturation";
  return mode;
}

std::string RenderNikonLens(TReadContext& context, const std::string& text) {
  // Four rationals: shortest and longest focal length, then the F-numbers at
  // those two ends.
  std::string_view rest = text;
  double v[4];
  for (int i = 0; i < 3; ++i) v[i] = ParseFractionView(SplitComponent(rest));
  v[3] = ParseFractionView(rest);
  const std::string& sep = context.DecimalSeparator;
  return FormatFloat("%0.1f", v[0], sep) + "-" + FormatFloat("%0.1f", v[1], sep) + "(mm)  " +
         FormatFloat("F%0.1f", v[2], sep) + "-" + FormatFloat("F%0.1f", v[3], sep);
}
