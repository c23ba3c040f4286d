/*
 * Tells a photo's kind by comparing the end of its path with a table of lower-case endings, built
 * on first use and then kept.
 */
#include "PhotoKinds.h"

#include <algorithm>

#include "FileKinds.h"

const std::vector<TPhotoKindInfo>& PhotoKinds() {
  static const std::vector<TPhotoKindInfo> kinds = {
      {TPhotoKind::Jpeg, "JPEG Image File", {".jpg", ".jpeg", ".jpe"}},
      {TPhotoKind::Heif, "Phone photos (HEIF)", {".heic", ".heif", ".hif"}},
      {TPhotoKind::Bitmap, "Bitmaps", {".bmp"}},
      // Shown through the JPEG previews the camera stores in them, or their
      // raw data where those are too small.
      {TPhotoKind::CameraRaw, "Camera raw files", ShownCameraRawEndings()},
  };
  return kinds;
}

TPhotoKind PhotoKindOf(std::string_view path) {
  for (const TPhotoKindInfo& kind : PhotoKinds())
    for (const std::string_view ending : kind.Endings) {
      // Without this check the subtraction below would wrap around and substr would throw.
      if (path.size() < ending.size()) continue;
      const std::string_view tail = path.substr(path.size() - ending.size());
      // Only the path's letters are lowered, so a table ending with a capital would never match.
      if (std::equal(tail.begin(), tail.end(), ending.begin(), [](char a, char b) {
            return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
          }))
        return kind.Kind;
    }
  return TPhotoKind::None;
}
