#include "MakerNote.h"

TImageInfo* CurrentImageInfo = nullptr;
bool RendererWroteLines = false;

// No maker is recognised yet: the maker notes of each make come with their
// own tables.
bool TmsInfo::DecodeMakerNote() {
  CurrentImageInfo = ExifInfo;
  return false;
}

void TImageInfo::WalkMakerNote(std::string_view, std::span<const TTagEntry>, std::int32_t,
                               TOffsetRule, std::int64_t) {}
