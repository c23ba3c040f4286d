// Canon maker notes: a plain directory at byte 0 whose offsets count from the
// EXIF block's TIFF header. Three of its entries pack many settings into one
// list of 16-bit numbers; their renderers write a listing line per setting
// and offer each setting as an entry of its own.
#include <cstdint>
#include <string>
#include <string_view>

#include "MakerNote.h"
#include "MakerTable.h"
#include "ReadContext.h"
#include "TextParsing.h"

namespace {

const TTagEntry CanonRows[] = {
    MakerRow(0x0000, "Skip"),
    MakerRow(0x0001, "ExposureInfo1", "", "", RenderCanonSettings),
    MakerRow(0x0002, "Skip"),
    MakerRow(0x0003, "Skip"),
    MakerRow(0x0004, "ExposureInfo2", "", "", RenderCanonShotInfo),
    MakerRow(0x0006, "ImageType"),
    MakerRow(0x0007, "FirmwareVersion"),
    MakerRow(0x0008, "ImageNumber"),
    MakerRow(0x0009, "OwnerName"),
    MakerRow(0x000A, "Skip"),
    MakerRow(0x000B, "Skip"),
    MakerRow(0x000C, "CameraSerialNumber"),
    MakerRow(0x000D, "Skip"),
    MakerRow(0x000E, "Skip"),
    MakerRow(0x000F, "CustomFunctions", "", "", RenderCanonCustomFunctions),
    MakerRow(0x0010, "Skip"),
};

// One setting packed in a list: its label, its element (counted from 0) and,
// for a coded setting, the list that names its values.
struct TSubField {
  const char* Label;
  int Element;
  const char* DecodeList;  // nullptr: the element is shown as it is
};

// The camera settings. The self-timer is kept in element 2, next to the
// macro mode in element 1.
constexpr TSubField CameraSettings[] = {
    {"Macro mode", 1, "1:Macro,2:Normal"},
    {"Self Timer", 2, nullptr},
    {"Compression Rate", 3, "0:SuperFine,1:Fine,2:Normal,3:Basic,5:SuperFine"},
    {"Flash Mode", 4,
     "0:Not fired,1:Auto,2:On,3:Red-eye,4:Slow sync,5:Auto+red-eye,6:On+red eye,16:External "
     "flash"},
    {"Drive Mode", 5, "0:Single,1:Continuous"},
    {"Focus Mode", 7, "0:One-Shot,1:AI Servo,2:AI Focus,3:MF,4:Single,5:Continuous,6:MF"},
    {"Image Size", 10, "0:Large,1:Medium,2:Small,4:5MPixel,5:2 MPixel,6:1.5 MPixel"},
    {"Easy Shoot", 11,
     "0:Full Auto,1:Manual,2:Landscape,3:Fast Shutter,4:Slow Shutter,5:Night,6:B&W,7:Sepia,8:"
     "Portrait,9:Sports,10:Macro/Close-Up,11:Pan Focus"},
    {"Contrast", 13, "65535:Low,0:Normal,1:High"},
    {"Saturation", 14, "65535:Low,0:Normal,1:High"},
    {"Sharpness", 15, "65535:Low,0:Normal,1:High"},
    {"CCD ISO", 16, "0:Not used,15:auto,16:50,17:100,18:200,19:400"},
    {"Metering Mode", 17, "65535:Low,0:Normal,1:High"},
    {"AF Point", 19, "65535:Low,0:Normal,1:High"},
    {"Exposure Mode", 20, "65535:Low,0:Normal,1:High"},
    {"Long focal", 23, nullptr},
    {"Short focal", 24, nullptr},
    {"Focal Units", 25, nullptr},
    {"Flash Details", 28, nullptr},
    {"Focus Mode", 32, "65535:Low,0:Normal,1:High"},
};

constexpr TSubField ShotInfo[] = {
    {"White balance", 7, "0:Auto,1:Sunny,2:Cloudy,3:Tungsten,4:Flourescent,5:Flash,6:Custom"},
    {"Sequence Number", 8, nullptr},
    {"OpticalZoom Step", 10, nullptr},
    {"AF point", 13, nullptr},
    {"Flash bias", 15,
     "65472:-2 EV,65484:-1.67 EV,65488:-1.50 EV,65492:-1.33 EV,65504:-1 EV,65516:-0.67 "
     "EV,65520:-0.50 EV,65524:-0.33 EV,0:0 EV,12:0.33 EV,16:0.50 EV,20:0.67 EV,32:1 EV,44:1.33 "
     "EV,48:1.50 EV,52:1.67 EV,64:2 EV"},
    {"Distance", 18, nullptr},
};

// Custom function n (1 to 15) is row n - 1.
constexpr TSubField CustomFunctions[] = {
    {"Noise Reduction", 1, "0: Off,1: On"},
    {"Shutter AE Lock Button", 2, "0:AF/AE lock,1:AE lock/AF,2:AF/AF lock,3:AE+release/AE+AF"},
    {"Mirror Lockup", 3, "0:Disable,1:Enable"},
    {"Exposure Level", 4, "0:1/2 stop,1:1/3 stop"},
    {"AF Assist", 5, "0:On (auto),1:Off"},
    {"AV Shutter Speed", 6, "0:Automatic,1: 1/200 (fixed)"},
    {"AEB Sequence", 7,
     "0:0, -, + / Enabled1: 0, -, + / Disabled,2: -, 0, + / Enabled,3: -, 0, + / Disabled"},
    {"Shutter Sync", 8, "0:1st-curtain sync,1: 2nd-curtain sync"},
    {"Lens AF Button", 9, "0:AF stop,1:Operate AF,2:Lock AE and start timer"},
    {"Fill Flash Reduction", 10, "0:Enable,1:Disable"},
    {"Menu Return", 11, "0:Top,1:Previous (volatile),2:Previous"},
    {"Set Button", 12, "0:Not assigned,1:Change quality,2:Change ISO speed,3:Select parameters"},
    {"Sensor Cleaning", 13, "0:Disable,1:Enable"},
    {"Superimposed Display", 14, "0: On,1: Off"},
    {"Shutter Release w/o CF Card", 15, "0:Enable,1:Disable"},
};

// A line for one setting, and the same setting offered as a text entry of the
// image being decoded. A value that shows nothing gives neither.
std::string SubFieldLine(const TReadContext& context, const char* label, const std::string& value) {
  if (Trim(value).empty()) return {};
  context.AddReplyEntry(label, value);
  return "\r\n" + std::string(label) + " = " + value;
}

std::string RenderSubFields(TReadContext& context, const std::string& text,
                            std::span<const TSubField> fields) {
  context.RendererWroteLines = true;
  std::string lines;
  for (const TSubField& f : fields) {
    const std::string element(ListField(text, f.Element + 1));
    lines +=
        SubFieldLine(context, f.Label, f.DecodeList ? DecodeValue(f.DecodeList, element) : element);
  }
  return lines;
}

}  // namespace

