#pragma once

// The small text helpers of the reader: its names and labels are ASCII.

#include <cstdint>
#include <string>
#include <string_view>

// Equal when ASCII letters are compared without case; other bytes compare as
// they are.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);
// ASCII letters upper-cased; other bytes as they are.
std::string UpperAscii(std::string_view text);
// A byte as two upper-case hexadecimal digits, appended.
void AppendHexByte(std::string& out, std::uint8_t b);
// A tag number as four upper-case hexadecimal digits ("0132").
std::string Hex4(std::uint16_t v);
