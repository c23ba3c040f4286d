#include "Format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <span>
#include <vector>

namespace {

// One printf conversion: flags, width, precision and the conversion letter.
struct TConversion {
  bool LeftAlign = false;
  bool ZeroPad = false;
  bool Plus = false;
  bool Space = false;
  bool Alternate = false;
  int Width = 0;
  int Precision = -1;  // -1: not given
  char Letter = 0;
};

// Reads the conversion after a '%' at pattern[i]; on success i is left on the
// conversion letter. Unknown letters leave the text as literal.
bool ParseConversion(std::string_view pattern, std::size_t& i, TConversion& conv) {
  std::size_t j = i + 1;
  for (; j < pattern.size(); ++j) {
    const char c = pattern[j];
    if (c == '-')
      conv.LeftAlign = true;
    else if (c == '0')
      conv.ZeroPad = true;
    else if (c == '+')
      conv.Plus = true;
    else if (c == ' ')
      conv.Space = true;
    else if (c == '#')
      conv.Alternate = true;
    else
      break;
  }
  // Widths and precisions are capped: the patterns are the program's own,
  // the cap only keeps a stray one from asking for megabytes.
  constexpr int Cap = 400;
  for (; j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9'; ++j)
    conv.Width = std::min(Cap, conv.Width * 10 + (pattern[j] - '0'));
  if (j < pattern.size() && pattern[j] == '.') {
    conv.Precision = 0;
    for (++j; j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9'; ++j)
      conv.Precision = std::min(Cap, conv.Precision * 10 + (pattern[j] - '0'));
  }
  while (j < pattern.size() && (pattern[j] == 'l' || pattern[j] == 'h' || pattern[j] == 'L')) ++j;
  if (j >= pattern.size()) return false;
  switch (pattern[j]) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 's':
      conv.Letter = pattern[j];
      i = j;
      return true;
    default:
      return false;
  }
}

// Appends body (sign first, if any) padded to the conversion's width.
void AppendPadded(std::string& out, const TConversion& conv, std::string_view body, bool numeric) {
  const std::size_t width = std::size_t(conv.Width);
  if (body.size() >= width) {
    out += body;
  } else if (conv.LeftAlign) {
    out += body;
    out.append(width - body.size(), ' ');
  } else if (conv.ZeroPad && numeric && body.find_first_of("0123456789") != body.npos) {
    std::size_t sign = (!body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' '));
    out += body.substr(0, sign);
    out.append(width - body.size(), '0');
    out += body.substr(sign);
  } else {
    out.append(width - body.size(), ' ');
    out += body;
  }
}

// Pads the body that stands in out from start on, as AppendPadded would
// have written it.
void PadInPlace(std::string& out, std::size_t start, const TConversion& conv, bool numeric) {
  const std::size_t width = std::size_t(conv.Width);
  const std::size_t length = out.size() - start;
  if (length >= width) return;
  const std::size_t pad = width - length;
  const std::string_view body = std::string_view(out).substr(start);
  if (conv.LeftAlign) {
    out.append(pad, ' ');
  } else if (conv.ZeroPad && numeric && body.find_first_of("0123456789") != body.npos) {
    const bool sign = body[0] == '-' || body[0] == '+' || body[0] == ' ';
    out.insert(start + sign, pad, '0');
  } else {
    out.insert(start, pad, ' ');
  }
}

// Decimal digits of a finite, non-zero magnitude: Digits[0] stands at
// 10^Exponent, each next digit one place lower. No leading or trailing zeros
// are required; Count digits are held.
struct TDecimal {
  char Digits[32];
  int Count = 0;
  int Exponent = 0;
};

// Rounds to keep digits (keep >= 0), halves away from zero judged on the
// decimal digits; a carry out of the first digit raises the exponent.
void RoundDecimal(TDecimal& d, int keep) {
  if (keep >= d.Count) return;
  const bool up = d.Digits[keep] >= '5';
  d.Count = keep;
  if (!up) return;
  int k = keep - 1;
  while (k >= 0 && d.Digits[k] == '9') --k;
  if (k < 0) {
    d.Digits[0] = '1';
    d.Count = 1;
    d.Exponent += 1;
  } else {
    d.Digits[k] += 1;
    d.Count = k + 1;
  }
}

// The shortest decimal text that reads back as the same double, as digits
// and an exponent: the decimal digits the value is judged on.
TDecimal ShortestDecimal(double magnitude) {
  char buf[40];
  TDecimal d;
  if (magnitude < 1e15 && magnitude == std::floor(magnitude)) {
    // A whole number below 10^15 reads back from its own digits and from no
    // shorter text: those are its shortest digits, without the search.
    const auto res = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint64_t>(magnitude));
    const int length = int(res.ptr - buf);
    d.Exponent = length - 1;
    d.Count = length;
    while (d.Count > 1 && buf[d.Count - 1] == '0') --d.Count;
    std::copy_n(buf, d.Count, d.Digits);
    return d;
  }
  const auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
  const char* p = buf;
  for (; p < res.ptr && *p != 'e'; ++p)
    if (*p != '.') d.Digits[d.Count++] = *p;
  int exponent = 0;
  if (p < res.ptr) std::from_chars(*(p + 1) == '+' ? p + 2 : p + 1, res.ptr, exponent);
  d.Exponent = exponent;
  return d;
}

