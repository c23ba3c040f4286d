/*
 * Builds the job by loading the event's synchronisation into a local TSyncState, which then places
 * each photo by its index.
 */
#include "ExportJobFromEvent.h"

#include "DateText.h"

TExportJob JobFromEvent(const TEvent& event) {
  TSyncState sync;
  sync.Photos = event.Photos;
  sync.TimeOrigin = event.TimeOrigin;
  sync.TimeShift = event.TimeShift;

  TExportJob job;
  job.Recording = event.Recording.toStdString();
  for (std::size_t i = 0; i < event.Photos.size(); ++i) {
    const tpic& photo = event.Photos[i];
    TExportPhoto out;
    out.Path = photo.FileName;
    out.OffsetMs = 0;
    // A zero shot time leaves both time texts as constructed; the photo is still exported with its
    // position.
    if (photo.ShotTime != 0) {
      out.CaptureTime = ExifTextOfValue(photo.ShotTime);
      out.MappedTime = MappedTimeText(DateTimeValueMs(photo.ShotTime) + out.OffsetMs);
    }
    out.PositionMs = sync.PhotoPosition(i);
    job.Photos.push_back(std::move(out));
  }
  return job;
}
