#include "Listing.h"

#include <algorithm>

#include "AsciiText.h"

// Appends a listing line: CR LF, the tag number when the detail asks for
// it, the description, " = " and the display text; the size and position
// are the caller's. Without the detail the line is written in one step.
void AppendListingLine(std::string& listing, int detail, std::uint16_t tag,
                       std::string_view description, std::string_view display) {
  if (detail > 0) {
    listing += CrLf;
    listing += "tag[$" + Hex4(tag) + "]: ";
    listing += description;
    listing += " = ";
    listing += display;
    return;
  }
  constexpr std::string_view Equals = " = ";
  const std::size_t at = listing.size();
  listing.resize(at + CrLf.size() + description.size() + Equals.size() + display.size());
  char* p = listing.data() + at;
  p = std::copy(CrLf.begin(), CrLf.end(), p);
  p = std::copy(description.begin(), description.end(), p);
  p = std::copy(Equals.begin(), Equals.end(), p);
  std::copy(display.begin(), display.end(), p);
}
