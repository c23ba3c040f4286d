#include "XmpSidecars.h"

#include <exempi/xmp.h>
#include <exempi/xmpconsts.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

#include "DateTime.h"
#include "Marks.h"
#include "XmpPacket.h"

namespace {

// The library's global state, made once for the process and kept.
bool InitialiseXmp() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = xmp_init(); });
  return ready;
}

// Frees what the library made, on every way out.
struct TXmp {
  XmpPtr Ptr = nullptr;
  ~TXmp() {
    if (Ptr) xmp_free(Ptr);
  }
};
struct TXmpString {
  XmpStringPtr Ptr = xmp_string_new();
  ~TXmpString() {
    if (Ptr) xmp_string_free(Ptr);
  }
};

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::vector<TSidecarTarget> SidecarTargets(const std::vector<TExportPhoto>& photos,
                                           TSidecarNaming naming,
                                           std::vector<std::string>* problems) {
  std::vector<TSidecarTarget> targets;
  std::map<std::string, std::size_t> taken;  // sidecar path, photo
  for (std::size_t i = 0; i < photos.size(); ++i) {
    const TExportPhoto& photo = photos[i];
    if (!photo.Placed) continue;
    const std::string name = FileNameOf(photo.Path);
    const TSidecarLookup lookup = FindSidecar(photo.Path);
    if (!lookup.Refused.empty()) {
      // Nothing is written beside a sidecar name that is something else.
      if (problems)
        problems->push_back(name + ": no sidecar written (" + lookup.Refused.front() + ").");
      continue;
    }
    TSidecarTarget target{i, lookup.Path, !lookup.Path.empty()};
    if (!target.Exists) target.Path = SidecarPath(photo.Path, naming);
    // A link beside the photo stands for the sidecar it leads to, which is
    // the one updated; the lookup kept it in the photo's folder.
    std::error_code error;
    if (target.Exists && std::filesystem::is_symlink(target.Path, error)) {
      const auto resolved = std::filesystem::canonical(target.Path, error);
      if (!error) target.Path = resolved.string();
    }
    // IMG_1.CR2 and IMG_1.JPG share IMG_1.xmp: the first one keeps it.
    const auto [other, fresh] = taken.emplace(target.Path, i);
    if (!fresh) {
      if (problems)
        problems->push_back(name + ": no sidecar written (" + FileNameOf(target.Path) +
                            " is the sidecar of " + FileNameOf(photos[other->second].Path) + ").");
      continue;
    }
    target.Exists = target.Exists || Exists(target.Path);
    targets.push_back(std::move(target));
  }
  return targets;
}

std::string CorrectedXmpDate(const TExportPhoto& photo) {
  // MappedTime: "YYYY-MM-DD HH:MM:SS.mmm".
  const std::string& mapped = photo.MappedTime;
  if (!photo.Placed || mapped.size() != 23) return {};
  std::string exif = mapped.substr(0, 19);
  exif[4] = exif[7] = ':';
  const std::optional<std::int64_t> seconds = ExifDateSeconds(exif);
  if (!seconds) return {};
  const int ms = std::stoi(mapped.substr(20, 3));
  // Without sub-seconds the photo was taken within its second: the nearest
  // one, as the copies' dates are moved.
  const std::optional<std::string> text =
      ExifDateText(*seconds + (photo.SubSeconds ? 0 : ms >= 500));
  if (!text) return {};
  std::string date = *text;
  date[4] = date[7] = '-';
  date[10] = 'T';
  if (photo.SubSeconds) date += mapped.substr(19);
  return date;
}

bool SidecarWithDate(std::string_view existing, const std::string& date, std::string& bytes,
                     std::string& problem) {
  bytes.clear();
  if (!existing.empty()) {
    // The reader's own parser first: the library is not told to refuse
    // entity declarations.
    const TXmpTime read = ReadXmpTime(existing);
    switch (read.Outcome) {
      case TXmpOutcome::Read:
        break;
      case TXmpOutcome::NotXml:
        problem = "it is not well-formed XML";
        return false;
      case TXmpOutcome::Refused:
        problem = "it declares entities or nests too deep";
        return false;
      case TXmpOutcome::TooLarge:
        problem = "it is larger than any XMP sidecar";
        return false;
    }
    // XML of another kind would be replaced by a packet of the date alone.
    if (!read.HasRdf) {
      problem = "it is not XMP";
      return false;
    }
  }
  if (!InitialiseXmp()) {
    problem = "the XMP library cannot start";
    return false;
  }
  TXmp xmp;
  xmp.Ptr = existing.empty() ? xmp_new_empty() : xmp_new(existing.data(), existing.size());
  if (!xmp.Ptr) {
    problem = "it is not XMP";
    return false;
  }
  TXmpString text;
  if (!text.Ptr || !xmp_set_property(xmp.Ptr, NS_EXIF, "DateTimeOriginal", date.c_str(), 0) ||
      !xmp_serialize(xmp.Ptr, text.Ptr, XMP_SERIAL_OMITPACKETWRAPPER, 0)) {
    problem = "the XMP library cannot write it";
    return false;
  }
  // A sidecar is a document of its own: it says it is XML, as editors write.
  bytes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  bytes += xmp_string_cstr(text.Ptr);
  return true;
}

std::vector<TSidecarFile> SidecarFiles(const std::vector<TExportPhoto>& photos,
                                       TSidecarNaming naming, std::vector<std::string>& problems) {
  std::vector<TSidecarFile> files;
  for (const TSidecarTarget& target : SidecarTargets(photos, naming, &problems)) {
    const TExportPhoto& photo = photos[target.Photo];
    const std::string date = CorrectedXmpDate(photo);
    const std::string name = FileNameOf(photo.Path);
    if (date.empty()) {
      problems.push_back(name + ": no sidecar written (its corrected time is out of range).");
      continue;
    }
    std::string existing, problem;
    TSidecarFile file{target.Path, {}};
    if ((target.Exists && !ReadSidecar(target.Path, existing, problem)) ||
        !SidecarWithDate(existing, date, file.Bytes, problem)) {
      problems.push_back(name + ": its sidecar " + target.Path + " is left as it is (" + problem +
                         ").");
      continue;
    }
    files.push_back(std::move(file));
  }
  return files;
}
