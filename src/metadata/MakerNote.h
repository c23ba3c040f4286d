#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "ImgData.h"
#include "TagEntry.h"

// Decodes one maker note; created by the directory walk at tag 0x927C and
// freed right after use.
class TmsInfo {
 public:
  TmsInfo(bool fromTiff, TImageInfo* exifInfo) : FromTiff(fromTiff), ExifInfo(exifInfo) {}
  // True when the make is one of the eight known makers, whatever the walk
  // found; false (and nothing read) otherwise.
  bool DecodeMakerNote();

  bool FromTiff;
  TImageInfo* ExifInfo;  // not owned
};

// How one maker's notes are laid out: the table their tags are named from,
// where the entry count stands and how value offsets are counted.
struct TMakerLayout {
  std::span<const TTagEntry> Table;
  TOffsetRule Offsets;  // Origin is filled in with the maker note's own offset
                        // when offsets count from the TIFF header
  std::int64_t CountPosition = 0;
  bool LittleEndian = false;  // read little-endian whatever the EXIF block's order
  bool BigEndian = false;     // read big-endian whatever the EXIF block's order
};

// Each maker's layout; Nikon and Casio choose among several forms.
TMakerLayout NikonLayout(const TmsInfo& ms);
TMakerLayout OlympusLayout(const TmsInfo& ms);
TMakerLayout CasioLayout(const TmsInfo& ms);
TMakerLayout FujifilmLayout(const TmsInfo& ms);
TMakerLayout CanonLayout(const TmsInfo& ms);
TMakerLayout SeikoLayout(const TmsInfo& ms);
TMakerLayout SanyoLayout(const TmsInfo& ms);
TMakerLayout MinoltaLayout(const TmsInfo& ms);

// The makers' tag tables, rows in the order the walk searches them.
extern const std::span<const TTagEntry> Nikon1TagTable;
extern const std::span<const TTagEntry> Nikon3TagTable;
extern const std::span<const TTagEntry> OlympusTagTable;
extern const std::span<const TTagEntry> Casio1TagTable;
extern const std::span<const TTagEntry> Casio2TagTable;
extern const std::span<const TTagEntry> FujifilmTagTable;
extern const std::span<const TTagEntry> CanonTagTable;
extern const std::span<const TTagEntry> SeikoTagTable;
extern const std::span<const TTagEntry> SanyoTagTable;
extern const std::span<const TTagEntry> MinoltaTagTable;

// Renderers of maker-note values that pack several numbers into one entry.
std::string RenderNikonLens(TReadContext& context, const std::string& text);
std::string RenderNikonColorMode(TReadContext& context, const std::string& text);
std::string RenderCanonSettings(TReadContext& context, const std::string& text);
std::string RenderCanonShotInfo(TReadContext& context, const std::string& text);
std::string RenderCanonCustomFunctions(TReadContext& context, const std::string& text);
