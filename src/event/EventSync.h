#pragma once

#include "EventFile.h"
#include "SyncState.h"

// The one conversion between an event as it is saved and the state that
// ties its photos to the recording: photos, the pair, the cameras and
// following. The recording, the position and the photo on screen are the
// session's.
TSyncState SyncOfEvent(const TEvent& event);
TEvent EventOfSync(const TSyncState& sync);
