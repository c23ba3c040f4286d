#include "RawPairs.h"

#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "DateTime.h"
#include "FileKinds.h"
#include "FileReader.h"
#include "PhotoFolder.h"
#include "PhotoKinds.h"
#include "SyncState.h"

namespace {

struct TNameParts {
  std::string_view Folder;  // up to the last '/', empty for a bare name
  std::string_view Stem;    // the name without its extension
  std::string Extension;    // lower case, with its dot; empty for none
};

TNameParts PartsOf(const std::string& path) {
  TNameParts parts;
  const std::string_view whole(path);
  const std::size_t slash = whole.rfind('/');
  const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  parts.Folder = whole.substr(0, start);
  parts.Extension = LowerExtension(path);
  parts.Stem = whole.substr(start, whole.size() - start - parts.Extension.size());
  return parts;
}

// A name that is all extension (".cr3") has no base name to share.
bool IsRawName(const TNameParts& parts) {
  return !parts.Stem.empty() && IsCameraRawExtension(parts.Extension);
}

bool IsJpegName(const TNameParts& parts, const std::string& path) {
  return !parts.Stem.empty() && PhotoKindOf(path) == TPhotoKind::Jpeg;
}

std::int64_t WholeSeconds(std::int64_t ms) {
  return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

bool SameShotTime(const tpic& a, const tpic& b) {
  if (a.ShotTime == 0 || b.ShotTime == 0) return false;
  const std::int64_t msA = DateTimeToMs(a.ShotTime);
  const std::int64_t msB = DateTimeToMs(b.ShotTime);
  // Without a fraction in one file, the other's fraction says nothing.
  if (a.SubSeconds && b.SubSeconds) return msA == msB;
  return WholeSeconds(msA) == WholeSeconds(msB);
}

}  // namespace

bool IsRawOfJpeg(const tpic& jpeg, const tpic& raw) {
  const TNameParts j = PartsOf(jpeg.FileName);
  const TNameParts r = PartsOf(raw.FileName);
  return IsJpegName(j, jpeg.FileName) && IsRawName(r) && j.Folder == r.Folder &&
         FoldedName(std::string(j.Stem)) == FoldedName(std::string(r.Stem)) &&
         SameShotTime(jpeg, raw);
}

std::vector<std::size_t> JoinRawPairs(std::vector<tpic>& photos, std::size_t firstNew) {
  const std::size_t count = photos.size();
  // Candidates by folder and folded base name: a walk over the groups
  // rather than over every two photos.
  std::map<std::pair<std::string, std::u32string>, std::vector<std::size_t>> raws, jpegs;
  for (std::size_t i = 0; i < count; ++i) {
    const TNameParts parts = PartsOf(photos[i].FileName);
    auto key = std::make_pair(std::string(parts.Folder), FoldedName(std::string(parts.Stem)));
    if (IsRawName(parts))
      raws[std::move(key)].push_back(i);
    else if (IsJpegName(parts, photos[i].FileName) && photos[i].RawFile.empty())
      jpegs[std::move(key)].push_back(i);
  }

  // Where each photo goes: itself, or the index of the one it joined.
  std::vector<std::size_t> into(count);
  for (std::size_t i = 0; i < count; ++i) into[i] = i;
  for (const auto& [key, rawIndices] : raws) {
    const auto found = jpegs.find(key);
    if (found == jpegs.end()) continue;
    std::vector<std::size_t>& free = found->second;
    for (const std::size_t r : rawIndices) {
      for (auto j = free.begin(); j != free.end(); ++j) {
        const bool oldRaw = r < firstNew;
        if ((oldRaw && *j < firstNew) || !IsRawOfJpeg(photos[*j], photos[r])) continue;
        if (oldRaw) {
          // The raw keeps its place; the JPEG moves into it.
          std::string rawName = std::move(photos[r].FileName);
          photos[r] = std::move(photos[*j]);
          photos[r].RawFile = std::move(rawName);
          into[*j] = r;
        } else {
          photos[*j].RawFile = std::move(photos[r].FileName);
          into[r] = *j;
        }
        free.erase(j);
        break;
      }
    }
  }

  std::vector<std::size_t> newIndex(count);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (into[i] != i) continue;
    newIndex[i] = kept;
    if (kept != i) photos[kept] = std::move(photos[i]);
    ++kept;
  }
  for (std::size_t i = 0; i < count; ++i)
    if (into[i] != i) newIndex[i] = newIndex[into[i]];
  photos.resize(kept);
  return newIndex;
}

std::size_t SplitRawPairs(std::vector<tpic>& photos) {
  const std::size_t listed = photos.size();
  for (std::size_t i = 0; i < listed; ++i) {
    if (photos[i].RawFile.empty()) continue;
    tpic raw(std::move(photos[i].RawFile));
    photos[i].RawFile.clear();
    photos.push_back(std::move(raw));
  }
  return photos.size() - listed;
}
