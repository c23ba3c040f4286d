#pragma once

#include <string>
#include <vector>

// Paths of the photos of `folder` (the kinds of PhotoKinds.h), of every
// kind of entry (hidden and read-only included) except directories, in name
// order compared without regard to case. Paths are the folder joined with
// the name, in the file system's own bytes. Throws TUserError when the
// folder cannot be listed.
std::vector<std::string> ListFolderPhotos(const std::string& folder);

// The name with its letters folded to one case (Latin, Greek and Cyrillic
// letters of UTF-8; other bytes as they are), for ordering names as a
// person reads them.
std::u32string FoldedName(const std::string& name);
