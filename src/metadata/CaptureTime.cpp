#include "CaptureTime.h"

#include <bit>
#include <cstring>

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

// A plain date, eight bytes at a time as a load from memory gives them:
// the byte at a digit's place and the byte elsewhere (a separator, or past
// the 19 bytes). The form itself is '0' at a digit (a digit is '0' with its
// low four bits 0 to 9).
constexpr std::string_view DateForm = "0000:00:00 00:00:00";
constexpr std::uint64_t FormWord(std::size_t at, unsigned char digit, unsigned char other,
                                 bool ownSeparators = false) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    const char c = at + i < DateForm.size() ? DateForm[at + i] : '\0';
    const unsigned char byte = c == '0'        ? digit
                               : ownSeparators ? static_cast<unsigned char>(c)
                                               : other;
    word |=
        std::uint64_t(byte) << (std::endian::native == std::endian::little ? 8 * i : 8 * (7 - i));
  }
  return word;
}

// The words of the check, made once: the form, the bits that must be 0,
// the digits' low bits, the 6 that carries a value over 9 into bit 4.
struct TDateWords {
  std::uint64_t Form[3], High[3], Low[3], Six[3], Carry[3];
};
constexpr TDateWords DateWords = [] {
  TDateWords w{};
  for (std::size_t k = 0; k < 3; ++k) {
    w.Form[k] = FormWord(8 * k, '0', 0, true);
    w.High[k] = FormWord(8 * k, 0xF0, 0xFF);
    w.Low[k] = FormWord(8 * k, 0x0F, 0x00);
    w.Six[k] = FormWord(8 * k, 0x06, 0x00);
    w.Carry[k] = FormWord(8 * k, 0x10, 0x00);
  }
  return w;
}();

std::optional<std::string_view> PlainDateTimeText(std::string_view raw, std::int64_t bytes) {
  if (std::int64_t(raw.size()) != bytes || (bytes != 19 && (bytes != 20 || raw[19] != '\0')))
    return std::nullopt;
  // Every one of the 19 bytes is checked, so none the general way would
  // alter gets through; three words, no branch per byte: it runs for every
  // photo. Bytes past the 19th are not part of the form.
  char copy[24] = {};
  std::memcpy(copy, raw.data(), 19);
  std::uint64_t bad = 0;
  for (std::size_t k = 0; k < 3; ++k) {
    std::uint64_t word;
    std::memcpy(&word, copy + 8 * k, 8);
    // Zero where the byte is the form's; a digit leaves only its low bits.
    const std::uint64_t d = word ^ DateWords.Form[k];
    // High bits anywhere but in a digit's low four, and at a digit a value
    // over 9 (no carry crosses a byte).
    bad |= (d & DateWords.High[k]) |
           (((d & DateWords.Low[k]) + DateWords.Six[k]) & DateWords.Carry[k]);
  }
  if (bad != 0) return std::nullopt;
  return raw.substr(0, 19);
}

std::int32_t SubSecMilliseconds(std::string_view digits) {
  std::int32_t ms = 0;
  for (std::size_t i = 0; i < 3; ++i)
    ms = ms * 10 + (i < digits.size() && IsDigit(digits[i]) ? digits[i] - '0' : 0);
  return ms;
}
