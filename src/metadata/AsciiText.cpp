/*
 * Upper-cases text and writes fixed-width hexadecimal without consulting the locale.
 */
#include "AsciiText.h"

std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = UpperAsciiChar(c);
  return upper;
}

void AppendHexByte(std::string& out, std::uint8_t b) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  // High nibble first: 0xE1 picks digits 14 and 1, "E1".
  out += Digits[b >> 4];
  out += Digits[b & 15];
}

std::string Hex4(std::uint16_t v) {
  std::string text;
  // Shifting puts the high byte first on any machine.
  AppendHexByte(text, std::uint8_t(v >> 8));
  AppendHexByte(text, std::uint8_t(v & 0xFF));
  return text;
}
