// Minolta maker notes: a plain directory at byte 0 whose offsets count from
// the EXIF block's TIFF header.
#include "MakerNote.h"
#include "MakerTable.h"

namespace {

const TTagEntry MinoltaRows[] = {
    MakerRow(0x0000, "ModelID"),
    MakerRow(0x0E00, "PIMdata"),
};

}  // namespace

const std::span<const TTagEntry> MinoltaTagTable(MinoltaRows);

TMakerLayout MinoltaLayout(const TmsInfo&) {
  return {MinoltaTagTable, TOffsetRule{true, 0}, 0};
}
