#pragma once

#include <string>
#include <string_view>
#include <vector>

// The one list of the photo files the program takes: what a folder
// collects, what the picture dialog offers, what a drop counts as photos and
// what the photo area can show are all these kinds, told by the extension
// in any case.
enum class TPhotoKind { None, Jpeg, Heif, Bitmap, CameraRaw };

struct TPhotoKindInfo {
  TPhotoKind Kind;
  const char* Name;                       // as the picture dialog lists it
  std::vector<std::string_view> Endings;  // ".jpg", lower case
};

const std::vector<TPhotoKindInfo>& PhotoKinds();

// The kind of the file named at the end of `path`; None for any other.
TPhotoKind PhotoKindOf(std::string_view path);
inline bool IsPhotoName(std::string_view path) {
  return PhotoKindOf(path) != TPhotoKind::None;
}
