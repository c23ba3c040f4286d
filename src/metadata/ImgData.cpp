// The container: one file's read from its path to its results.
#include "ImgData.h"

#include "FileKinds.h"
#include "FileReader.h"
#include "HeifBoxes.h"
#include "Iptc.h"
#include "TiffTags.h"
#include "XmpPacket.h"

TimgData::TimgData(std::int32_t mode) : ReadMode(mode) {
  ClearResults();
}

TimgData::~TimgData() = default;

void TimgData::ClearResults() {
  ClearResultsKeeping(nullptr);
}

void TimgData::ClearResultsKeeping(const TIPTCdata* reader) {
  SlotsUsed = 0;
  ExifSection = nullptr;
  IptcSection = nullptr;
  CommentSection = nullptr;
  StatusText.clear();
  XmpBytes.clear();
  ExtendedXmpParts.Clear();
  XmpSought = false;
  // The EXIF object is gone for the caller; its buffers serve the next file.
  if (ExifInfo && ExifInfo->WorthRecycling()) SpareExifInfo = std::move(ExifInfo);
  ExifInfo.reset();
  if (IptcInfo.get() != reader) IptcInfo.reset();
  BigEndian = false;
  Block = {};
}

void TimgData::NewExifInfo() {
  if (ReadMode == ReadModeTime && SpareExifInfo && SpareExifInfo->ReadMode == ReadModeTime &&
      SpareExifInfo->Container == this) {
    // The time-only read's object serves file after file, reset in place.
    ExifInfo = std::move(SpareExifInfo);
    ExifInfo->ResetForTimeRead();
    return;
  }
  ExifInfo = std::make_unique<TImageInfo>(this, ReadMode);
  if (SpareExifInfo) {
    ExifInfo->AdoptBuffers(*SpareExifInfo);
    SpareExifInfo.reset();
  } else {
    ExifInfo->ReserveBuffers();
  }
}

bool TimgData::AnyMetadataFound() const {
  return ExifSection != nullptr || CommentSection != nullptr || IptcSection != nullptr;
}

bool TimgData::ExifFound() const {
  return ExifSection != nullptr;
}

std::string_view TimgData::XmpPacket() const {
  if (!XmpBytes.empty() || !ExifInfo) return XmpBytes;
  return ExifInfo->XmpPacket;
}

bool TimgData::KeepXmpSegment(std::string_view payload) {
  if (!IsXmpSegmentPayload(payload)) return false;
  // A later packet (an extended part, a second writer's) does not replace
  // the first; one over the cap is not kept.
  const std::string_view packet = payload.substr(XmpJpegSignature.size());
  if (XmpBytes.empty() && packet.size() <= MaxXmpPacketBytes) XmpBytes.assign(packet);
  return true;
}

const std::string& TimgData::CaptureTime() const {
  static const std::string None;
  if (!AnyMetadataFound() || !ExifFound() || !ExifInfo) return None;
  return ExifInfo->DateTimeText;
}

TCaptureTime TimgData::PreciseCaptureTime() const {
  TCaptureTime time;
  time.DateTime = CaptureTime();
  if (time.DateTime.empty()) return time;
  const TImageInfo& info = *ExifInfo;
  // DateTimeOriginal goes with SubSecTimeOriginal and OffsetTimeOriginal,
  // DateTime with SubSecTime and OffsetTime (EXIF 2.31, 4.6.5).
  const bool original = info.DateTimeTag == kDateTimeOriginal;
  time.SubSec = ValidSubSec(original ? info.SubSecTimeOriginalText : info.SubSecTimeText);
  const std::string& zone = original ? info.OffsetTimeOriginalText : info.OffsetTimeText;
  // A valid zone is its six characters, "+hh:mm".
  if (ParseZone(zone)) time.Zone = zone.substr(0, 6);
  return time;
}

const std::string& TimgData::ReadCaptureTime(const std::string& path) {
  const std::int32_t mode = ReadMode;
  ReadMode = ReadModeTime;
  // The result is not needed: a file that cannot be read has no EXIF found.
  LoadMetadata(path);
  ReadMode = mode;
  return CaptureTime();
}