// The rounding below without the shortest digits, where the binary value
// decides it alike: magnitude * 10^decimals is below 10^9 and its fraction
// is not within 10^-4 of one half. Those digits and their cut to 15
// significant digits differ from the value by less than 10^-5 there, so
// they round to the same whole number. False when it cannot tell.
bool RoundDecimalQuickly(double magnitude, int decimals, TDecimal& d) {
  static constexpr double Scale[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  if (decimals < 0 || decimals > 9) return false;
  const double scaled = magnitude * Scale[decimals];
  if (!(scaled < 1e9)) return false;
  const double whole = std::floor(scaled);
  const double fraction = scaled - whole;  // exact
  if (std::fabs(fraction - 0.5) <= 1e-4) return false;
  const auto n = static_cast<std::uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
  d.Count = 0;
  if (n == 0) return true;
  const auto res = std::to_chars(d.Digits, d.Digits + sizeof d.Digits, n);
  d.Count = int(res.ptr - d.Digits);
  d.Exponent = d.Count - 1 - decimals;
  return true;
}

// printf "%.<decimals>f" with the rounding of this reader: at most 15
// significant digits, then the requested decimals, halves away from zero on
// the decimal digits at each step (0.03125 gives 0.0313 at four decimals).
void AppendFixed(std::string& out, double value, int decimals, const TConversion& conv,
                 std::string_view separator) {
  if (std::isnan(value)) {
    out += "nan";
    return;
  }
  const bool negative = std::signbit(value);
  if (std::isinf(value)) {
    out += negative ? "-inf" : (conv.Plus ? "+inf" : "inf");
    return;
  }
  TDecimal d;
  if (value != 0 && !RoundDecimalQuickly(std::fabs(value), decimals, d)) {
    d = ShortestDecimal(std::fabs(value));
    RoundDecimal(d, 15);
    const int keep = d.Exponent + decimals + 1;
    if (keep < 0) {
      d.Count = 0;
    } else if (keep == 0) {
      // Only the first digit, one place below the last decimal, decides.
      if (d.Digits[0] >= '5') {
        d.Digits[0] = '1';
        d.Count = 1;
        d.Exponent = -decimals;
      } else {
        d.Count = 0;
      }
    } else {
      RoundDecimal(d, keep);
    }
  }
  // A value that rounds to zero shows no minus sign.
  if (negative && d.Count > 0)
    out += '-';
  else if (conv.Plus)
    out += '+';
  else if (conv.Space)
    out += ' ';
  const auto digitAt = [&d](int exponent) {
    const int i = d.Exponent - exponent;
    return (d.Count > 0 && i >= 0 && i < d.Count) ? d.Digits[i] : '0';
  };
  if (d.Count == 0 || d.Exponent < 0) {
    out += '0';
  } else {
    for (int e = d.Exponent; e >= 0; --e) out += digitAt(e);
  }
  if (decimals > 0 || conv.Alternate) out += separator;
  for (int e = -1; e >= -decimals; --e) out += digitAt(e);
}

// A C-locale number text with its point replaced by the decimal separator.
void AppendWithSeparator(std::string& out, std::string_view text, std::string_view separator) {
  const std::size_t point = text.find('.');
  if (point == text.npos) {
    out += text;
  } else {
    out += text.substr(0, point);
    out += separator;
    out += text.substr(point + 1);
  }
}

// Other floating conversions ("%e", "%g") go through the C library, with the
// reader's decimal separator put in.
void AppendCFloat(std::string& out, double value, const TConversion& conv,
                  std::string_view separator) {
  char format[16] = "%.*";
  format[3] = conv.Letter;
  format[4] = 0;
  char buf[512];
  const int precision = conv.Precision < 0 ? 6 : conv.Precision;
  const int n = std::snprintf(buf, sizeof buf, format, precision, value);
  std::string_view text(buf, n < 0 ? 0 : std::min<std::size_t>(std::size_t(n), sizeof buf - 1));
  AppendWithSeparator(out, text, separator);
}

void AppendInteger(std::string& out, long long value, const TConversion& conv) {
  char buf[32];
  std::to_chars_result res;
  if (conv.Letter == 'x' || conv.Letter == 'X' || conv.Letter == 'u') {
    const auto u = static_cast<unsigned long long>(value);
    res = std::to_chars(buf, buf + sizeof buf, u, conv.Letter == 'u' ? 10 : 16);
    if (conv.Letter == 'X')
      for (char* p = buf; p < res.ptr; ++p)
        if (*p >= 'a' && *p <= 'f') *p = char(*p - 'a' + 'A');
  } else {
    if (value >= 0 && conv.Plus)
      out += '+';
    else if (value >= 0 && conv.Space)
      out += ' ';
    res = std::to_chars(buf, buf + sizeof buf, value);
  }
  out.append(buf, res.ptr);
}

// Saturating, NaN-safe conversion of a double for an integer conversion.
long long TruncateToInteger(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 9223372036854775807.0) return std::numeric_limits<long long>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<long long>::min();
  return static_cast<long long>(value);
}

