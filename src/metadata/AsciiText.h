#pragma once

// The small text helpers of the reader: its names and labels are ASCII.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr char UpperAsciiChar(char c) {
  return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// Equal when ASCII letters are compared without case; other bytes compare as
// they are. Inline: lookups by name compare every entry.
inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (UpperAsciiChar(a[i]) != UpperAsciiChar(b[i])) return false;
  return true;
}
// ASCII letters upper-cased; other bytes as they are.
std::string UpperAscii(std::string_view text);
// A byte as two upper-case hexadecimal digits, appended.
void AppendHexByte(std::string& out, std::uint8_t b);
// A tag number as four upper-case hexadecimal digits ("0132").
std::string Hex4(std::uint16_t v);
