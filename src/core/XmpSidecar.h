#pragma once

// The XMP sidecar beside a photo: the file where editors keep what they know
// of it, named NAME.EXT.xmp by darktable and digiKam, NAME.xmp by Lightroom.

#include <string>
#include <vector>

enum class TSidecarNaming {
  FullName,  // IMG_1.CR2.xmp
  BaseName,  // IMG_1.xmp
};

// The sidecar path of a photo in one naming (".xmp" in lower case).
std::string SidecarPath(const std::string& photo, TSidecarNaming naming);

// What stands beside a photo under the sidecar names, in the order they are
// taken: NAME.EXT.xmp, NAME.EXT.XMP, NAME.xmp, NAME.XMP.
struct TSidecarLookup {
  std::string Path;  // the first usable sidecar; empty when there is none
  // Names of that order that are there but are no sidecar to read or
  // replace: a folder, a device, a link that leads outside the photo's
  // folder. Each says why.
  std::vector<std::string> Refused;
};
TSidecarLookup FindSidecar(const std::string& photo);

// Whether `path` may be read or replaced as the sidecar of a photo in
// `photoFolder`: a regular file, or a link to one in that folder; the reason
// when not, else empty. A missing path is no reason.
std::string SidecarRefusal(const std::string& path, const std::string& photoFolder);

// Reads a sidecar (at most the XMP packet cap); false, with the reason, when
// it cannot be read or is larger.
bool ReadSidecar(const std::string& path, std::string& bytes, std::string& problem);
