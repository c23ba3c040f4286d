/*
 * Copies the photos, the time pair, the cameras and the following flag between an event and a sync
 * state, one function for each direction.
 */
#include "EventSync.h"

TSyncState SyncOfEvent(const TEvent& event) {
  TSyncState sync;
  sync.Photos = event.Photos;
  sync.TimeOrigin = event.TimeOrigin;
  sync.TimeShift = event.TimeShift;
  sync.Cameras = event.Cameras;
  sync.Following = event.Following;
  // Files of one camera store no cameras; older ones lack some.
  sync.GroupCameras();
  return sync;
}

void PutSyncInEvent(const TSyncState& sync, TEvent& event, bool withPhotos) {
  // ShownPhoto indexes this list, so it names the same photo only while the order is kept.
  if (withPhotos) event.Photos = sync.Photos;
  event.TimeOrigin = sync.TimeOrigin;
  event.TimeShift = sync.TimeShift;
  event.Cameras = sync.Cameras;
  event.Following = sync.Following;
}
