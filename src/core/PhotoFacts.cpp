#include "PhotoFacts.h"

#include <string_view>

#include "CaptureTime.h"
#include "ImgData.h"
#include "SyncState.h"
#include "TextParsing.h"

namespace {

// Older cameras keep their serial number only in the maker note, which the
// time-only read does not open: for the makers whose notes hold one, a
// second, full read tells two bodies of one model apart. The reader keeps
// the results of that read.
std::string MakerNoteSerial(TimgData& reader, const std::string& path, const std::string& make) {
  struct TKeeper {
    std::string_view Make;  // the first letters of the make, in upper case
    const char* Entry;
  };
  static constexpr TKeeper Keepers[] = {{"CANON", "CameraSerialNumber"}, {"OLYMP", "SerialNumber"}};
  std::string start = make.substr(0, 5);
  for (char& c : start) c = char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  for (const TKeeper& keeper : Keepers) {
    if (start != keeper.Make) continue;
    const std::int32_t mode = reader.ReadMode;
    // Entries hold their texts only when rendered: a whole read.
    reader.ReadMode = ReadModeAll;
    reader.LoadMetadata(path);
    reader.ReadMode = mode;
    if (!reader.ExifInfo || !reader.ExifFound()) return {};
    const TTagEntry entry = reader.ExifInfo->EntryByName(keeper.Entry);
    // A text as written (its display is quoted), a number as shown.
    if (entry.ValueType != 2) return std::string(Trim(entry.DisplayText));
    const std::string_view raw = entry.RawValue;
    return std::string(Trim(raw.substr(0, raw.find('\0'))));
  }
  return {};
}

}  // namespace

double ReadShotTime(TimgData& reader, const std::string& path) {
  return ParseExifDateTime(reader.ReadCaptureTime(path));
}

void ReadPhotoFacts(TimgData& reader, tpic& photo) {
  photo.ShotTime = ReadShotTime(reader, photo.FileName);
  photo.ZoneMinutes.reset();
  photo.CameraKey.clear();
  photo.SubSeconds = false;
  if (!reader.ExifInfo || !reader.ExifFound()) return;
  const TImageInfo& info = *reader.ExifInfo;
  const std::string make = info.CameraMake;
  const std::string model = info.CameraModel;
  std::string serial = info.BodySerialNumber;
  if (photo.ShotTime != 0) {
    const TCaptureTime precise = reader.PreciseCaptureTime();
    photo.SubSeconds = !precise.SubSec.empty();
    if (photo.SubSeconds)
      photo.ShotTime =
          MsToDateTime(DateTimeToMs(photo.ShotTime) + SubSecMilliseconds(precise.SubSec));
    photo.ZoneMinutes = ParseZone(precise.Zone);
  }
  // Last: it reads the file again, over the time-only read's results.
  if (serial.empty() && info.HasMakerNote) serial = MakerNoteSerial(reader, photo.FileName, make);
  photo.CameraKey = CameraKey(make, model, serial);
}
