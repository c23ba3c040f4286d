#include "CaptureTime.h"

namespace {

// The value up to its terminator; what follows it is padding.
std::string_view UpToTerminator(std::string_view raw) {
  const std::size_t end = raw.find('\0');
  return end == std::string_view::npos ? raw : raw.substr(0, end);
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::string TCaptureTime::Text() const {
  if (DateTime.empty()) return {};
  std::string text = DateTime;
  if (!SubSec.empty()) text += '.' + SubSec;
  if (!Zone.empty()) text += ' ' + Zone;
  return text;
}

std::string ValidSubSec(std::string_view raw) {
  std::string_view text = UpToTerminator(raw);
  // Fixed-width writers pad the digits with blanks after them.
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty() || text.size() > 9) return {};
  for (const char c : text)
    if (!IsDigit(c)) return {};
  return std::string(text);
}

std::optional<std::int32_t> ParseZone(std::string_view raw) {
  const std::string_view text = UpToTerminator(raw);
  if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':' ||
      !IsDigit(text[1]) || !IsDigit(text[2]) || !IsDigit(text[4]) || !IsDigit(text[5]))
    return std::nullopt;
  const int hours = (text[1] - '0') * 10 + (text[2] - '0');
  const int minutes = (text[4] - '0') * 10 + (text[5] - '0');
  if (hours > 14 || minutes > 59) return std::nullopt;
  const std::int32_t total = hours * 60 + minutes;
  return text[0] == '-' ? -total : total;
}

std::optional<std::string_view> PlainDateTimeText(std::string_view raw, std::int64_t bytes) {
  if (std::int64_t(raw.size()) != bytes || (bytes != 19 && (bytes != 20 || raw[19] != '\0')))
    return std::nullopt;
  // Digits everywhere but at the separators: every one of the 19 bytes is
  // checked, so none the general way would alter gets through. Unrolled,
  // without a branch per byte: it runs for every photo.
  const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
  constexpr int Digits[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
  unsigned bad = 0;
  for (const int i : Digits) bad |= unsigned(p[i] - '0') > 9 ? 1U : 0U;
  bad |= unsigned(p[4] ^ ':') | unsigned(p[7] ^ ':') | unsigned(p[10] ^ ' ') |
         unsigned(p[13] ^ ':') | unsigned(p[16] ^ ':');
  if (bad != 0) return std::nullopt;
  return raw.substr(0, 19);
}

std::int32_t SubSecMilliseconds(std::string_view digits) {
  std::int32_t ms = 0;
  for (std::size_t i = 0; i < 3; ++i)
    ms = ms * 10 + (i < digits.size() && IsDigit(digits[i]) ? digits[i] - '0' : 0);
  return ms;
}
