// The renderers of EXIF and GPS values whose numbers mean more than they
// show (EXIF 2.2): flash bits, APEX shutter speeds, coordinates, wide text.
#include <cmath>

#include "Errors.h"
#include "Format.h"
#include "ReadContext.h"
#include "Rendering.h"
#include "TextParsing.h"

std::string RenderComponents(TReadContext&, const std::string& text) {
  // The input is the quoted UNDEFINED text: the component codes (EXIF 2.2,
  // ComponentsConfiguration) stand right after the opening quote.
  static constexpr const char* Names[] = {"", "Y", "Cb", "Cr", "R", "G", "B"};
  std::string out;
  for (std::size_t i = 1; i <= 4 && i < text.size(); ++i) {
    const auto code = static_cast<unsigned char>(text[i]);
    if (code >= 1 && code <= 6) out += Names[code];
  }
  return out;
}

std::string RenderGpsCoordinate(TReadContext& context, const std::string& text) {
  double degrees, minutes, seconds;
  ReadThreeFractions(text, degrees, minutes, seconds);
  if (seconds == 0) {
    // Seconds of 0 mean the minutes carry a decimal fraction.
    seconds = ((minutes - std::trunc(minutes)) * 100) * 0.6;
    minutes = std::trunc(minutes);
  }
  return FormatFloats("%0.0f Degrees %0.0f Minutes %0.0f Seconds", {degrees, minutes, seconds},
                      context.DecimalSeparator);
}

std::string RenderGpsTime(TReadContext& context, const std::string& text) {
  double hours, minutes, seconds;
  ReadThreeFractions(text, hours, minutes, seconds);
  return FormatFloats("%0.0f:%0.0f:%0.0f", {hours, minutes, seconds}, context.DecimalSeparator);
}

std::string RenderFlash(TReadContext&, const std::string& text) {
  // EXIF 2.2, Flash: bit 0 fired, bits 1-2 return, bits 3-4 mode, bit 5
  // function present, bit 6 red-eye.
  const std::int32_t v = ReadInt32OrFail(text);
  std::string out = (v & 1) ? "On" : "Off";
  switch (v & 6) {
    case 2:
      out += ", UNKNOWN";
      break;
    case 4:
      out += ", no strobe return";
      break;
    case 6:
      out += ", strobe return";
      break;
  }
  switch (v & 24) {
    case 8:
      out += ", forced";
      break;
    case 16:
      out += ", surpressed";
      break;
    case 24:
      out += ", auto mode";
      break;
  }
  if (v & 32) out += ", no flash function";
  if (v & 64) out += ", red-eye reduction";
  return out;
}

std::string RenderShutterSpeed(TReadContext& context, const std::string& text) {
  // APEX: the shutter-speed value x stands for an exposure of 2^-x seconds.
  const double x = ParseFraction(text);
  const double t = std::exp2(-x);
  if (x <= -1024 || !std::isfinite(t))
    throw ReaderError("shutter speed value " + text + " is out of range");
  const double rate = std::nearbyint(1 / t);  // halves to even
  if (!(rate < 9223372036854775808.0))
    throw ReaderError("shutter speed value " + text + " is out of range");
  std::string out = FormatFloat("%4.4f sec", t, context.DecimalSeparator);
  if (t <= 0.5) out += FormatInt(" (1/%d)", static_cast<long long>(rate), context.DecimalSeparator);
  return out;
}

std::string RenderWideText(TReadContext&, const std::string& text) {
  // The low byte of each little-endian 16-bit character is every odd field;
  // the last field is never read.
  std::string out;
  std::string_view rest = text;
  std::size_t field = 1;
  for (std::size_t comma = rest.find(','); comma != rest.npos; comma = rest.find(','), ++field) {
    if (field % 2 == 1) {
      const std::int32_t v = ReadInt32OrFail(rest.substr(0, comma));
      if (v & 0xFF) out += static_cast<char>(v & 0xFF);
    }
    rest.remove_prefix(comma + 1);
  }
  return out;
}
