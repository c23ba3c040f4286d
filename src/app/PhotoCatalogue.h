#pragma once

#include <string>
#include <string_view>
#include <vector>

class TimgData;

// The loading core of the photo list, without widgets: which files of a
// folder are photos, and the capture time of one photo.

// The EXIF date/time text "yyyy:mm:dd hh:nn:ss" as a date-time value (days
// since 1899-12-30, the fraction being the time of day); 0 when the text is
// not a valid date and time.
double ParseExifDateTime(std::string_view text);

// Paths of the entries of `folder` whose names end in ".jpg" in any case,
// of every kind (hidden and read-only included) except directories, in name
// order compared without regard to case. Paths are the folder joined with
// the name, in the file system's own bytes. Throws TAppError when the folder
// cannot be listed.
std::vector<std::string> ListFolderPhotos(const std::string& folder);

// True when `name` matches "*.jpg" without regard to case.
bool MatchesJpgPattern(std::string_view name);
// True when `name` matches "*.heic", "*.heif" or "*.hif" without regard to
// case: phone photos, collected with the JPEGs.
bool MatchesHeifPattern(std::string_view name);

// The capture time of the photo at `path` read with `reader` (its ReadMode
// set to 255 first); 0 when the photo has no EXIF data or no readable time.
double ReadShotTime(TimgData& reader, const std::string& path);

struct tpic;
// The capture time of photo.FileName to the millisecond (where the file
// holds valid sub-seconds), its zone and its camera, read with `reader`.
void ReadPhotoFacts(TimgData& reader, tpic& photo);
