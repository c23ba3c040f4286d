/*
 * Settles which files an export may write before it writes them. Each path the job reads or writes
 * is turned into an identity, and two paths clash when their identities are equal, however they
 * are spelled. CheckOutputs gathers inputs and outputs into two lists, tests the copies folder on
 * the way, and throws TExportError at the first clash. CopySources and CopyTargets run in step:
 * entry n of one belongs to entry n of the other, so both have to keep the same order.
 */
#include "OutputCheck.h"

#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "FileReader.h"
#include "XmpSidecars.h"

namespace {

namespace fs = std::filesystem;

// What a path stands for: the file it reaches where there is one, else
// the place it would be made (its existing folder made canonical, plus its
// name), so "./x", "dir/../x" and "dir//x" come out alike.
struct TFileIdentity {
  // Chooses which fields count: Device and Inode when true, Place when false. Place stays empty
  // for an existing file, so it must not be compared there.
  bool Exists = false;
  dev_t Device = 0;
  ino_t Inode = 0;
  std::string Place;

  bool operator==(const TFileIdentity& other) const {
    if (Exists != other.Exists) return false;
    return Exists ? Device == other.Device && Inode == other.Inode : Place == other.Place;
  }
};

TFileIdentity IdentityOf(const std::string& path) {
  TFileIdentity identity;
  struct stat st {};
  // stat follows symbolic links, and hard links share an inode, so a link and its target get one
  // identity.
  if (::stat(path.c_str(), &st) == 0) {
    identity.Exists = true;
    identity.Device = st.st_dev;
    identity.Inode = st.st_ino;
    return identity;
  }
  std::error_code error;
  const fs::path absolute = fs::absolute(fs::path(path), error);
  const fs::path name = absolute.filename();
  // A name ending in a slash leaves the folder itself to canonicalise.
  const fs::path folder = name.empty() ? absolute : absolute.parent_path();
  // Needs only the leading part of the folder to exist. If /a/link points to /b, a new
  // /a/link/x.csv gets the place /b/x.csv. This call also resets `error`, so the test below speaks
  // of it alone.
  const fs::path canonical = fs::weakly_canonical(folder, error);
  identity.Place = ((error ? folder : canonical) / name).lexically_normal().string();
  return identity;
}

// A file the export reads or writes, and what it is to the user.
struct TNamedFile {
  std::string Path;
  std::string What;  // "the recording", "the CSV", ...
  TFileIdentity Identity;
};

std::string Capitalised(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = char(text[0] - 'a' + 'A');
  return text;
}

}  // namespace

std::vector<TCopySource> CopySources(const std::vector<TExportPhoto>& photos) {
  std::vector<TCopySource> sources;
  sources.reserve(photos.size());
  for (std::size_t i = 0; i < photos.size(); ++i) {
    // Both files of a shot carry the photo's index: photo 0 with a raw file and photo 1 without
    // give the indexes 0, 0, 1.
    sources.push_back({i, photos[i].Path});
    if (!photos[i].RawPath.empty()) sources.push_back({i, photos[i].RawPath});
  }
  return sources;
}

std::vector<std::string> CopyTargets(const std::vector<TExportPhoto>& photos,
                                     const std::string& dir) {
  std::vector<std::string> targets;
  std::set<std::string> taken;
  const fs::path folder(dir);
  for (const TCopySource& source : CopySources(photos)) {
    const fs::path name = fs::path(source.Path).filename();
    fs::path target = folder / name;
    // The number is put on the original stem each time, so three files named IMG.JPG become
    // IMG.JPG, IMG-2.JPG and IMG-3.JPG. Generated names are taken too: a later source really
    // called IMG-2.JPG becomes IMG-2-2.JPG. Only names given in this call count, not files already
    // in the folder.
    for (int n = 2; taken.count(target.string()); ++n)
      target =
          folder / (name.stem().string() + "-" + std::to_string(n) + name.extension().string());
    taken.insert(target.string());
    targets.push_back(target.string());
  }
  return targets;
}

void CheckOutputs(const TExportJob& job, const TExportOptions& options,
                  const std::string& eventPath) {
  std::vector<TNamedFile> inputs;
  // Empty paths are skipped, such as the raw file of a photo that has none. The same file may be
  // listed twice, since inputs are not compared with each other.
  auto input = [&inputs](const std::string& path, const std::string& what) {
    if (!path.empty()) inputs.push_back({path, what, IdentityOf(path)});
  };
  input(job.Recording, "the recording");
  for (const TTimelineRecording& recording : job.Timeline.Recordings)
    for (const std::string& file : recording.Files) input(file, "the recording");
  for (const TExportPhoto& photo : job.Photos) {
    input(photo.Path, "the photo");
    input(photo.RawPath, "the raw file");
  }
  input(eventPath, "the event file");

  std::vector<TNamedFile> outputs;
  auto output = [&outputs](const std::string& path, const std::string& what) {
    if (path.empty()) return;
    if (FileTypeOf(path) == TFileType::Folder)
      throw TExportError(Capitalised(what) + " " + path + " is a folder; name a file for it.");
    outputs.push_back({path, what, IdentityOf(path)});
  };
  output(options.VideoPath, "the video");
  output(options.LabelsPath, "the label track");
  output(options.VttPath, "the WebVTT chapters");
  output(options.CsvPath, "the CSV");
  if (options.XmpSidecars)
    for (const TSidecarTarget& sidecar : SidecarTargets(job.Photos, options.SidecarNaming))
      output(sidecar.Path, "the sidecar");

  if (!options.PhotosDir.empty()) {
    const std::string& dir = options.PhotosDir;
    std::error_code error;
    const fs::file_status status = fs::status(dir, error);
    if (fs::is_regular_file(status))
      throw TExportError("The copies folder " + dir + " is a file, not a folder.");
    // A missing copies folder is made by the export, but only its last level.
    if (!fs::is_directory(status)) {
      const fs::path absolute = fs::absolute(fs::path(dir), error).lexically_normal();
      // A trailing slash leaves no file name, so one parent_path only drops the slash: /a/b/ gives
      // /a/b, and the second gives /a, the folder that must exist.
      const fs::path parent =
          absolute.has_filename() ? absolute.parent_path() : absolute.parent_path().parent_path();
      if (!fs::is_directory(parent, error))
        throw TExportError("The folder " + parent.string() + " for the copies folder " + dir +
                           " does not exist.");
    }
    for (const std::string& copy : CopyTargets(job.Photos, dir)) {
      const TNamedFile target{copy, "the copy", IdentityOf(copy)};
      // Each copy is compared with every source, not just its own, as it may land on another
      // photo's file. Testing here lets the message name the folder.
      for (const TCopySource& source : CopySources(job.Photos))
        if (target.Identity == IdentityOf(source.Path))
          throw TExportError("The folder " + dir +
                             " holds the original photos; choose another folder for the copies.");
      outputs.push_back(target);
    }
  }

  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const TNamedFile& out = outputs[i];
    for (const TNamedFile& in : inputs)
      if (out.Identity == in.Identity)
        throw TExportError(Capitalised(out.What) + " " + out.Path + " would go over " + in.What +
                           " " + in.Path + "; choose another name.");
    // Looking only at earlier outputs compares each pair once and keeps an output from clashing
    // with itself.
    for (std::size_t k = 0; k < i; ++k)
      if (out.Identity == outputs[k].Identity)
        throw TExportError(Capitalised(outputs[k].What) + " " + outputs[k].Path + " and " +
                           out.What + " " + out.Path + " name the same file; choose another name.");
  }
}
