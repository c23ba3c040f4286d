#pragma once

#include "ExportJob.h"
#include "Progress.h"

// Writes every output the options name, from the job. Each output is
// written under a temporary name beside its target and renamed only when
// all of them are done: a failure or a cancel leaves nothing behind. A
// photo that cannot be decoded or whose dates cannot be moved does not end
// the export; the report names it. Throws TExportError (or
// TExportCancelled, once `progress` is cancelled) otherwise. Runs on any
// thread; `progress` reports on it, by stage: "recording", "photos",
// "video", "page", "sound" (the web page's), "copies", "finishing" and
// "done".
TExportReport RunExport(const TExportJob& job, const TExportOptions& options, TProgress& progress);
// The same, for a caller that neither watches nor cancels.
TExportReport RunExport(const TExportJob& job, const TExportOptions& options);