void AppendShortest(std::string& out, double value, std::string_view separator) {
  char buf[40];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  std::string_view text(buf, std::size_t(res.ptr - buf));
  AppendWithSeparator(out, text, separator);
}

// One value for a conversion: a number or a text.
struct TArgument {
  enum { Float, Integer, Text } Kind = Integer;
  double FloatValue = 0;
  long long IntegerValue = 0;
  std::string_view TextValue;
};

TArgument FloatArgument(double v) {
  TArgument a;
  a.Kind = TArgument::Float;
  a.FloatValue = v;
  return a;
}

TArgument IntegerArgument(long long v) {
  TArgument a;
  a.Kind = TArgument::Integer;
  a.IntegerValue = v;
  return a;
}

TArgument TextArgument(std::string_view v) {
  TArgument a;
  a.Kind = TArgument::Text;
  a.TextValue = v;
  return a;
}

void AppendConversion(std::string& out, const TConversion& conv, const TArgument& arg,
                      std::string_view separator) {
  const char c = conv.Letter;
  const bool numeric = c != 's';
  if (c == 's') {
    std::string_view text = arg.TextValue;
    std::string number;
    if (arg.Kind == TArgument::Float) {
      AppendShortest(number, arg.FloatValue, separator);
      text = number;
    } else if (arg.Kind == TArgument::Integer) {
      AppendInteger(number, arg.IntegerValue, TConversion{});
      text = number;
    }
    if (conv.Precision >= 0 && std::size_t(conv.Precision) < text.size())
      text = text.substr(0, std::size_t(conv.Precision));
    AppendPadded(out, conv, text, false);
    return;
  }
  if (arg.Kind == TArgument::Text) {
    // A number conversion given a text: the text goes in as it is.
    AppendPadded(out, conv, arg.TextValue, false);
    return;
  }
  const double asFloat = arg.Kind == TArgument::Float ? arg.FloatValue : double(arg.IntegerValue);
  const long long asInteger =
      arg.Kind == TArgument::Integer ? arg.IntegerValue : TruncateToInteger(arg.FloatValue);
  // The number is written in place and then padded to the width.
  const std::size_t start = out.size();
  switch (c) {
    case 'f':
    case 'F':
      AppendFixed(out, asFloat, conv.Precision < 0 ? 6 : conv.Precision, conv, separator);
      break;
    case 'e':
    case 'E':
    case 'g':
    case 'G':
      AppendCFloat(out, asFloat, conv, separator);
      break;
    default:
      AppendInteger(out, asInteger, conv);
      break;
  }
  PadInPlace(out, start, conv, numeric);
}

