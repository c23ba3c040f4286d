#pragma once

#include "EventFile.h"
#include "SyncState.h"

// The one passage between a saved event and the state that ties its photos
// to the recording: the photos, the pair, the cameras and whether playback
// moves the list. Where the user was (position, shown photo) and the
// recording's path stay with the event.

// The synchronisation of `event`, its photos grouped by camera. The photos
// keep the event's order.
TSyncState SyncOfEvent(const TEvent& event);

// Puts the photos (unless `withPhotos` is false), pair, cameras and
// following of `sync` into `event`, leaving its recording, position and
// shown photo as they are.
void PutSyncInEvent(const TSyncState& sync, TEvent& event, bool withPhotos = true);
