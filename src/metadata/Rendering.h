#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

struct TReadContext;

// Between the components of a value of several numbers.
inline constexpr std::string_view ValueSeparator = ", ";

// printf-style formatting of one value with a pattern holding one
// conversion and literal text around it ("%%" is a percent sign). "f"
// conversions round to at most 15 significant digits and then to the
// decimals asked for, halves away from zero on the decimal digits, and use
// the separator given; the width pads with blanks on the left.
std::string FormatFloat(std::string_view pattern, double value, std::string_view separator);
// The same for a pattern with several conversions, which take the values in
// order ("%0.0f:%0.0f:%0.0f"); a conversion beyond the last value takes 0.
std::string FormatFloats(std::string_view pattern, std::initializer_list<double> values,
                         std::string_view separator);
std::string FormatInt(std::string_view pattern, long long value, std::string_view separator);
std::string FormatText(std::string_view pattern, const std::string& text);
// FormatFloat appending to out, for texts built in place.
void AppendFormatFloat(std::string& out, std::string_view pattern, double value,
                       std::string_view separator);

std::string DecodeValue(const std::string& list, const std::string& key);
double ParseFraction(const std::string& text);
// At most this many characters, control characters shown as ".".
inline constexpr std::size_t PrintableLimit = 50;
std::string PrintableText(const std::string& text);
// PrintableText of a text, in its own buffer.
void MakePrintable(std::string& text);
std::string HexDump(std::string_view bytes);

std::string RenderComponents(TReadContext& context, const std::string& text);
std::string RenderGpsCoordinate(TReadContext& context, const std::string& text);
std::string RenderGpsTime(TReadContext& context, const std::string& text);
std::string RenderFlash(TReadContext& context, const std::string& text);
std::string RenderShutterSpeed(TReadContext& context, const std::string& text);
std::string RenderWideText(TReadContext& context, const std::string& text);
