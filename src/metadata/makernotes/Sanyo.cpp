// Sanyo maker notes: "SANYO\0" and a version, then a directory at byte 8
// whose offsets count from the EXIF block's TIFF header.
#include "MakerNote.h"
#include "MakerTable.h"

namespace {

const TTagEntry SanyoRows[] = {
    MakerRow(0x0200, "Special Mode"), MakerRow(0x0201, "JpegQuality"), MakerRow(0x0202, "Macro"),
    MakerRow(0x0203, "Skip"),         MakerRow(0x0204, "DigiZoom"),    MakerRow(0x0F00, "DataDump"),
};

}  // namespace

const std::span<const TTagEntry> SanyoTagTable(SanyoRows);

TMakerLayout SanyoLayout(const TmsInfo&) {
  return {SanyoTagTable, TOffsetRule{true, 0}, 8};
}
