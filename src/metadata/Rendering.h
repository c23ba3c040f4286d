#pragma once

#include <string>
#include <string_view>

// Reader-wide settings. UseRenderers is never changed by the application.
extern bool UseRenderers;
extern const std::string ValueSeparator;  // ", "

// The decimal separator used in every number the reader writes; the
// application sets it from the user's locale. Default ".".
void SetDecimalSeparator(std::string separator);
const std::string& DecimalSeparator();

// printf-style formatting of one value with a pattern holding exactly one
// conversion. "f" conversions round halves away from zero on the decimal
// digits and use DecimalSeparator().
std::string FormatFloat(std::string_view pattern, double value);
std::string FormatInt(std::string_view pattern, long long value);
std::string FormatText(std::string_view pattern, const std::string& text);

std::string DecodeValue(const std::string& list, const std::string& key);
double ParseFraction(const std::string& text);
std::string PrintableText(const std::string& text);
std::string HexDump(std::string_view bytes);

std::string RenderComponents(const std::string& text);
std::string RenderGpsCoordinate(const std::string& text);
std::string RenderGpsTime(const std::string& text);
std::string RenderFlash(const std::string& text);
std::string RenderShutterSpeed(const std::string& text);
std::string RenderWideText(const std::string& text);
