// The text of a value: tEndInd's conversions of a value in its block's byte order,
// the text a value is rendered to and the display text of an entry.
#include <algorithm>
#include <bit>
#include <charconv>

#include "AsciiText.h"
#include "Errors.h"
#include "Format.h"
#include "ImgData.h"
#include "ReadContext.h"
#include "Rendering.h"
#include "TextParsing.h"
#include "TiffTags.h"

namespace {

void AppendDecimal(std::string& out, std::int32_t value) {
  char buf[16];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
}

}  // namespace

std::string PrintableText(const std::string& text) {
  std::string out(text, 0, std::min(PrintableLimit, text.size()));
  MakePrintable(out);
  return out;
}

void MakePrintable(std::string& text) {
  if (text.size() > PrintableLimit) text.resize(PrintableLimit);
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 32) c = '.';
}

std::string HexDump(std::string_view bytes) {
  constexpr std::size_t Limit = 16;
  std::string out;
  const std::size_t n = std::min(Limit, bytes.size());
  out.reserve(n * 3 + 3);
  for (std::size_t i = 0; i < n; ++i) {
    AppendHexByte(out, static_cast<std::uint8_t>(bytes[i]));
    out += ' ';
  }
  if (bytes.size() > Limit) out += "...";
  return out;
}

// ---------------------------------------------------------------------------
// Value conversions of tEndInd

std::int32_t tEndInd::ValueAsInteger(std::string_view bytes) const {
  std::uint32_t value = 0;
  if (BigEndian) {
    for (const char c : bytes) value = value << 8 | static_cast<unsigned char>(c);
  } else {
    for (auto it = bytes.rbegin(); it != bytes.rend(); ++it)
      value = value << 8 | static_cast<unsigned char>(*it);
  }
  return static_cast<std::int32_t>(value);
}

double tEndInd::ValueAsNumber(std::string_view raw, std::uint16_t type) const {
  switch (type) {
    case kByte:
    case kShort:
    case kLong:
    case kSByte:
    case kSShort:
    case kSLong:
      return ValueAsInteger(raw);
    case kRational:
    case kSRational: {
      const std::int32_t numerator = ValueAsInteger(raw.substr(0, 4));
      const std::int32_t denominator =
          ValueAsInteger(raw.substr(std::min<std::size_t>(4, raw.size()), 4));
      return denominator == 0 ? 0.0 : double(numerator) / double(denominator);
    }
    case kFloat:
      // FLOAT and DOUBLE: the IEEE value of the first component, in the
      // block's byte order; too few bytes give 0.
      if (raw.size() < 4) return 0;
      return std::bit_cast<float>(static_cast<std::uint32_t>(ValueAsInteger(raw.substr(0, 4))));
    case kDouble: {
      if (raw.size() < 8) return 0;
      const auto low = static_cast<std::uint32_t>(ValueAsInteger(raw.substr(BigEndian ? 4 : 0, 4)));
      const auto high =
          static_cast<std::uint32_t>(ValueAsInteger(raw.substr(BigEndian ? 0 : 4, 4)));
      return std::bit_cast<double>(std::uint64_t(high) << 32 | low);
    }
    default:
      return 0;
  }
}

std::string tEndInd::RenderValue(const TReadContext& context, std::string_view raw,
                                 std::uint16_t type, const std::string& list,
                                 const std::string& pattern) const {
  std::string text;
  RenderValueTo(context, text, raw, type, list, pattern);
  return text;
}

