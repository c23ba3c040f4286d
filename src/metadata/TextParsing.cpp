#include "TextParsing.h"

#include <limits>

#include "Errors.h"

// A signed 32-bit decimal integer, blanks allowed before it; anything else
// (an empty text, trailing characters, overflow) is not an integer.
bool ReadInt32(std::string_view text, std::int32_t& value) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  std::int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > std::int64_t(1) << 31) return false;
  }
  const std::int64_t signedValue = negative ? -magnitude : magnitude;
  if (signedValue > std::numeric_limits<std::int32_t>::max()) return false;
  value = std::int32_t(signedValue);
  return true;
}

std::int32_t ReadInt32OrFail(std::string_view text) {
  std::int32_t value = 0;
  if (!ReadInt32(text, value))
    throw ReaderError("'" + std::string(text) + "' is not a valid integer value");
  return value;
}

namespace {

// Blanks and control characters.
constexpr bool IsTrimmed(char c) {
  return static_cast<unsigned char>(c) <= 32;
}

}  // namespace

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsTrimmed(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsTrimmed(text.back())) text.remove_suffix(1);
  return text;
}

double ParseFractionView(std::string_view text) {
  text = Trim(text);
  std::string_view whole, fraction = text;
  const std::size_t blank = text.find(' ');
  std::int32_t a = 0;
  if (blank != text.npos) {
    whole = text.substr(0, blank);
    fraction = text.substr(blank + 1);
    if (!ReadInt32(whole, a)) return 0;
  }
  const std::size_t slash = fraction.find('/');
  if (slash == fraction.npos) return 0;
  std::int32_t b = 0, c = 0;
  if (!ReadInt32(fraction.substr(0, slash), b) || !ReadInt32(fraction.substr(slash + 1), c) ||
      c == 0)
    return 0;
  // a * c + b wraps in 32 bits, as the stored rationals do; unsigned keeps it
  // defined.
  const auto numerator =
      static_cast<std::int32_t>(std::uint32_t(a) * std::uint32_t(c) + std::uint32_t(b));
  return double(numerator) / double(c);
}

// Splits off the part before the first ", " and the at most 64 characters
// after that comma; with no ", " the part is empty and the rest is the first
// 64 characters.
std::string_view SplitComponent(std::string_view& text) {
  constexpr std::size_t RestLimit = 64;
  const std::size_t p = text.find(", ");
  if (p == text.npos) {
    text = text.substr(0, RestLimit);
    return {};
  }
  const std::string_view part = text.substr(0, p);
  text = text.substr(p + 1, RestLimit);
  return part;
}

void ReadThreeFractions(std::string_view text, double& first, double& second, double& third) {
  first = ParseFractionView(SplitComponent(text));
  second = ParseFractionView(SplitComponent(text));
  third = ParseFractionView(text);
}

std::string_view DecodeValueView(std::string_view list, std::string_view key) {
  key = Trim(key);
  // The first ",key:" in ",list,": the key where a comma or the start of the
  // list stands before it and a colon after it.
  for (std::size_t p = list.find(key); p != list.npos; p = list.find(key, p + 1)) {
    const std::size_t colon = p + key.size();
    if ((p == 0 || list[p - 1] == ',') && colon < list.size() && list[colon] == ':') {
      const std::size_t end = list.find(',', colon + 1);
      return list.substr(colon + 1, end == list.npos ? list.npos : end - colon - 1);
    }
  }
  return {};
}

std::string DecodeValue(const std::string& list, const std::string& key) {
  return std::string(DecodeValueView(list, key));
}

double ParseFraction(const std::string& text) {
  return ParseFractionView(text);
}

std::string_view ListField(std::string_view text, int n) {
  std::size_t start = 0;
  for (int i = 1; i < n; ++i) {
    const auto comma = text.find(',', start);
    if (comma == std::string_view::npos) return {};
    start = comma + 1;
  }
  const auto end = text.find(',', start);
  return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}