const std::span<const TTagEntry> CanonTagTable(CanonRows);

TMakerLayout CanonLayout(const TmsInfo&) {
  return {CanonTagTable, TOffsetRule{true, 0}, 0};
}

std::string RenderCanonSettings(TReadContext& context, const std::string& text) {
  return RenderSubFields(context, text, CameraSettings);
}

std::string RenderCanonShotInfo(TReadContext& context, const std::string& text) {
  return RenderSubFields(context, text, ShotInfo);
}

std::string RenderCanonCustomFunctions(TReadContext& context, const std::string& text) {
  context.RendererWroteLines = true;
  std::string lines;
  std::size_t start = 0;
  // One element more than there are commas; the first, the list's length,
  // is below 256 and so names no function.
  for (;;) {
    const auto comma = text.find(',', start);
    const std::string_view element = std::string_view(text).substr(
        start, comma == std::string::npos ? std::string::npos : comma - start);
    std::int32_t a = 0;
    if (ReadInt32(element, a)) {
      // Each element holds the function number in its high byte and the
      // setting in its low byte.
      const std::int32_t function = a / 256;
      const std::int32_t setting = a - 256 * function;
      if (function >= 1 && function <= 15) {
        const TSubField& f = CustomFunctions[function - 1];
        lines += SubFieldLine(context, f.Label, DecodeValue(f.DecodeList, std::to_string(setting)));
      }
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return lines;
}
