#pragma once

#include <string>

class TimgData;
struct tpic;

// What the program takes from a photo's metadata: its capture time to the
// millisecond, its zone and its camera. Read the same way for the window,
// the shutter match and the export.

// The capture time of the photo at `path` read with `reader` (its ReadMode
// set to 255 first), as a date-time value; 0 when the photo has no EXIF
// data or no readable time.
double ReadShotTime(TimgData& reader, const std::string& path);

// The capture time of photo.FileName to the millisecond (where the file
// holds valid sub-seconds: the reader's rule, never a display text), its
// zone and its camera key (make, model and body serial, or the serial its
// maker note keeps for older bodies), read with `reader`.
void ReadPhotoFacts(TimgData& reader, tpic& photo);
