#include "PhotoFolder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "PhotoKinds.h"
#include "UserError.h"

namespace {

// Simple case folding of the scripts that names of photo files are written
// in; a letter outside them folds to itself.
char32_t Fold(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c < 0xC0) return c;
  if (c <= 0xDE) return c == 0xD7 ? c : c + 32;
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    return (c % 2 == (oddUpper ? 1u : 0u)) ? c + 1 : c;
  }
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  return c;
}

}  // namespace

std::u32string FoldedName(const std::string& name) {
  std::u32string folded;
  folded.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const auto b = static_cast<unsigned char>(name[i]);
    const int length = b < 0x80         ? 1
                       : (b >> 5) == 6  ? 2
                       : (b >> 4) == 14 ? 3
                       : (b >> 3) == 30 ? 4
                                        : 0;
    char32_t c = 0;
    bool valid = length > 0 && i + std::size_t(length) <= name.size();
    if (valid) {
      c = length == 1 ? b : char32_t(b & (0x7F >> length));
      for (int k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(name[i + std::size_t(k)]);
        if ((next & 0xC0) != 0x80) valid = false;
        c = (c << 6) | (next & 0x3F);
      }
    }
    if (!valid) {
      // A byte that is not UTF-8 keeps its place, after every letter.
      folded.push_back(0x110000 + b);
      ++i;
      continue;
    }
    folded.push_back(Fold(c));
    i += std::size_t(length);
  }
  return folded;
}

std::vector<std::string> ListFolderPhotos(const std::string& folder) {
  namespace fs = std::filesystem;
  const auto failed = [&](const std::error_code& ec) {
    return TUserError("Cannot list the folder " + folder + ": " + ec.message());
  };

  struct TFound {
    std::u32string Key;  // the name case-folded
    std::string Name;
    std::string Path;
  };
  std::vector<TFound> found;
  std::error_code ec;
  // Hidden files (a leading dot) are listed like any other.
  fs::directory_iterator it(fs::path(folder), ec);
  if (ec) throw failed(ec);
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) throw failed(ec);
    const std::string name = it->path().filename().string();
    if (name.empty() || name == "." || name == ".." || !IsPhotoName(name)) continue;
    // A directory named like a photo is skipped; a link is judged by what it
    // points to. An entry whose kind cannot be told is kept: reading it then
    // finds no time.
    std::error_code kindError;
    if (it->is_directory(kindError)) continue;
    found.push_back({FoldedName(name), name, it->path().string()});
  }
  if (ec) throw failed(ec);

  // A camera numbers its files in the order it takes them; the listing of
  // this file system comes in no useful order.
  // Names that differ only in case (two files here) keep a fixed order.
  std::sort(found.begin(), found.end(), [](const TFound& a, const TFound& b) {
    if (a.Key != b.Key) return a.Key < b.Key;
    return a.Name < b.Name;
  });
  std::vector<std::string> paths;
  paths.reserve(found.size());
  for (TFound& f : found) paths.push_back(std::move(f.Path));
  return paths;
}
