// Seiko Epson maker notes: "EPSON\0" and a version, then a directory at byte
// 8 whose offsets count from the EXIF block's TIFF header.
#include "MakerNote.h"
#include "MakerTable.h"

namespace {

const TTagEntry SeikoRows[] = {
    MakerRow(0x0200, "Special Mode"), MakerRow(0x0201, "JpegQuality"), MakerRow(0x0202, "Macro"),
    MakerRow(0x0203, "Skip"),         MakerRow(0x0204, "DigiZoom"),    MakerRow(0x0209, "CameraID"),
    MakerRow(0x020A, "Comments"),     MakerRow(0x020B, "Width"),       MakerRow(0x020C, "Height"),
    MakerRow(0x020D, "SoftRelease"),  MakerRow(0x0300, "??"),          MakerRow(0x0F00, "skip"),
};

}  // namespace

const std::span<const TTagEntry> SeikoTagTable(SeikoRows);

TMakerLayout SeikoLayout(const TmsInfo&) {
  return {SeikoTagTable, TOffsetRule{true, 0}, 8};
}
