#include "AsciiText.h"

#include <algorithm>

namespace {

constexpr char UpperAsciiChar(char c) {
  return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

}  // namespace

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return UpperAsciiChar(x) == UpperAsciiChar(y);
         });
}

std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = UpperAsciiChar(c);
  return upper;
}

void AppendHexByte(std::string& out, std::uint8_t b) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  out += Digits[b >> 4];
  out += Digits[b & 15];
}

std::string Hex4(std::uint16_t v) {
  std::string text;
  AppendHexByte(text, std::uint8_t(v >> 8));
  AppendHexByte(text, std::uint8_t(v & 0xFF));
  return text;
}
