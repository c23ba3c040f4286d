#pragma once

#include "EventFile.h"
#include "ExportJob.h"

// The export job of an event: every photo's place in the recording, its
// camera's name and the offset of that camera's clock to the recording's,
// all from the event's cameras as the window maps them. An event of one
// synchronisation for all photos (no cameras stored) maps every photo
// through it: the synchronised camera's clock is the recording's, so the
// offset is 0. A photo nothing maps (its camera not synchronised and the
// recording's clock unknown, or no capture time) is not placed. No file is
// read.
TExportJob JobFromEvent(const TEvent& event);
