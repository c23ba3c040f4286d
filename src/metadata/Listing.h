#pragma once

// The lines of a listing, as the directory walk and the 35 mm derivation
// write them.

#include <cstdint>
#include <string>
#include <string_view>

// Every listing line begins with it.
inline constexpr std::string_view CrLf = "\r\n";

// Appends a listing line: CR LF, the tag number when the detail asks for
// it, the description, " = " and the display text; the size and position
// are the caller's. Without the detail the line is written in one step.
void AppendListingLine(std::string& listing, int detail, std::uint16_t tag,
                       std::string_view description, std::string_view display);