void tEndInd::RenderValueTo(const TReadContext& context, std::string& out, std::string_view raw,
                            std::uint16_t type, std::string_view list,
                            std::string_view pattern) const {
  out.clear();
  const std::size_t size = std::size_t(ValueTypeSize(type));
  if (size == 0) {
    out += '0';
    return;
  }
  const bool textPattern = !pattern.empty() && pattern.find("%s") != pattern.npos;
  if (!pattern.empty() && !textPattern) {
    // The pattern takes the value as a number: the components' text would
    // not be shown.
    AppendFormatFloat(out, pattern, ValueAsNumber(raw, type), context.DecimalSeparator);
    return;
  }
  // With a "%s" pattern the components go in a text of their own first.
  std::string components;
  std::string& text = textPattern ? components : out;
  constexpr std::size_t MaxComponents = 128;
  const std::size_t count = std::min(MaxComponents, raw.size() / size);
  const bool decode = !list.empty() && context.UseRenderers;
  for (std::size_t k = 0; k < count; ++k) {
    const std::string_view component = raw.substr(k * size, size);
    if (!text.empty()) text += ValueSeparator;
    switch (type) {
      case kByte:
      case kShort:
      case kLong:
      case kSByte:
      case kSShort:
      case kSLong: {
        const std::int32_t v = ValueAsInteger(component);
        if (decode) {
          char buf[16];
          const auto res = std::to_chars(buf, buf + sizeof buf, v);
          text += DecodeValueView(list, std::string_view(buf, std::size_t(res.ptr - buf)));
        } else {
          AppendDecimal(text, v);
        }
        break;
      }
      case kRational:
      case kSRational:
        // Lists are not applied to rationals: no tag pairs the two, and a
        // list key is a whole number.
        AppendDecimal(text, ValueAsInteger(component.substr(0, 4)));
        text += '/';
        AppendDecimal(text, ValueAsInteger(component.substr(4, 4)));
        break;
      case kFloat:
      case kDouble:
        text += "-9999.99";
        break;
      default:  // ASCII and UNDEFINED are not numbers
        text += '?';
        break;
    }
  }
  if (textPattern) {
    AppendFormatText(out, pattern, components, context.DecimalSeparator);
  }
}

std::string tEndInd::EntryDisplayText(TReadContext& context, const TTagEntry& row,
                                      std::uint16_t type, std::int64_t bytes,
                                      const std::string& raw) const {
  std::string text;
  EntryDisplayTextTo(context, text, row, type, bytes, raw);
  return text;
}

std::optional<std::string_view> tEndInd::PlainAsciiDisplay(std::string_view raw,
                                                           std::int64_t bytes) {
  if (bytes < 0) return std::nullopt;
  // As EntryDisplayTextTo cuts it: without its terminator, to the shown
  // characters; MakePrintable would change only a control byte.
  std::size_t n = std::size_t(std::min<std::int64_t>(bytes, std::int64_t(raw.size())));
  if (n > 0 && std::int64_t(n) == bytes && raw[n - 1] == '\0') --n;
  n = std::min(n, PrintableLimit);
  for (std::size_t i = 0; i < n; ++i)
    if (static_cast<unsigned char>(raw[i]) < 32) return std::nullopt;
  return raw.substr(0, n);
}

void tEndInd::EntryDisplayTextTo(TReadContext& context, std::string& out, const TTagEntry& row,
                                 std::uint16_t type, std::int64_t bytes,
                                 std::string_view raw) const {
  const bool renders = row.Tag != 0 && row.Renderer != nullptr && context.UseRenderers;
  // Without a renderer only the first PrintableLimit characters are shown,
  // so only those are copied.
  const std::size_t shown = renders ? raw.size() + 2 : PrintableLimit;
  if (type == kAscii) {
    // Drops the terminating NUL (TIFF 6.0: ASCII ends in one). Several
    // cameras count a date as 19 bytes, without it: a last byte that is not
    // a NUL is text. A value the block cut short stays whole.
    std::size_t n = std::size_t(std::min<std::int64_t>(bytes, std::int64_t(raw.size())));
    if (n > 0 && std::int64_t(n) == bytes && raw[n - 1] == '\0') --n;
    out.assign(raw.data(), std::min(n, shown));
  } else if (type == kUndefined) {
    // A double quote, the bytes before the first NUL, a double quote; what
    // lies past the shown characters is cut below.
    const std::string_view head = raw.substr(0, shown - 1);
    out.clear();
    out += '"';
    out.append(head.substr(0, head.find('\0')));
    out += '"';
  } else {
    RenderValueTo(context, out, raw, type, row.DecodeList, row.FormatText);
  }
  if (renders) {
    try {
      out = row.Renderer(context, out);
      return;
    } catch (const ReaderError&) {
      // One value a renderer cannot read shows as plain text instead of
      // ending the walk of its directory.
    }
  }
  MakePrintable(out);
}