bool TimgData::LoadMetadata(const std::string& path) noexcept {
  return LoadMetadataFor(path, nullptr);
}

bool TimgData::LoadMetadataFor(const std::string& path, const TIPTCdata* reader) noexcept {
  ClearResultsKeeping(reader);
  // However the read ends, the caller sees the EXIF object's entry list as a
  // new object's list grown by this file's entries.
  struct TSettle {
    TimgData& Data;
    ~TSettle() {
      if (Data.ExifInfo) Data.ExifInfo->SettleEntryList();
    }
  } settle{*this};
  try {
    char extension[16];
    const TReadRoute route = ReadRouteOf(LowerExtensionInto(path, extension));
    bool jpeg = route == TReadRoute::Jpeg;
    bool tiff = route == TReadRoute::Tiff;
    bool heif = route == TReadRoute::Boxes;
    bool raf = route == TReadRoute::Fujifilm;
    bool mrw = route == TReadRoute::Minolta;
    bool ciff = route == TReadRoute::Ciff;
    if (route == TReadRoute::None) {
      // Decided on the extension alone; the content is never looked at.
      if (FileExists(path)) StatusText = "Not an EXIF file";
      return false;
    }
    TFileHandle handle;
    switch (handle.Open(path)) {
      case TFileHandle::Missing:
        return false;
      case TFileHandle::Unreadable:
        StatusText = "Illegal Exif construction";
        return false;
      case TFileHandle::Opened:
        break;
    }
    StatusText = "Not an EXIF file";
    TFileReader file(handle.Fd, ReadMode == ReadModeTime ? TFileReader::TimeFirstBytes
                                                         : TFileReader::FirstBytes);
    // The first bytes decide what the file is (a JPEG saved as ".nef" is a
    // JPEG); the extension decides only when they say neither.
    const std::string_view start = file.PeekStart(16);
    // What the first read brought: the box and heap walks read by offset
    // and take their first pieces from here.
    const std::string_view head = file.PeekStart(std::size_t(-1));
    if (start.size() >= 14 && start.substr(6, 8) == "HEAPCCDR") {
      jpeg = tiff = heif = raf = mrw = false;
      ciff = true;
    } else if (start.substr(0, 2) == "\xFF\xD8") {
      jpeg = true;
      tiff = heif = raf = mrw = ciff = false;
    } else if (start.substr(0, 2) == "II" || start.substr(0, 2) == "MM") {
      jpeg = heif = raf = mrw = ciff = false;
      tiff = true;
    } else if (LooksLikeHeif(start)) {
      jpeg = tiff = raf = mrw = ciff = false;
      heif = true;
    } else if (start.substr(0, 8) == "FUJIFILM") {
      jpeg = tiff = heif = mrw = ciff = false;
      raf = true;
    } else if (start.substr(0, 4) == std::string_view("\0MRM", 4)) {
      jpeg = tiff = heif = raf = ciff = false;
      mrw = true;
    }
    bool ok = false;
    FromTiff = tiff || mrw;
    // A failure while scanning ends the read; what was found so far stays.
    try {
      ok = heif   ? ScanHeifFile(handle.Fd, head)
           : jpeg ? ScanJpegStream(file, reader)
           : raf  ? ScanRafFile(file, reader)
           : mrw  ? ScanMrwFile(file)
           : ciff ? ScanCiffFile(handle.Fd, head)
                  : ScanTiffStream(file);
    } catch (...) {
      ok = false;
    }
    FromTiff = false;
    if (file.IsDirectory()) {
      // A directory is no file: reported like a missing one.
      ClearResultsKeeping(reader);
      return false;
    }
    if (!ok) return false;
    if (ExifInfo && ExifInfo->LimitReached) {
      // What was read is kept, but the file was not read to its end.
      StatusText = "Walk limit reached: entries after it are not read";
      return false;
    }
    StatusText = "<none>";
    return true;
  } catch (...) {
    // Only memory running out can reach here: nothing of the file is kept.
    ClearResultsKeeping(reader);
    StatusText = "Illegal Exif construction";
    return false;
  }
}
