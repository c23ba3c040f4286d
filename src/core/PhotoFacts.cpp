#include "PhotoFacts.h"

#include <string_view>

#include "CaptureTime.h"
#include "DateTime.h"
#include "ImgData.h"
#include "SyncState.h"
#include "TextParsing.h"
#include "XmpPacket.h"
#include "XmpSidecar.h"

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

bool Valid(const TCaptureTime& time) {
  return ParseExifDateMs(time.DateTime).has_value();
}

// The EXIF time of the time-only read just made, when valid.
TCaptureTimeRead ExifTimeRead(const TimgData& reader) {
  TCaptureTimeRead read;
  const TCaptureTime exif = reader.PreciseCaptureTime();
  if (!Valid(exif)) return read;
  read.Time = exif;
  read.Source = TTimeSource::Exif;
  return read;
}

// The time of an XMP packet, when valid.
bool XmpTimeRead(std::string_view packet, TCaptureTimeRead& read, TXmpTime& xmp) {
  xmp = ReadXmpTime(packet);
  if (!Valid(xmp.Time)) return false;
  read.Time = xmp.Time;
  read.Property = std::string(XmpPropertyName(xmp.Property));
  return true;
}
bool XmpTimeRead(std::string_view packet, TCaptureTimeRead& read) {
  TXmpTime xmp;
  return XmpTimeRead(packet, read, xmp);
}

// The time of the file's packet, or of the extended part it names (where
// an editor moves what does not fit in one JPEG segment). Incomplete when
// the read last made kept no packet, or not the part it names.
enum class TFileXmp { Dated, Undated, Incomplete };
TFileXmp FileXmpTimeRead(const TimgData& reader, TCaptureTimeRead& read) {
  if (reader.XmpPacket().empty()) return TFileXmp::Incomplete;
  TXmpTime main;
  if (XmpTimeRead(reader.XmpPacket(), read, main)) return TFileXmp::Dated;
  if (main.Outcome != TXmpOutcome::Read || main.ExtendedGuid.empty()) return TFileXmp::Undated;
  const std::string extended = reader.ExtendedXmp(main.ExtendedGuid);
  if (extended.empty()) return TFileXmp::Incomplete;
  return XmpTimeRead(extended, read) ? TFileXmp::Dated : TFileXmp::Undated;
}

// After the EXIF data gave no time: the file's XMP packet, then the sidecar.
TCaptureTimeRead XmpCaptureTime(TimgData& reader, const std::string& path) {
  TCaptureTimeRead read;
  // A time-only read of a file whose EXIF data holds no date looks for the
  // packet in the same pass; where it could not, a walk of the whole file.
  TFileXmp own = FileXmpTimeRead(reader, read);
  if (own == TFileXmp::Incomplete && !reader.XmpSought) {
    const std::int32_t mode = reader.ReadMode;
    reader.ReadMode = ReadModeWalkOnly;
    reader.LoadMetadata(path);
    reader.ReadMode = mode;
    own = FileXmpTimeRead(reader, read);
  }
  if (own == TFileXmp::Dated) {
    read.Source = TTimeSource::Xmp;
    return read;
  }
  const TSidecarLookup sidecar = FindSidecar(path);
  std::string bytes, problem;
  if (sidecar.Path.empty() || !ReadSidecar(sidecar.Path, bytes, problem)) return read;
  if (XmpTimeRead(bytes, read)) {
    read.Source = TTimeSource::Sidecar;
    read.Sidecar = sidecar.Path;
  }
  return read;
}

}  // namespace

TCaptureTimeRead ReadCaptureTimeOf(TimgData& reader, const std::string& path) {
  reader.ReadCaptureTime(path);
  TCaptureTimeRead read = ExifTimeRead(reader);
  return read.Source == TTimeSource::Exif ? read : XmpCaptureTime(reader, path);
}

double ReadShotTime(TimgData& reader, const std::string& path) {
  return ParseExifDateTime(ReadCaptureTimeOf(reader, path).Time.DateTime);
}

void ReadPhotoFacts(TimgData& reader, tpic& photo) {
  photo.ShotTime = 0;
  photo.ZoneMinutes.reset();
  photo.CameraKey.clear();
  photo.SubSeconds = false;
  reader.ReadCaptureTime(photo.FileName);
  const bool exifFound = reader.ExifInfo && reader.ExifFound();
  // The camera, taken before any read for the XMP time replaces the results.
  std::string make, model, serial;
  bool makerNote = false;
  if (exifFound) {
    const TImageInfo& info = *reader.ExifInfo;
    make = info.CameraMake;
    model = info.CameraModel;
    serial = info.BodySerialNumber;
    makerNote = info.HasMakerNote;
  }
  TCaptureTimeRead read = ExifTimeRead(reader);
  if (read.Source != TTimeSource::Exif) read = XmpCaptureTime(reader, photo.FileName);
  if (read.Source != TTimeSource::None) {
    photo.ShotTime = ParseExifDateTime(read.Time.DateTime);
    photo.SubSeconds = !read.Time.SubSec.empty();
    if (photo.SubSeconds)
      photo.ShotTime =
          MsToDateTime(DateTimeToMs(photo.ShotTime) + SubSecMilliseconds(read.Time.SubSec));
    photo.ZoneMinutes = ParseZone(read.Time.Zone);
  }
  if (!exifFound) return;
  // Last: it reads the file again, over the time-only read's results.
  if (serial.empty() && makerNote) serial = MakerNoteSerial(reader, photo.FileName, make);
  photo.CameraKey = CameraKey(make, model, serial);
}