// Formats a pattern whose conversions take the arguments in order; a
// conversion beyond the last argument takes 0 (or an empty text). The text is
// appended to out.
void AppendPattern(std::string& out, std::string_view pattern, std::span<const TArgument> args,
                   std::string_view separator) {
  std::size_t next = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c != '%') {
      // Literal text up to the next conversion, in one piece.
      const std::size_t end = std::min(pattern.find('%', i), pattern.size());
      out.append(pattern, i, end - i);
      i = end - 1;
      continue;
    }
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    TConversion conv;
    std::size_t j = i;
    if (!ParseConversion(pattern, j, conv)) {
      out += c;
      continue;
    }
    const TArgument missing = conv.Letter == 's' ? TextArgument({}) : IntegerArgument(0);
    AppendConversion(out, conv, next < args.size() ? args[next] : missing, separator);
    ++next;
    i = j;
  }
}

std::string FormatPattern(std::string_view pattern, std::span<const TArgument> args,
                          std::string_view separator) {
  std::string out;
  // Room for short numbers up front: a long pattern then grows its text once.
  out.reserve(pattern.size() + 8 * args.size());
  AppendPattern(out, pattern, args, separator);
  return out;
}
}  // namespace

std::string FormatFloat(std::string_view pattern, double value, std::string_view separator) {
  const TArgument arg = FloatArgument(value);
  return FormatPattern(pattern, std::span(&arg, 1), separator);
}

std::string FormatFloats(std::string_view pattern, std::initializer_list<double> values,
                         std::string_view separator) {
  // The renderers pass three values: those stay on the stack.
  constexpr std::size_t OnStack = 8;
  if (values.size() > OnStack) {
    std::vector<TArgument> args;
    args.reserve(values.size());
    for (double v : values) args.push_back(FloatArgument(v));
    return FormatPattern(pattern, args, separator);
  }
  std::array<TArgument, OnStack> args;
  std::size_t n = 0;
  for (double v : values) args[n++] = FloatArgument(v);
  return FormatPattern(pattern, std::span(args.data(), n), separator);
}

void AppendFormatFloat(std::string& out, std::string_view pattern, double value,
                       std::string_view separator) {
  const TArgument arg = FloatArgument(value);
  AppendPattern(out, pattern, std::span(&arg, 1), separator);
}

std::string FormatInt(std::string_view pattern, long long value, std::string_view separator) {
  const TArgument arg = IntegerArgument(value);
  return FormatPattern(pattern, std::span(&arg, 1), separator);
}

std::string FormatText(std::string_view pattern, const std::string& text) {
  // A text conversion writes no number, so no decimal separator either.
  const TArgument arg = TextArgument(text);
  return FormatPattern(pattern, std::span(&arg, 1), ".");
}

void AppendFormatText(std::string& out, std::string_view pattern, std::string_view text,
                      std::string_view separator) {
  const TArgument arg = TextArgument(text);
  AppendPattern(out, pattern, std::span(&arg, 1), separator);
}
