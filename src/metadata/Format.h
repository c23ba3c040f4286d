#pragma once

// printf-style formatting of the numbers the reader writes, with the read's
// decimal separator.

#include <initializer_list>
#include <string>
#include <string_view>

// One value with a pattern holding one conversion and literal text around it
// ("%%" is a percent sign). "f" conversions round to at most 15 significant
// digits and then to the decimals asked for, halves away from zero on the
// decimal digits, and use the separator given; the width pads with blanks on
// the left.
std::string FormatFloat(std::string_view pattern, double value, std::string_view separator);
// The same for a pattern with several conversions, which take the values in
// order ("%0.0f:%0.0f:%0.0f"); a conversion beyond the last value takes 0.
std::string FormatFloats(std::string_view pattern, std::initializer_list<double> values,
                         std::string_view separator);
std::string FormatInt(std::string_view pattern, long long value, std::string_view separator);
std::string FormatText(std::string_view pattern, const std::string& text);
// FormatFloat and FormatText appending to out, for texts built in place.
void AppendFormatFloat(std::string& out, std::string_view pattern, double value,
                       std::string_view separator);
void AppendFormatText(std::string& out, std::string_view pattern, std::string_view text,
                      std::string_view separator);
