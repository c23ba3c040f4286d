#pragma once

#include "EventFile.h"
#include "ExportJob.h"

// The export job of an event: every photo's place in the recording and the
// offset of its camera's clock to the recording's. With one synchronisation
// for all photos, every camera goes with the synchronised one, whose clock
// is the recording's: the offset is 0 and the mapped time is the capture
// time. No file is read.
TExportJob JobFromEvent(const TEvent& event);
