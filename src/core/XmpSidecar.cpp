/*
 * Finds, vets and reads the XMP sidecar of a photo. FindSidecar tries the names SidecarPath
 * builds, passes those that exist through SidecarRefusal and stops at the first one not refused.
 * ReadSidecar takes a path on its own and tests the opened file again, since the file may have
 * changed after the lookup. Refusals and read failures come back as text that starts with the
 * path; nothing is kept between calls.
 */
#include "XmpSidecar.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "XmpPacket.h"

namespace {

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// The photo's name without its last extension, folder kept.
std::string WithoutExtension(const std::string& photo) {
  const std::size_t slash = photo.rfind('/');
  const std::size_t dot = photo.rfind('.');
  // The dot must lie past the first character of the name: in "/a/.hidden" the slash is at 2 and
  // the dot at 3, and 3 > 3 fails, so the name stays whole.
  const bool hasExtension =
      dot != std::string::npos && dot > (slash == std::string::npos ? 0 : slash + 1);
  return hasExtension ? photo.substr(0, dot) : photo;
}

}  // namespace

std::string SidecarPath(const std::string& photo, TSidecarNaming naming) {
  return (naming == TSidecarNaming::FullName ? photo : WithoutExtension(photo)) + ".xmp";
}

std::string SidecarRefusal(const std::string& path, const std::string& photoFolder) {
  struct stat link {};
  // lstat sees the link itself, so a dangling link is refused below while a missing name gives no
  // refusal.
  if (::lstat(path.c_str(), &link) != 0) return {};
  if (S_ISLNK(link.st_mode)) {
    // A link may stand for the sidecar, as long as it stays beside the
    // photo: one into another folder would read or replace a file the user
    // never put there.
    std::error_code error;
    const auto target = std::filesystem::canonical(path, error);
    if (error) return path + " is a link to nothing that can be read";
    // The folder is resolved as well, so a photo folder that is itself reached through a link
    // still compares equal.
    const auto folder = std::filesystem::canonical(photoFolder, error);
    if (error || target.parent_path() != folder)
      return path + " is a link outside the photo's folder";
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return path + " cannot be read: " + std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return path + " is a folder";
  if (!S_ISREG(st.st_mode)) return path + " is not a regular file";
  return {};
}

TSidecarLookup FindSidecar(const std::string& photo) {
  TSidecarLookup lookup;
  const std::string full = SidecarPath(photo, TSidecarNaming::FullName);
  const std::string base = SidecarPath(photo, TSidecarNaming::BaseName);
  const std::string upper = ".XMP";
  // SidecarPath ends both names in ".xmp", the four characters cut off here.
  const std::string names[] = {full, full.substr(0, full.size() - 4) + upper, base,
                               base.substr(0, base.size() - 4) + upper};
  const std::string folder = FolderOf(photo);
  for (const std::string& name : names) {
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0) continue;
    std::string refusal = SidecarRefusal(name, folder);
    if (!refusal.empty()) {
      lookup.Refused.push_back(std::move(refusal));
      continue;
    }
    lookup.Path = name;
    break;
  }
  return lookup;
}

bool ReadSidecar(const std::string& path, std::string& bytes, std::string& problem) {
  bytes.clear();
  // O_NONBLOCK: a FIFO put in the sidecar's place between the check and the
  // open must not hang the read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    problem = path + " cannot be read: " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  // fstat judges the file that is open, whatever the path names by now.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!ok) problem = path + " is not a regular file";
  char buffer[64 << 10];
  while (ok) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      problem = path + " cannot be read: " + std::strerror(errno);
      ok = false;
    } else if (got == 0) {
      break;
    } else if (bytes.size() + std::size_t(got) > MaxXmpPacketBytes) {
      problem = path + " is larger than any XMP sidecar";
      ok = false;
    } else {
      bytes.append(buffer, std::size_t(got));
    }
  }
  ::close(fd);
  // A failure part way hands out no partial text.
  if (!ok) bytes.clear();
  return ok;
}
