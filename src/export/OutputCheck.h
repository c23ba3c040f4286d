#pragma once

#include <string>
#include <vector>

#include "ExportJob.h"

// Where the corrected copies of `photos` go in `dir`, in their order: each
// under its own name, a second photo of one name as NAME-2.EXT, and so on.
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
