#pragma once

#include "ExportJob.h"

// Writes every output the options name, from the job. Each output is
// written under a temporary name beside its target and renamed only when
// all of them are done: a failure or a cancel leaves nothing behind. A
// photo that cannot be decoded or whose dates cannot be moved does not end
// the export; the report names it. Throws TExportError (or
// TExportCancelled) otherwise. Runs on any thread; the callbacks in
// `control` are called on it.
TExportReport RunExport(const TExportJob& job, const TExportOptions& options,
                        const TExportControl& control = {});
