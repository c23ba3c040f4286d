#pragma once

// Reading the texts that values are rendered to: whole numbers, fractions,
// comma lists and value lists ("1:Macro,2:Normal"). Shared by the tag
// renderers and the makers' renderers.

#include <cstdint>
#include <string>
#include <string_view>

// A signed 32-bit decimal integer, blanks allowed before it; anything else
// (an empty text, trailing characters, overflow) is not an integer.
bool ReadInt32(std::string_view text, std::int32_t& value);
// ReadInt32, or a ReaderError naming the text.
std::int32_t ReadInt32OrFail(std::string_view text);

// Leading and trailing bytes at or below the blank removed.
std::string_view Trim(std::string_view text);

// "a b/c" or "b/c" as a number; anything else is 0.
double ParseFractionView(std::string_view text);
double ParseFraction(const std::string& text);

// Splits off the part before the first ", " and the at most 64 characters
// after that comma; with no ", " the part is empty and the rest is the first
// 64 characters.
std::string_view SplitComponent(std::string_view& text);
// Three fractions split off as SplitComponent does, the last being the rest.
void ReadThreeFractions(std::string_view text, double& first, double& second, double& third);

// The text a value list gives a key ("" when the list does not hold it).
std::string_view DecodeValueView(std::string_view list, std::string_view key);
std::string DecodeValue(const std::string& list, const std::string& key);

// The n-th part (from 1) of the text cut at every comma; later parts keep the
// blank that follows their comma. Empty beyond the last part.
std::string_view ListField(std::string_view text, int n);
