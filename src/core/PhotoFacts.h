#pragma once

#include <string>

#include "CaptureTime.h"

class TimgData;
struct tpic;

// What the program takes from a photo's metadata: its capture time to the
// millisecond, its zone and its camera. Read the same way for the window,
// the shutter match and the export.

// Where a photo's capture time was found.
enum class TTimeSource {
  None,
  Exif,     // its EXIF data
  Xmp,      // the XMP packet in the file
  Sidecar,  // the XMP sidecar beside it
};

struct TCaptureTimeRead {
  // A valid date and time (the calendar's check), with the sub-seconds and
  // zone that go with it; empty texts with TTimeSource::None.
  TCaptureTime Time;
  TTimeSource Source = TTimeSource::None;
  std::string Property;  // the XMP property it came from ("exif:DateTimeOriginal")
  std::string Sidecar;   // the sidecar's path, for TTimeSource::Sidecar
};

// The capture time of the photo at `path`: its EXIF time; when it has none
// (or no valid one), the time of its XMP packet; failing that, the time of
// its sidecar (XmpSidecar.h). The reader's results are of the last read.
TCaptureTimeRead ReadCaptureTimeOf(TimgData& reader, const std::string& path);

// The capture time as ReadCaptureTimeOf finds it, as a date-time value to
// the second; 0 when the photo has none.
double ReadShotTime(TimgData& reader, const std::string& path);

// The capture time of photo.FileName to the millisecond (where the file
// holds valid sub-seconds: the reader's rule, never a display text) as
// ReadCaptureTimeOf finds it, its zone and its camera key (make, model and body serial, or the
// serial its maker note keeps for older bodies), read with `reader`.
void ReadPhotoFacts(TimgData& reader, tpic& photo);
