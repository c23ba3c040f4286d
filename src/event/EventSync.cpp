#include "EventSync.h"

TSyncState SyncOfEvent(const TEvent& event) {
  TSyncState sync;
  sync.Photos = event.Photos;
  sync.TimeOrigin = event.TimeOrigin;
  sync.TimeShift = event.TimeShift;
  sync.Cameras = event.Cameras;
  sync.Following = event.Following;
  // Files of one camera keep no cameras; their photos are grouped anew.
  sync.GroupCameras();
  return sync;
}

TEvent EventOfSync(const TSyncState& sync) {
  TEvent event;
  event.Photos = sync.Photos;
  event.TimeOrigin = sync.TimeOrigin;
  event.TimeShift = sync.TimeShift;
  event.Cameras = sync.Cameras;
  event.Following = sync.Following;
  return event;
}
