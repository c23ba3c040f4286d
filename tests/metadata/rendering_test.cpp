/*
 * Checks how metadata values become display text, from number formatting up to whole directory
 * entries. The cases build on one another: pattern formatting and text helpers come first, then
 * the conversion of raw bytes in either byte order, then the renderers, and last the entry path
 * that joins them all. Raw values are written as byte literals or built by small packing helpers,
 * and results are compared with exact strings. Tests that depend on the decimal separator run once
 * with a point and once with a comma, sharing a fixture that holds the separator and adapts the
 * expected texts.
 */
#include "Rendering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>

#include "Errors.h"
#include "ImgData.h"
#include "TagTables.h"

using namespace std::string_view_literals;

namespace {

// Numbers of `size` bytes in the given byte order.
std::string Pack(std::initializer_list<long long> values, int size, bool bigEndian) {
  // Negative values work because the cast to unsigned keeps the two's complement bits: -1 with
  // size 4 gives FF FF FF FF. Bits above the requested size are dropped without a check.
  std::string s;
  for (long long v : values) {
    const auto u = static_cast<unsigned long long>(v);
    for (int i = 0; i < size; ++i) {
      // The first byte written is the highest one in big-endian order and the lowest one
      // otherwise. For 0x0102 in two bytes the big-endian shifts are 8 then 0, giving 01 02, and
      // the little-endian shifts are 0 then 8, giving 02 01.
      const int shift = 8 * (bigEndian ? size - 1 - i : i);
      s += static_cast<char>((u >> shift) & 0xFF);
    }
  }
  return s;
}

// Takes a flat list in which numerator and denominator alternate, so {28, 10} is one value of
// eight bytes, 28/10. An odd number of items would leave half a rational at the end.
std::string Rationals(std::initializer_list<long long> numbersAndDenominators, bool bigEndian) {
  return Pack(numbersAndDenominators, 4, bigEndian);
}

// Sets only the byte order. That is enough for the conversions tested here, because they receive
// their bytes as an argument instead of reading them from a block.
tEndInd Reader(bool bigEndian) {
  tEndInd r;
  r.BigEndian = bigEndian;
  return r;
}

// Puts the separator under test in place of every "." that stands between
// two digits of an expected text (other dots are text, such as the ones
// that stand for control bytes).
std::string WithSeparator(const std::string& text, const std::string& separator) {
  // A plain range comparison also works for negative char values such as \xB0, for which
  // std::isdigit would be undefined unless the value were cast first.
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The neighbour bounds are tested before the neighbours are read, so a dot at either end is
    // simply copied. With a comma, "F2.8" becomes "F2,8" while "Canon...." stays as it is.
    if (text[i] == '.' && i > 0 && i + 1 < text.size() && digit(text[i - 1]) && digit(text[i + 1]))
      out += separator;
    else
      out += text[i];
  }
  return out;
}

