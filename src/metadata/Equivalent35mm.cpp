// The focal length in 35 mm film, derived when the camera did not write it.
#include <cmath>

#include "AsciiText.h"
#include "Format.h"
#include "ImgData.h"
#include "Listing.h"
#include "Numbers.h"
#include "TagTables.h"
#include "TiffTags.h"

void TImageInfo::Derive35mmEquivalent() {
  // The lookups by name (FindEntryIndex, NumberByName) made in one pass over
  // the entries, without copies: the first entry of each name counts.
  enum { Focal35mm, PlaneUnit, Unit, Focal, PlaneX, PlaneY, Names };
  const TTagEntry* named[Names] = {};
  const auto take = [&named](int which, const TTagEntry& entry, std::string_view name) {
    if (named[which] == nullptr && EqualsIgnoringAsciiCase(entry.Name, name)) named[which] = &entry;
  };
  for (std::int32_t i = 0; i < EntryCount; ++i) {
    const TTagEntry& entry = EntryList[static_cast<std::size_t>(i)];
    switch (entry.Name.size()) {  // the names' lengths tell them apart first
      case 11:
        take(Focal, entry, "FocalLength");
        break;
      case 14:
        take(Unit, entry, "ResolutionUnit");
        break;
      case 21:
        take(Focal35mm, entry, "FocalLengthin35mmFilm");
        take(PlaneX, entry, "FocalPlaneXResolution");
        take(PlaneY, entry, "FocalPlaneYResolution");
        break;
      case 24:
        take(PlaneUnit, entry, "FocalPlaneResolutionUnit");
        break;
      default:
        break;
    }
  }
  const auto number = [this, &named](int which) {
    const TTagEntry* entry = named[which];
    return entry == nullptr || entry->Tag == 0 ? 0.0
                                               : ValueAsNumber(entry->RawValue, entry->ValueType);
  };

  if (named[Focal35mm] != nullptr) return;
  std::int32_t unit = RoundHalfEven(number(PlaneUnit));
  if (unit <= 0) unit = RoundHalfEven(number(Unit));
  const double mmPerUnit = unit == 2 ? 25.4 : unit == 3 ? 10.0 : 0.0;
  const double f = number(Focal);
  if (mmPerUnit == 0 || f == 0) return;

  double w = 0, h = 0;
  const std::int32_t xr = RoundHalfEven(number(PlaneX));
  if (xr > 0) w = PixelWidth * mmPerUnit / xr;
  const std::int32_t yr = RoundHalfEven(number(PlaneY));
  if (yr > 0) h = PixelHeight * mmPerUnit / yr;
  if (!(w * h > 0)) return;

  // 43.26661531 mm is the diagonal of a 36 x 24 mm frame.
  const double e = f * 43.26661531 / std::sqrt(w * w + h * h);
  if (!std::isfinite(e)) return;
  // Row names never change: the row is looked up once per run.
  static const std::int32_t index = FindExifTagIndex("FocalLengthIn35mmFilm");
  if (index < 0) return;
  const TTagEntry& row = ExifTagTable[index];

  std::string display;
  AppendFormatFloat(display, "%5.2f", e, Context.DecimalSeparator);
  if (TTagEntry* slot = NextEntrySlot(row.Tag)) {
    try {
      FillEntrySlot(*slot, row, display, {});
      slot->FormatText = "%s mm";
      slot->ValueType = kSRational;
      ++EntryCount;
    } catch (...) {
    }
  }
  // The listing exists only in the modes that render.
  if (Renders(ReadMode)) {
    AppendListingLine(Listing, Context.ListingDetail, row.Tag, row.Description, display);
    if (Context.ListingDetail > 0) Listing += " [size: 0] [start: 0]";
  }
}
