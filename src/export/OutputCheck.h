#pragma once

#include <string>
#include <vector>

#include "ExportJob.h"

// A file a corrected copy is made of: photo `Photo`'s own file, or the
// camera raw file of its shot.
struct TCopySource {
  std::size_t Photo;
  std::string Path;
};

// The files copied for `photos`, in their order: each photo's file, then
// its raw file where it has one.
std::vector<TCopySource> CopySources(const std::vector<TExportPhoto>& photos);

// Where the corrected copies of CopySources(photos) go in `dir`, in that
// order: each under its own name, a second file of one name as
// NAME-2.EXT, and so on.
std::vector<std::string> CopyTargets(const std::vector<TExportPhoto>& photos,
                                     const std::string& dir);

// Refuses, before any work, an export whose outputs would go over what it
// reads or over each other: throws TExportError naming both files when an
// output (or a copy in the copies folder, or a photo's sidecar) is the recording, a photo, the
// event file at `eventPath` (none when empty) or another output; when an
// output is an existing folder; and when the copies folder is a file, the
// photos' own folder, or missing with the folder it would be made in. Files are told apart by
// device and inode where they exist, by their canonical path where they do not, so every spelling
// of a path and every link to a file count as that file.
void CheckOutputs(const TExportJob& job, const TExportOptions& options,
                  const std::string& eventPath = {});