// Reads with the decimal separator under test.
class RenderingTest : public ::testing::TestWithParam<const char*> {
 protected:
  // Runs before each test body on a fresh fixture, so a test may change Context without affecting
  // the next one.
  void SetUp() override { Context.DecimalSeparator = GetParam(); }
  TReadContext Context;
  std::string Sep(const char* text) const { return WithSeparator(text, GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Separators, RenderingTest, ::testing::Values(".", ","),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so the separators are spelled out as words.
                           return std::string(info.param[0] == '.' ? "Point" : "Comma");
                         });

// ---------------------------------------------------------------------------
// Number formatting

TEST_P(RenderingTest, FormatFloatRoundsHalvesAwayOnDecimalDigits) {
  struct Case {
    const char* Pattern;
    double Value;
    const char* Expected;  // with "." for the separator
  };
  // Rounding works on decimal digits, not on the binary value. 1.005 is stored slightly below
  // itself, but cut to 15 significant digits it reads 1.00500000000000, and the half then rounds
  // away from zero to 1.01. Width only pads: "5.80" has four characters and gains one blank under
  // %5.2f, while "123.46" has six and keeps them all.
  const Case cases[] = {
      {"%4.4f", 0.03125, "0.0313"},
      {"%4.4f", 0.031249999999999997, "0.0313"},  // 15 significant digits first
      {"%4.4f", 0.0078125, "0.0078"},
      {"%0.0f", 2.5, "3"},
      {"%0.0f", -2.5, "-3"},
      {"%0.0f", 0.5, "1"},
      {"%0.0f", 0.49, "0"},
      {"%0.0f", 27.000000000000004, "27"},
      {"%0.2f", 1.005, "1.01"},  // binary 1.00499999...; printf says 1.00
      {"%0.2f", 2.675, "2.68"},
      {"%0.1f", 0.15, "0.2"},
      {"%0.2f", 9.999, "10.00"},
      {"%0.2f", 0.0, "0.00"},
      {"%0.2f", -0.001, "0.00"},  // no minus sign on a zero
      {"%0.2f", -1.234, "-1.23"},
      {"%0.3f", 0.0005, "0.001"},
      {"%0.3f", 0.0004999, "0.000"},
      {"%4.4f", 1e-7, "0.0000"},
      {"%0.0f", 123456789012345678.0, "123456789012346000"},
      {"%0.1f", 1e20, "100000000000000000000.0"},
      {"%5.2f", 5.8, " 5.80"},
      {"%5.2f", 72, "72.00"},
      {"%5.2f", 123.456, "123.46"},
      {"%8.3f", 3.14159, "   3.142"},
      {"%-8.3f|", 3.14159, "3.142   |"},
      {"%08.3f", -3.14159, "-003.142"},
      {"F%0.1f", 2.8, "F2.8"},
      {"%5.2f mm", 28, "28.00 mm"},
      {"%5.2f mm", 5.8, " 5.80 mm"},
      {"%f", 1.5, "1.500000"},
      {"100%% %0.0f", 7, "100% 7"},
      {"no conversion", 7, "no conversion"},
      {"%0.1f", INFINITY, "inf"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatFloat(c.Pattern, c.Value, GetParam()), Sep(c.Expected))
        << c.Pattern << " " << c.Value;
}

// Across magnitudes the fixed text reads back as the value, to the half unit
// of its last decimal (plus the 15-digit cut).
TEST(Formatting, FixedTextReadsBackAsTheValue) {
  // The fixed seed makes the engine deliver the same sequence on every run, so a failing value can
  // be reproduced with the same standard library.
  std::mt19937_64 random(12345);
  std::uniform_real_distribution<double> mantissa(-10, 10);
  std::uniform_int_distribution<int> exponent(-12, 25);
  std::uniform_int_distribution<int> decimals(0, 8);
  for (int i = 0; i < 20000; ++i) {
    // Magnitudes reach about 1e26, far beyond what 15 digits can hold exactly, and go down to
    // values that vanish at eight decimals.
    const double v = mantissa(random) * std::pow(10.0, exponent(random));
    const int d = decimals(random);
    const std::string pattern = "%0." + std::to_string(d) + "f";
    const std::string text = FormatFloat(pattern, v, ".");
    // Also rules out exponent notation, padding and "inf". The ASSERT forms leave the test at the
    // first bad text, since the checks below could not interpret it.
    ASSERT_EQ(text.find_first_not_of("-0123456789."), text.npos) << text;
    const std::size_t point = text.find('.');
    // With no decimals the point itself must be missing, and that counts as 0 here. Otherwise the
    // digits after the point must number exactly d.
    ASSERT_EQ(point == text.npos ? 0 : text.size() - point - 1, std::size_t(d)) << text;
    const double back = std::strtod(text.c_str(), nullptr);
    // The first term is the half unit of the last decimal, 0.005 for d = 2, with a little slack
    // for binary error. The second covers the 15-digit cut, whose relative error is at most 5e-15;
    // it dominates for large values, allowing 1e6 at 1e20.
    EXPECT_LE(std::fabs(back - v), 0.5 * std::pow(10.0, -d) * (1 + 1e-9) + 1e-14 * std::fabs(v))
        << pattern << " " << v << " -> " << text;
  }
}

TEST_P(RenderingTest, FormatFloatsTakesValuesInOrder) {
  // Each conversion consumes the next value, so 18, 55, 3.5 and 5.6 land in the four places from
  // left to right. The text between them, including the literal "F" and the double blank, is
  // copied.
  EXPECT_EQ(FormatFloats("%0.1f-%0.1f(mm)  F%0.1f-F%0.1f", {18, 55, 3.5, 5.6}, GetParam()),
            Sep("18.0-55.0(mm)  F3.5-F5.6"));
  EXPECT_EQ(FormatFloats("%0.0f:%0.0f:%0.0f", {14, 5}, GetParam()), "14:5:0");  // missing value: 0
}

TEST(Formatting, IntegerAndTextConversions) {
  // The letter in the pattern decides the form, not the type of the argument: an integer under
  // %0.1f is printed as 3.0, and under %X in upper-case hexadecimal.
  EXPECT_EQ(FormatInt(" (1/%d)", 128, "."), " (1/128)");
  EXPECT_EQ(FormatInt("%d", -2147483648LL, "."), "-2147483648");
  EXPECT_EQ(FormatInt("%5d|%%", 42, "."), "   42|%");
  EXPECT_EQ(FormatInt("%X", 255, "."), "FF");
  EXPECT_EQ(FormatInt("%0.1f", 3, "."), "3.0");
  EXPECT_EQ(FormatText("%s sec", "1/60"), "1/60 sec");
  EXPECT_EQ(FormatText("%s mm", ""), " mm");
  EXPECT_EQ(FormatText("[%4s]", "ab"), "[  ab]");
  // An integer conversion drops the fraction instead of rounding, so 3.9 gives 3, where %0.0f
  // would give 4.
  EXPECT_EQ(FormatFloat("%d", 3.9, "."), "3");
  // A stray '%' that starts no conversion stays as it is.
  EXPECT_EQ(FormatText("50% %s", "x"), "50% x");
  EXPECT_EQ(FormatFloat("%", 1, "."), "%");
}

// ---------------------------------------------------------------------------
// Text helpers

TEST(DecodeValue, MatchesWholeKeysOnly) {
  struct Case {
    const char* List;
    const char* Key;
    const char* Expected;
  };
  // The key is trimmed before the search, and the text runs from the first colon after it to the
  // next comma, which is why "a:b" comes back whole. An empty result is ambiguous: key 3 has no
  // entry, while "1:" has an entry with empty text.
  const Case cases[] = {
      {"0:Normal,1:Soft,2:Hard", "1", "Soft"},
      {"0:Normal,1:Soft,2:Hard", " 1 ", "Soft"},
      {"0:Normal,1:Soft,2:Hard", "\t1\n", "Soft"},
      {"0:Normal,1:Soft,2:Hard", "0", "Normal"},
      {"0:Normal,1:Soft,2:Hard", "2", "Hard"},
      {"0:Normal,1:Soft,2:Hard", "3", ""},
      {"0:Normal,1:Soft,2:Hard", "", ""},
      {"11:Eleven,1:One", "1", "One"},  // ",1:" does not match ",11:"
      {"0:Unidentified,10:Flash,17:Std A", "17", "Std A"},
      {"1:,2:Two", "1", ""},
      {"", "1", ""},
      {"0:Normal", "0:Normal", ""},
      {"5:a:b,6:c", "5", "a:b"},
      {"5:x, 6:y", "6", ""},  // a blank after a comma hides the entry
  };
  for (const Case& c : cases)
    EXPECT_EQ(DecodeValue(c.List, c.Key), c.Expected) << c.List << " / " << c.Key;
}

TEST(ParseFraction, WholeNumberAndFraction) {
  struct Case {
    std::string_view Text;
    double Expected;
  };
  // The result is (whole * denominator + numerator) / denominator, so a minus sign on the whole
  // part does not carry over to the fraction: "-1 1/2" is (-1 * 2 + 1) / 2 = -0.5. The sum is kept
  // in 32 bits: "2147483647 1/2" gives 4294967295, which wraps to -1 and yields -0.5. Text that
  // does not parse, and a zero denominator, both give 0.
  const Case cases[] = {
      {"1 1/2", 1.5},
      {"-1 1/2", -0.5},
      {"3/4", 0.75},
      {"  3/4 \0"sv, 0.75},
      {"+3/4", 0.75},
      {"-3/4", -0.75},
      {"3/-4", -0.75},
      {"1/ 2", 0},      // the blank splits off "1/" as the whole part
      {"1  1/2", 1.5},  // blanks before the digits are allowed
      {"1 1/ 2", 1.5},
      {"5", 0},
      {"3/0", 0},
      {"", 0},
      {"/2", 0},
      {"1/", 0},
      {"1 /2", 0},
      {"1/2 ", 0.5},  // trimmed first
      {"1/2x", 0},
      {"x 1/2", 0},
      {"1.5/2", 0},
      {"1/2/3", 0},
      {"- 1/2", 0},
      {"2147483647/1", 2147483647.0},
      {"-2147483648/1", -2147483648.0},
      {"2147483648/1", 0},  // out of 32-bit range: not an integer
      {"99999999999999999999/1", 0},
      {"65536 1/65536", 1.0 / 65536},  // the numerator wraps in 32 bits
      {"2147483647 1/2", -0.5},
  };
  // The string is built from a view, so the NUL at the end of one case reaches the parser instead
  // of ending the text early.
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(ParseFraction(std::string(c.Text)), c.Expected) << c.Text;
}

TEST(PrintableText, CutsAtFiftyAndReplacesControls) {
  EXPECT_EQ(PrintableText(std::string(60, 'a')), std::string(50, 'a'));
  EXPECT_EQ(PrintableText("abc"), "abc");
  EXPECT_EQ(PrintableText(""), "");
  // The explicit length 9 keeps the bytes after the embedded NUL. Only bytes below 0x20 turn into
  // dots; 0x7F, 0xB0 and 0xFF stay, so the comparison must treat bytes as unsigned, or the last
  // two would count as negative and be replaced.
  EXPECT_EQ(PrintableText(std::string("a\0b\x1F\x20\x7F\xB0\xFF\n", 9)), "a.b. \x7F\xB0\xFF.");
  // Puts the control byte at the fiftieth place, the last one kept. It must still be replaced,
  // while "yz" after it is cut.
  std::string long_with_control(49, 'x');
  long_with_control += "\x01yz";
  EXPECT_EQ(PrintableText(long_with_control), std::string(49, 'x') + ".");
}

TEST(HexDump, SixteenBytesAtMost) {
  // Every byte gives two upper-case digits and a blank, and the blank after the last byte stays in
  // the result.
  EXPECT_EQ(HexDump("\x01\xAB"sv), "01 AB ");
  EXPECT_EQ(HexDump(""), "");
  std::string expected;
  for (int i = 0; i < 16; ++i) expected += "00 ";
  EXPECT_EQ(HexDump(std::string(16, '\0')), expected);
  // The seventeenth byte is not shown; the dots directly follow the blank of the sixteenth, so the
  // text ends in "00 ...".
  EXPECT_EQ(HexDump(std::string(17, '\0')), expected + "...");
  EXPECT_EQ(HexDump("\xFF\x7F\x0A"sv), "FF 7F 0A ");
}

// ---------------------------------------------------------------------------
// Value conversions

TEST(ValueAsInteger, ReadsInBlockOrder) {
  struct Case {
    std::string_view Bytes;
    bool BigEndian;
    std::int32_t Expected;
  };
  // Missing bytes count as zero, so a value shorter than four bytes cannot reach the sign bit: FF
  // FF gives 65535, and only four bytes of FF give -1. The same two bytes 01 02 read as 0x0201 =
  // 513 in little-endian order and as 0x0102 = 258 in big-endian order.
  const Case cases[] = {
      {"", false, 0},
      {"", true, 0},
      {"\x01\x02"sv, false, 0x0201},
      {"\x01\x02"sv, true, 0x0102},
      {"\xFF\xFF\xFF\xFF"sv, false, -1},
      {"\x00\x00\x00\x80"sv, false, std::int32_t(0x80000000u)},
      {"\x80\x00\x00\x00"sv, true, std::int32_t(0x80000000u)},
      {"\xFF"sv, false, 255},  // one byte is never negative
      {"\xFF\xFF"sv, true, 65535},
      // Of more than four bytes the first four (little-endian) or the last
      // four (big-endian) count.
      {"\x01\x02\x03\x04\x05"sv, false, 0x04030201},
      {"\x01\x02\x03\x04\x05"sv, true, 0x02030405},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Reader(c.BigEndian).ValueAsInteger(c.Bytes), c.Expected)
        << testing::PrintToString(c.Bytes) << (c.BigEndian ? " MM" : " II");
}

TEST(ValueAsNumber, ByType) {
  // Both orders must give the same numbers. Pack and the reader share the flag, so a reader that
  // ignored it would fail in one of the two rounds.
  for (bool be : {false, true}) {
    SCOPED_TRACE(be ? "big-endian" : "little-endian");
    const tEndInd r = Reader(be);
    EXPECT_EQ(r.ValueAsNumber(Pack({300}, 2, be), 3), 300);
    EXPECT_EQ(r.ValueAsNumber(Pack({-1}, 4, be), 9), -1);
    EXPECT_EQ(r.ValueAsNumber(Pack({-1}, 4, be), 4), -1);  // read as signed
    EXPECT_DOUBLE_EQ(r.ValueAsNumber(Rationals({28, 10}, be), 5), 2.8);
    EXPECT_DOUBLE_EQ(r.ValueAsNumber(Rationals({-1, 3}, be), 10), -1.0 / 3);
    // A zero denominator gives 0 instead of infinity, so patterns always receive a printable
    // number from such a value.
    EXPECT_EQ(r.ValueAsNumber(Rationals({5, 0}, be), 5), 0);
    EXPECT_EQ(r.ValueAsNumber("", 5), 0);
    // For types 2, 7, 0 and 13 the result is 0 whatever the bytes hold, although four bytes would
    // be enough for an integer.
    EXPECT_EQ(r.ValueAsNumber("abcd", 2), 0);
    EXPECT_EQ(r.ValueAsNumber("abcd", 7), 0);
    EXPECT_EQ(r.ValueAsNumber("abcd", 0), 0);
    EXPECT_EQ(r.ValueAsNumber("abcd", 13), 0);

    std::uint32_t floatBits;
    const float f = 1.5f;
    // Copying the bits avoids reading a float through an integer pointer, which the language does
    // not allow. Pack can then lay the pattern out in either byte order.
    std::memcpy(&floatBits, &f, 4);
    // The trailing zero component shows that only the first component is read from a value that
    // holds several.
    EXPECT_EQ(r.ValueAsNumber(Pack({floatBits, 0}, 4, be), 11), 1.5);
    std::uint64_t doubleBits;
    const double d = -2.25;
    std::memcpy(&doubleBits, &d, 8);
    // The cast is needed because an unsigned 64-bit value would narrow inside the braces. Pack
    // converts it back to unsigned, so all 64 bits survive, including the sign bit of -2.25.
    EXPECT_EQ(r.ValueAsNumber(Pack({static_cast<long long>(doubleBits)}, 8, be), 12), -2.25);
    EXPECT_EQ(r.ValueAsNumber("abc", 11), 0);  // shorter than one component
    EXPECT_EQ(r.ValueAsNumber("abcdefg", 12), 0);
  }
}

struct RenderCase {
  // Views made with the sv suffix keep embedded zero bytes, which a plain C string would end at.
  // They refer to literals, so nothing has to own them.
  std::string_view Raw;
  std::uint16_t Type;
  // Entries of the form "key:text" parted by commas, or empty for a value without a list.
  const char* List;
  // An empty pattern leaves the joined component texts as they are.
  const char* Pattern;
  bool BigEndian;
  const char* Expected;  // with "." for the separator
};

TEST_P(RenderingTest, RenderValueCases) {
  // A %s pattern receives the component text, so 1 and 60 give "1/60 sec", while a numeric pattern
  // receives the value as a number, so 58/10 gives " 5.80 mm". In the seven-byte case the
  // numerator is 0x04030201 = 67305985 and the three remaining bytes form 0x070605 = 460293, whose
  // quotient is 146.22. A list is looked up per component: 1 and 5 give "Soft" and an empty text,
  // joined as "Soft, ". Types 0 and 13 give "0" without applying the pattern.
  const RenderCase cases[] = {
      {"\x48\0\0\0\x01\0\0\0"sv, 5, "", "%5.2f", false, "72.00"},
      {"\0\0\0\x48\0\0\0\x01"sv, 5, "", "%5.2f", true, "72.00"},
      {"\x1C\0\0\0\x0A\0\0\0"sv, 5, "", "F%0.1f", false, "F2.8"},
      {"\x01\0\0\0\x3C\0\0\0"sv, 5, "", "%s sec", false, "1/60 sec"},
      {"\x3A\0\0\0\x0A\0\0\0"sv, 5, "", "%5.2f mm", false, " 5.80 mm"},
      {"\x1C\0"sv, 3, "", "%5.2f mm", false, "28.00 mm"},
      {"\x06\0"sv, 3, "1:Normal,3:Rotated 180\xB0,6:CounterClockwise 90\xB0", "", false,
       "CounterClockwise 90\xB0"},
      {"\x02\0"sv, 3, "1:Normal,3:Rotated 180\xB0,6:CounterClockwise 90\xB0", "", false, ""},
      {"\x08\0\x08\0\x08\0"sv, 3, "", "", false, "8, 8, 8"},
      {"\0\x08\0\x08\0\x08"sv, 3, "", "", true, "8, 8, 8"},
      {"\x01\0\x05\0"sv, 3, "0:Normal,1:Soft,2:Hard", "", false, "Soft, "},
      {"\xFF\xFF\xFF\xFF"sv, 4, "", "", false, "-1"},
      {"\xFF\xFF"sv, 8, "", "", false, "65535"},
      {"\xFF"sv, 6, "", "", false, "255"},
      {"\xFF\xFF\xFF\xFF\x03\0\0\0"sv, 10, "", "", false, "-1/3"},
      {"\xFF\xFF\xFF\xFF\x03\0\0\0"sv, 10, "0:x,-1/3:y", "", false,
       "-1/3"},  // no list on rationals
      {"ab"sv, 2, "", "", false, "?, ?"},
      {"ab"sv, 7, "", "", false, "?, ?"},
      {"\x01\x02"sv, 0, "", "%5.2f", false, "0"},
      {"\x01\x02"sv, 13, "", "%s sec", false, "0"},
      {"\x01\x02\x03"sv, 3, "", "", false, "513"},  // the odd byte is not rendered
      {"\x01\x02\x03"sv, 4, "", "", false, ""},     // shorter than one component
      {"\x01\x02\x03"sv, 4, "", "%s sec", false, " sec"},
      // No whole component, but the pattern reads what bytes there are.
      {"\x01\x02\x03\x04\x05\x06\x07"sv, 5, "", "%5.2f", false, "146.22"},
      {"\x01\0\0\0\0\0\0\0"sv, 5, "", "%0.1f", false, "0.0"},  // denominator 0
  };
  for (const RenderCase& c : cases)
    EXPECT_EQ(Reader(c.BigEndian).RenderValue(Context, c.Raw, c.Type, c.List, c.Pattern),
              Sep(c.Expected))
        << testing::PrintToString(c.Raw) << " type " << c.Type << " " << c.Pattern;
}

TEST(RenderValue, AtMost128Components) {
  const tEndInd r = Reader(false);
  // 200 one-byte components go in, but only the first 128 may come out, which bounds the text
  // whatever length a value claims.
  const std::string text = r.RenderValue(TReadContext{}, std::string(200, '\x07'), 1, "", "");
  std::string expected = "7";
  for (int i = 1; i < 128; ++i) expected += ", 7";
  EXPECT_EQ(text, expected);
  // Each rational is eight bytes of 01, thus 16843009/16843009 with 17 characters. The limit
  // counts components and not bytes: 128 * 17 characters plus 127 separators of two make 2430.
  EXPECT_EQ(r.RenderValue(TReadContext{}, std::string(200 * 8, '\x01'), 5, "", "").size(),
            128 * std::string("16843009/16843009").size() + 127 * 2);
}

// The floating-point placeholder is a fixed text, not a formatted number.
TEST(RenderValue, FloatComponentsShowThePlaceholder) {
  TReadContext comma;
  // A comma is set to show that the point in the placeholder does not follow the separator.
  comma.DecimalSeparator = ",";
  const tEndInd r = Reader(false);
  // The same eight bytes make two components of type 11 but a single one of type 12, hence two
  // placeholders here and one below.
  const std::string floats = r.RenderValue(comma, "abcdabcd"sv, 11, "", "");
  const std::string doubles = r.RenderValue(comma, "abcdabcd"sv, 12, "0:x", "");
  EXPECT_EQ(floats, "-9999.99, -9999.99");
  EXPECT_EQ(doubles, "-9999.99");
}

TEST(RenderValue, ListsOnlyWhileRenderersAreOn) {
  const tEndInd r = Reader(false);
  TReadContext off;
  off.UseRenderers = false;
  // With the switch off the list is skipped, and the number that would have served as its key is
  // shown.
  EXPECT_EQ(r.RenderValue(off, "\x01\0"sv, 3, "0:Normal,1:Soft,2:Hard", ""), "1");
  const TReadContext on;
  EXPECT_EQ(r.RenderValue(on, "\x01\0"sv, 3, "0:Normal,1:Soft,2:Hard", ""), "Soft");
}

// ---------------------------------------------------------------------------
// Renderers

TEST(Renderers, FlashBits) {
  TReadContext context;
  struct Case {
    const char* Text;
    const char* Expected;
  };
  // The value is read as bits. Bit 0 chooses On or Off, bits 1-2 the strobe text, bits 3-4 the
  // mode, bit 5 the missing flash function and bit 6 the red-eye text. So 25 = 16 + 8 + 1 is On
  // with mode 3, "auto mode", and 31 adds 6, which sets strobe value 3. Bit 7 is not read, so 128
  // shows as "Off", and -1 has the same low bits as 127.
  const Case cases[] = {
      {"0", "Off"},
      {"1", "On"},
      {"25", "On, auto mode"},
      {"31", "On, strobe return, auto mode"},
      {"16", "Off, surpressed"},
      {"65", "On, red-eye reduction"},
      {"2", "Off, UNKNOWN"},
      {"5", "On, no strobe return"},
      {"9", "On, forced"},
      {"32", "Off, no flash function"},
      {"127", "On, strobe return, auto mode, no flash function, red-eye reduction"},
      {" 25", "On, auto mode"},
      {"-1", "On, strobe return, auto mode, no flash function, red-eye reduction"},
      {"128", "Off"},
  };
  for (const Case& c : cases) EXPECT_EQ(RenderFlash(context, c.Text), c.Expected) << c.Text;
  // The whole text must be one 32-bit decimal integer. A leading blank is accepted in the cases
  // above, but a trailing one is not.
  for (const char* bad : {"1, 0", "", "25 ", "x", "2147483648", "0x19", "1/1"})
    EXPECT_THROW(RenderFlash(context, bad), ReaderError) << bad;
}

TEST_P(RenderingTest, ShutterSpeed) {
  struct Case {
    const char* Text;
    const char* Expected;  // with "." for the separator
  };
  // The exposure time is 2 to the power of minus the value: 7 gives 1/128 = 0.0078 sec. The rate
  // in parentheses appears only up to half a second and is rounded: 6 2/3 gives 101.6, shown as
  // 102. Text that is no fraction parses as 0 and therefore shows one second.
  const Case cases[] = {
      {"7/1", "0.0078 sec (1/128)"},
      {"5/1", "0.0313 sec (1/32)"},
      {"1/1", "0.5000 sec (1/2)"},  // the bound is inclusive
      {"0/1", "1.0000 sec"},
      {"-2/1", "4.0000 sec"},
      {"not a fraction", "1.0000 sec"},
      {"6 2/3", "0.0098 sec (1/102)"},
      {"62/1", "0.0000 sec (1/4611686018427387904)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RenderShutterSpeed(Context, c.Text), Sep(c.Expected)) << c.Text;
  // An exposure whose rate or length leaves the number range.
  for (const char* bad : {"63/1", "64/1", "2000/1", "-1024/1", "-2000/1"})
    EXPECT_THROW(RenderShutterSpeed(Context, bad), ReaderError) << bad;
  // 2^1023 seconds is still a finite double, so this is the last whole value accepted on the long
  // side.
  EXPECT_NO_THROW(RenderShutterSpeed(Context, "-1023/1"));
}

TEST_P(RenderingTest, GpsCoordinateAndTime) {
  struct Case {
    // Renderers share one signature, context and text in, display text out, so one table can mix
    // them.
    TRenderer Renderer;
    const char* Text;
    const char* Expected;
  };
  // A minute fraction turns into seconds only when the seconds are 0: 30.45 minutes give 30 and
  // 0.45 * 60 = 27. With seconds present, each part is rounded on its own, so 5/2, 1/2, 1/2 shows
  // 3, 1 and 1. The text after the last separator is taken as the seconds, so two parts leave the
  // minutes at 0. Rounding does not carry: 59.5 seconds become 60 and the minute stays 59.
  const Case cases[] = {
      {RenderGpsCoordinate, "51/1, 30/1, 12/1", "51 Degrees 30 Minutes 12 Seconds"},
      {RenderGpsCoordinate, "51/1, 3045/100, 0/1", "51 Degrees 30 Minutes 27 Seconds"},
      {RenderGpsCoordinate, "-51/1, -3045/100, 0/1", "-51 Degrees -30 Minutes -27 Seconds"},
      {RenderGpsCoordinate, "5/2, 1/2, 1/2", "3 Degrees 1 Minutes 1 Seconds"},
      {RenderGpsCoordinate, "12/1", "0 Degrees 0 Minutes 12 Seconds"},  // no ", ": seconds only
      {RenderGpsCoordinate, "", "0 Degrees 0 Minutes 0 Seconds"},
      {RenderGpsCoordinate, "1/1, 2/1", "1 Degrees 0 Minutes 2 Seconds"},
      {RenderGpsCoordinate, "x, y, z", "0 Degrees 0 Minutes 0 Seconds"},
      {RenderGpsTime, "14/1, 5/1, 9/1", "14:5:9"},
      {RenderGpsTime, "14/1, 530/100, 0/1", "14:5:0"},  // no minute fraction here
      {RenderGpsTime, "23/1, 59/1, 5950/100", "23:59:60"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Renderer(Context, c.Text), c.Expected) << c.Text;
  // The parts are cut at 64 characters after each comma.
  const std::string padded = "1/1," + std::string(70, ' ') + "2/1, 3/1";
  // The cut applies to all the text after the first comma, before the next comma is looked for.
  // Its 64 characters are all blanks, so both 2/1 and 3/1 are lost and read as 0.
  EXPECT_EQ(RenderGpsCoordinate(Context, padded), "1 Degrees 0 Minutes 0 Seconds");
}

TEST(Renderers, WideTextAndComponents) {
  TReadContext context;
  // The fields are the bytes of two-byte characters, low byte first. Only the low byte is used,
  // and a zero there ends the text.
  EXPECT_EQ(RenderWideText(context, "84, 0, 101, 0, 115, 0, 116, 0, 0, 0"), "Test");
  EXPECT_EQ(RenderWideText(context, "84, 1, 0, 0, 101"),
            "T");                                         // high bytes and the last field unread
  EXPECT_EQ(RenderWideText(context, "340, 0, 65"), "T");  // the low byte of 340 is 'T'
  // The zero test applies to the low byte, not to the whole field: 256 has a low byte of 0 and
  // ends the text at once.
  EXPECT_EQ(RenderWideText(context, "256, 0"), "");
  EXPECT_EQ(RenderWideText(context, "no commas at all"), "");
  EXPECT_EQ(RenderWideText(context, ""), "");
  EXPECT_EQ(RenderWideText(context, "65, x"), "A");  // even fields are not read
  // A low-byte field must be a plain 32-bit integer, otherwise the renderer throws.
  // EntryDisplayText relies on that to fall back to plain text.
  for (const char* bad : {"84/1, 0/1", ", 0", "x, 0", "65 , 0", "99999999999, 0"})
    EXPECT_THROW(RenderWideText(context, bad), ReaderError) << bad;

  EXPECT_EQ(RenderComponents(context, "\"\x01\x02\x03\""), "YCbCr");
  EXPECT_EQ(RenderComponents(context, "\"\x04\x05\x06\""), "RGB");
  EXPECT_EQ(RenderComponents(context, "\"\x01\""), "Y");  // the closing quote names nothing
  // At most four characters after the opening quote are read, here the codes 1 to 4, so codes 5
  // and 6 add nothing.
  EXPECT_EQ(RenderComponents(context, "\"\x01\x02\x03\x04\x05\x06\""), "YCbCrR");
  EXPECT_EQ(RenderComponents(context, "\"\x07\x00\""), "");
  EXPECT_EQ(RenderComponents(context, ""), "");
  EXPECT_EQ(RenderComponents(context, "\x01"), "");  // position 1 is the opening quote
}

// ---------------------------------------------------------------------------
// Entries as the directory walker renders them

struct EntryCase {
  std::uint16_t Tag;
  // Selects the table together with the tag, because a tag number by itself does not identify a
  // row.
  std::int32_t Kind;
  std::uint16_t Type;
  // The length the entry declares, passed separately because the raw value may hold fewer bytes.
  // With 12 declared and five present, the final byte is kept, since it is not the end of the
  // value.
  std::int64_t Bytes;  // -1: the raw value's length
  std::string_view Raw;
  const char* Expected;  // with "." for the separator
};

TEST_P(RenderingTest, EntryDisplayTextCases) {
  // ASCII text loses one terminating zero, and further zeros become dots: ten bytes of "Canon" and
  // five zeros show four dots. The 61-byte text loses its last byte and is then cut to 50. One
  // literal is split after "01\0" because "\023" would be read as a single octal escape. In the
  // latitude the bytes E5 0B are 3045, over 100, so 30.45 minutes give 27 seconds.
  const EntryCase cases[] = {
      // ASCII: without the last byte; a value the block cut short stays whole.
      {0x9003, 1, 2, 20, "2009:03:31 14:05:09\0"sv, "2009:03:31 14:05:09"},
      {0x010F, 1, 2, 5, "Canon", "Canon"},  // no terminating zero: no byte is lost
      {0x010F, 1, 2, 10, "Canon\0\0\0\0\0"sv, "Canon...."},
      {0x010F, 1, 2, 12, "Canon", "Canon"},
      {0x010F, 1, 2, 0, "", ""},
      {0x010E, 1, 2, 61,
       std::string_view("0123456789012345678901234567890123456789012345678901234567890", 61),
       "01234567890123456789012345678901234567890123456789"},
      // UNDEFINED: quoted, up to the first NUL.
      {0x9000, 1, 7, 4, "\x30\x32\x32\x30"sv, "\"0220\""},
      {0x9000, 1, 7, 6,
       "01\0"
       "23\0"sv,
       "\"01\""},
      {0x9000, 1, 7, 3, "\x01\x02\x1F"sv, "\"...\""},
      // Numbers through lists and patterns.
      {0x011A, 1, 5, 8, "\x48\0\0\0\x01\0\0\0"sv, "72.00"},
      {0x829D, 1, 5, 8, "\x1C\0\0\0\x0A\0\0\0"sv, "F2.8"},
      {0x829A, 1, 5, 8, "\x01\0\0\0\x3C\0\0\0"sv, "1/60 sec"},
      {0x920A, 1, 5, 8, "\x3A\0\0\0\x0A\0\0\0"sv, " 5.80 mm"},
      {0xA405, 1, 3, 2, "\x1C\0"sv, "28.00 mm"},
      {0x0112, 1, 3, 2, "\x06\0"sv, "CounterClockwise 90\xB0"},
      {0x0112, 1, 3, 2, "\x02\0"sv, ""},
      {0x0106, 1, 3, 2, "\x02\0"sv, "RGB"},
      {0x0102, 1, 3, 6, "\x08\0\x08\0\x08\0"sv, "8, 8, 8"},
      {0x0005, 2, 1, 1, "\0"sv, "Sealevel"},
      {0x0000, 2, 1, 4, "\x02\x02\0\0"sv, "2, 2, 0, 0"},
      // Renderers.
      {0x9101, 1, 7, 4, "\x01\x02\x03\0"sv, "YCbCr"},
      {0x9101, 1, 7, 4, "\x04\x05\x06\0"sv, "RGB"},
      {0x9209, 1, 3, 2, "\x19\0"sv, "On, auto mode"},
      {0x9201, 1, 10, 8, "\x01\0\0\0\x01\0\0\0"sv, "0.5000 sec (1/2)"},
      {0x0002, 2, 5, 24, "\x33\0\0\0\x01\0\0\0\xE5\x0B\0\0\x64\0\0\0\0\0\0\0\x01\0\0\0"sv,
       "51 Degrees 30 Minutes 27 Seconds"},
      {0x0007, 2, 5, 24, "\x0E\0\0\0\x01\0\0\0\x05\0\0\0\x01\0\0\0\x09\0\0\0\x01\0\0\0"sv,
       "14:5:9"},
      {0x9C9B, 1, 1, 10, "T\0e\0s\0t\0\0\0"sv, "Test"},
      // The default row (tag 0) has no renderer and no list.
      {0x7777, 1, 3, 2, "\x19\0"sv, "25"},
  };
  for (const EntryCase& c : cases) {
    // A tag that the tables do not know, such as 0x7777, still yields a usable row, so no check is
    // needed before rendering.
    const TTagEntry row = FindTagEntry(c.Tag, c.Kind);
    EXPECT_EQ(Reader(false).EntryDisplayText(Context, row, c.Type, c.Bytes, std::string(c.Raw)),
              Sep(c.Expected))
        << row.Name << " " << testing::PrintToString(c.Raw);
  }
}

TEST(EntryDisplayText, RendererOutputIsNotCut) {
  TReadContext context;
  TTagEntry row = FindTagEntry(0x9C9C, 1);
  std::string raw;
  // Sixty characters make 120 one-byte components, still below the limit of 128, so the whole text
  // reaches the renderer. The view is needed to append the zero byte along with the letter.
  for (int i = 0; i < 60; ++i) raw += "A\0"sv;
  const std::string text =
      Reader(false).EntryDisplayText(context, row, 1, std::int64_t(raw.size()), raw);
  EXPECT_EQ(text, std::string(60, 'A'));
}

// A value its renderer cannot read shows as the plain text it was rendered
// to, instead of raising an error out of the entry.
TEST(EntryDisplayText, RendererFailureFallsBackToPlainText) {
  TReadContext context;
  const tEndInd r = Reader(false);
  struct Case {
    std::uint16_t Tag;
    std::uint16_t Type;
    std::string Raw;
    const char* Expected;
  };
  const Case cases[] = {
      {0x9209, 3, Pack({1, 0}, 2, false), "1, 0"},                // Flash of two components
      {0x9C9B, 5, Rationals({84, 1, 0, 1}, false), "84/1, 0/1"},  // wide text as RATIONAL
      {0x9201, 10, Rationals({64, 1}, false), "64/1"},            // exposure out of range
      {0x9201, 10, Rationals({-1024, 1}, false), "-1024/1"},
  };
  for (const Case& c : cases) {
    const TTagEntry row = FindTagEntry(c.Tag, 1);
    // The next check calls through this pointer, so a row without a renderer has to stop the test
    // here.
    ASSERT_NE(row.Renderer, nullptr);
    // Proves that the renderer really rejects this plain text. Without it, the fallback check
    // below could pass although no failure had occurred.
    EXPECT_THROW(row.Renderer(context, r.RenderValue(context, c.Raw, c.Type, "", "")), ReaderError)
        << row.Name;
    std::string text;
    EXPECT_NO_THROW(text =
                        r.EntryDisplayText(context, row, c.Type, std::int64_t(c.Raw.size()), c.Raw))
        << row.Name;
    EXPECT_EQ(text, c.Expected) << row.Name;
  }
  // The fallback cuts to 50 characters, as any plain text.
  const std::string many =
      Pack({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}, 2, false);
  // Nine one-digit numbers with separators take 27 characters and 10 to 14 take 20 more, so "15,"
  // fills places 48 to 50 and the cut falls right after its comma.
  const std::string text = r.EntryDisplayText(context, FindTagEntry(0x9209, 1), 3, 36, many);
  EXPECT_EQ(text, "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,");
}

TEST(EntryDisplayText, NoRenderersNoLists) {
  const tEndInd r = Reader(false);
  TReadContext off;
  off.UseRenderers = false;
  // The flash row has a renderer and the orientation row a list, so switching renderers off must
  // bypass both routes and leave the bare numbers.
  const std::string flash =
      r.EntryDisplayText(off, FindTagEntry(0x9209, 1), 3, 2, Pack({25}, 2, false));
  const std::string orientation =
      r.EntryDisplayText(off, FindTagEntry(0x0112, 1), 3, 2, Pack({6}, 2, false));
  const std::string pattern =
      r.EntryDisplayText(off, FindTagEntry(0x829D, 1), 5, 8, Rationals({28, 10}, false));
  EXPECT_EQ(flash, "25");
  EXPECT_EQ(orientation, "6");
  EXPECT_EQ(pattern, "F2.8");  // patterns still apply
}

}  // namespace
