#include "ExportJobFromEvent.h"

#include "DateTime.h"
#include "EventSync.h"

TExportJob JobFromEvent(const TEvent& event) {
  const TSyncState sync = SyncOfEvent(event);
  // Without cameras, only the pair places photos, once it has been set.
  const bool paired = event.TimeOrigin != 0;

  TExportJob job;
  job.Recording = event.Recording.toStdString();
  for (const TEventRecording& recording : event.Recordings) {
    TTimelineRecording placed{{}, recording.StartMs};
    for (const QString& file : recording.Files) placed.Files.push_back(file.toStdString());
    job.Timeline.Recordings.push_back(std::move(placed));
  }
  for (std::size_t i = 0; i < event.Photos.size(); ++i) {
    const tpic& photo = event.Photos[i];
    TExportPhoto out;
    out.Path = photo.FileName;
    out.RawPath = photo.RawFile;
    const int camera = sync.CameraOf(i);
    TCameraSet::TMapping mapping;
    const bool mapped = sync.UsesCameras()
                            ? camera >= 0 && sync.Cameras.MappingOf(std::size_t(camera), mapping)
                            : paired;
    // Photos without camera data are named by what the export reads.
    if (camera >= 0 && !photo.CameraKey.empty())
      out.Camera = sync.Cameras.Cameras[std::size_t(camera)].Name;
    out.Placed = mapped && photo.ShotTime != 0;
    out.SubSeconds = photo.SubSeconds;
    if (photo.ShotTime != 0) out.CaptureTime = ExifTextOfValue(photo.ShotTime);
    if (out.Placed) {
      out.PositionMs = sync.PhotoPosition(i);
      // The recording clock's time of the photo, less its capture time: the
      // offset with the camera's drift at that moment.
      if (sync.UsesCameras())
        out.OffsetMs =
            *sync.Cameras.RecordingStartMs + out.PositionMs - DateTimeToMs(photo.ShotTime);
      out.MappedTime = MappedTimeText(DateTimeValueMs(photo.ShotTime) + out.OffsetMs);
    }
    job.Photos.push_back(std::move(out));
  }
  return job;
}
