// The container's scans: the segments of a JPEG stream up to its image data,
// the window of a TIFF-structured file, and the EXIF segment's header.
#include <algorithm>
#include <exception>

#include "Errors.h"
#include "FileReader.h"
#include "ImgData.h"
#include "Iptc.h"
#include "JpegSegments.h"
#include "Numbers.h"
#include "TagTables.h"
#include "XmpExtension.h"
#include "XmpPacket.h"

namespace {

// Fixed sizes of the reader.
constexpr int MaxJpegSegments = 20;
constexpr std::int64_t TiffWindowBytes = 256000;
// A TIFF-structured file is read up to the last byte its walk needs, at most
// this far: a raw file's metadata lies in its first megabytes.
constexpr std::int64_t MaxTiffBlockBytes = std::int64_t(64) << 20;

// The size a growing block takes next, from `size`, for a walk that wanted
// positions up to `wanted`: whole 4 KiB steps, and at least half as much
// again, so that a crafted chain of far pointers ends after a few rounds.
std::int64_t GrownBlockSize(std::int64_t wanted, std::int64_t size, std::int64_t limit) {
  constexpr std::int64_t Round = 4 << 10;
  return std::min(limit, std::max((wanted + Round - 1) / Round * Round, size + size / 2));
}

}  // namespace

bool TimgData::ScanJpegStream(TFileReader& file, const TIPTCdata* reader) {
  if (!ReadJpegStart(file)) return false;
  SlotsUsed = 0;
  std::string skipped;
  // Where a whole read ends its scan too: every XMP segment it would keep
  // has been met.
  const auto ScannedToEnd = [this] {
    XmpSought = true;
    return AnyMetadataFound();
  };
  // EXIF and comments count among the first four segments (and after them
  // once one of those held metadata); an IPTC segment counts anywhere.
  bool onlyIptc = false;
  for (;;) {
    // A file that ends between segments ends the walk.
    TJpegSegment head;
    if (!ReadJpegSegmentHead(file, TMarkerPrefix::Optional, head)) return ScannedToEnd();
    const int c = head.Marker;
    const std::int32_t length = head.Length;
    const char hi = static_cast<char>(length >> 8);
    const char lo = static_cast<char>(length & 0xFF);
    // The length counts its own two bytes; less cannot be a segment.
    if (length < 2) throw ReaderError("JPEG segment length below 2");

    if (SlotsUsed >= MaxJpegSegments) {
      // Past the stored segments only an IPTC segment is looked for: it
      // may stand anywhere before the image data (after several APP2 ICC
      // profile segments, for one). Its slot is the last one.
      if (IptcSection != nullptr || EndsJpegMetadata(c)) return ScannedToEnd();
      if (c != 0xED) {
        skipped.resize(static_cast<std::size_t>(length) - 2);
        if (file.Read(skipped.data(), skipped.size()) < skipped.size()) return ScannedToEnd();
        // A large extended XMP runs past the stored segments.
        if (c == 0xE1) ExtendedXmpParts.Add(skipped);
        continue;
      }
    }
    ++SlotsUsed;
    tSection& slot = SectionSlots[static_cast<std::size_t>(SlotsUsed - 1)];
    slot.MarkerCode = c;
    slot.SegmentLength = length;
    if (SlotsUsed == 5 && !AnyMetadataFound()) onlyIptc = true;
    // Bytes of the segment a time-only read has taken already.
    std::size_t held = 2;
    if (ReadMode == ReadModeTime && c == 0xE1 && !onlyIptc && SlotsUsed <= 5 &&
        ExifSection == nullptr) {
      // The capture time comes from this segment alone: nothing after it
      // is read. Its first bytes tell an XMP packet or an extended part,
      // which is kept and passed over.
      slot.SegmentBytes.assign({hi, lo});
      slot.SegmentBytes.resize(2 + std::min<std::size_t>(XmpExtensionSignature.size(), length - 2));
      slot.SegmentBytes.resize(
          2 + file.Read(slot.SegmentBytes.data() + 2, slot.SegmentBytes.size() - 2));
      const std::string_view start = std::string_view(slot.SegmentBytes).substr(2);
      if (!IsXmpSegmentPayload(start) && !IsXmpExtensionPayload(start)) {
        ExifSection = &slot;
        const std::size_t taken = ReadExifSegmentForTime(file, slot);
        if (!ExifInfo || !ExifInfo->DateTimeText.empty()) return true;
        // No date: the XMP segments after it are looked for in this pass,
        // past what the walk left of the segment.
        if (taken < std::size_t(length)) file.Skip(std::size_t(length) - taken);
        continue;
      }
      held = slot.SegmentBytes.size();
    }
    // A segment cut by the end of the file keeps its declared length, the
    // missing bytes being zeros (never a previous file's bytes).
    slot.SegmentBytes.resize(static_cast<std::size_t>(length));
    slot.SegmentBytes[0] = hi;
    slot.SegmentBytes[1] = lo;
    const std::size_t got =
        held + file.Read(slot.SegmentBytes.data() + held, std::size_t(length) - held);
    std::fill(slot.SegmentBytes.begin() + static_cast<std::ptrdiff_t>(got), slot.SegmentBytes.end(),
              '\0');
    if (file.Failed()) continue;

    switch (c) {
      case 0xD9:  // end of image
      case 0xDA:  // start of scan: the image data is never read
        return ScannedToEnd();
      case 0xE1:
        // An XMP packet is no EXIF segment, wherever it stands; an extended
        // part is held apart, its slot free for the next segment.
        if (KeepXmpSegment(std::string_view(slot.SegmentBytes).substr(2))) break;
        if (IsXmpExtensionPayload(std::string_view(slot.SegmentBytes).substr(2))) {
          ExtendedXmpParts.Add(std::string_view(slot.SegmentBytes).substr(2));
          --SlotsUsed;
          break;
        }
        if (onlyIptc || SlotsUsed > 5 || ExifSection != nullptr) {
          --SlotsUsed;  // dropped; the next segment reuses the slot
          break;
        }
        ExifSection = &slot;
        NewExifInfo();
        Block = slot.SegmentBytes;
        ParseExifSection();
        break;
      case 0xED:
        if (IptcSection == nullptr) {
          IptcSection = &slot;
          // The IPTC object reading the file through this container is the
          // file's own: it is not replaced by a new one.
          if (IptcInfo == nullptr || IptcInfo.get() != reader)
            IptcInfo = std::make_unique<TIPTCdata>(this);
        }
        break;
      case 0xFE:
        if (!onlyIptc) CommentSection = &slot;
        break;
      default:
        break;
    }
  }
}

template <class TWalk>
void TimgData::WalkGrowingBlock(TFileReader& file, std::string& bytes, std::size_t first,
                                std::int64_t limit, std::int64_t padTo, TWalk walk) {
  // Reads the block up to `want` bytes from the file; past the end of the
  // file the block reads as zeros up to padTo, and ends beyond it.
  bool fileEnded = false;
  const auto growTo = [&](std::int64_t want) {
    // In steps that at most double what the file has given: an offset far
    // beyond the end of a small file takes no memory it cannot fill.
    while (std::int64_t(bytes.size()) < want && !fileEnded) {
      const std::size_t had = bytes.size();
      const auto step = std::min(want, std::max<std::int64_t>(2 * std::int64_t(had), 64 << 10));
      bytes.resize(static_cast<std::size_t>(step));
      const std::size_t got = file.Read(bytes.data() + had, bytes.size() - had);
      if (had + got < bytes.size()) {
        fileEnded = true;
        bytes.resize(had + got);
      }
    }
    if (fileEnded && std::int64_t(bytes.size()) < std::min(want, padTo))
      bytes.resize(static_cast<std::size_t>(std::min(want, padTo)), '\0');
  };
  growTo(std::min<std::int64_t>(limit, std::int64_t(first)));
  for (;;) {
    const auto size = static_cast<std::int64_t>(bytes.size());
    Block = bytes;
    RenewExifInfoForWalk();
    ExifInfo->BlockGrows = size < limit && (!fileEnded || size < padTo);
    std::exception_ptr failure;
    try {
      walk();
    } catch (const ReadError&) {
      failure = std::current_exception();
    }
    const std::int64_t wanted = ExifInfo->WantedEnd;
    const bool more = size < limit && (!fileEnded || size < padTo);
    if (wanted <= size || !more) {
      if (failure) std::rethrow_exception(failure);
      return;
    }
    growTo(GrownBlockSize(wanted, size, limit));
  }
}

bool TimgData::ScanTiffStream(TFileReader& file) {
  char head[8] = {};
  if (file.Read(head, 2) != 2) return false;
  const std::string_view order(head, 2);
  if (order != "II" && order != "MM") return false;
  file.Read(head + 2, 6);
  BigEndian = order == "MM";
  Block = std::string_view(head, 8);
  // The first directory stands where the header says (TIFF 6.0, section 2).
  // An offset into the header (0 included, as a header cut short reads) is
  // taken as 8, where the directory usually follows it.
  std::int64_t first = static_cast<std::uint32_t>(ReadLongAt(5));
  if (first < 8) first = 8;

  tSection& slot = SectionSlots[0];
  slot.MarkerCode = 0;
  SlotsUsed = 1;
  ExifSection = &slot;
  // The block starts at file offset 8. It holds at least 256000 bytes, what
  // lies beyond the end of the file reading as zeros, and grows to the
  // directories and values that lie further on. A time-only read starts
  // small and grows the same way.
  slot.SegmentBytes.clear();
  const bool timeOnly = ReadMode == ReadModeTime;
  WalkGrowingBlock(
      file, slot.SegmentBytes, timeOnly ? 4096 : TiffWindowBytes, MaxTiffBlockBytes,
      TiffWindowBytes, [&] {
        const auto size =
            std::max<std::int64_t>(TiffWindowBytes, std::int64_t(slot.SegmentBytes.size()));
        slot.SegmentLength = ClampToInt32(size);
        ExifInfo->FromTiff = true;
        ExifInfo->Listing.clear();
        ExifInfo->Block = Block;
        ExifInfo->BigEndian = BigEndian;
        ExifInfo->SizeLimits(size);
        ExifInfo->WalkDirectory(first + TiffFileBase, TiffFileBase, size, ExifDirectoryKind);
        if (timeOnly) ExifInfo->TakeXmpWithoutDate();
      });
  XmpSought = timeOnly;
  if (!timeOnly) ExifInfo->Derive35mmEquivalent();
  return true;
}

std::size_t TimgData::ReadExifSegmentForTime(TFileReader& file, tSection& slot) {
  // The length field and the first bytes are in place; the walk starts on
  // what the first read holds (the dates of most camera photos). A segment
  // cut by the end of the file reads as zeros up to its declared length, as
  // in a full read. The block grows as a whole read's would, but past the
  // first bytes only the pieces the walk wants are read, each where it
  // lies: a directory after a maker note costs its own bytes, not the note's.
  std::string& bytes = slot.SegmentBytes;
  const std::int64_t length = slot.SegmentLength;
  const std::uint64_t segmentAt = file.Offset() - bytes.size();
  const std::size_t had = bytes.size();
  const auto first = std::size_t(
      std::min<std::int64_t>(length, std::int64_t(std::max<std::size_t>(had + file.Held(), 64))));
  // Copied once from what the first read holds; only a file that ends
  // before `first` leaves zeros.
  bytes.append(file.TakeHeld(std::max(first, had) - had));
  std::size_t taken = bytes.size();
  if (taken < first) {
    bytes.resize(first);
    taken += file.Read(bytes.data() + taken, first - taken);
  }
  TBlockPieces pieces;
  pieces.Add(1, std::int64_t(bytes.size()));
  // However the read ends, the EXIF object does not keep pointing at them.
  struct TForgetPieces {
    TimgData& Data;
    ~TForgetPieces() {
      if (Data.ExifInfo) Data.ExifInfo->Pieces = nullptr;
    }
  } forget{*this};

  // Reads block positions first..last from the file, the zeros past its end
  // left as they are.
  const auto readPiece = [&](std::int64_t first, std::int64_t last) {
    file.ReadAt(segmentAt + std::uint64_t(first - 1), bytes.data() + (first - 1),
                std::size_t(last - first + 1));
  };
  // Reads the wanted pieces that start in a block of `size` bytes, with a
  // little behind each (the values of a directory follow it); false when
  // the pieces would be more than a set holds.
  const auto readWants = [&](const TBlockPieces& wants, std::int64_t size) {
    constexpr std::int64_t Behind = 1 << 10;
    for (std::size_t i = 0; i < wants.Size(); ++i) {
      const TBlockRange want = wants[i];
      if (want.First > size || pieces.Holds(want.First, std::min(size, want.Last))) continue;
      const std::int64_t last = std::min(size, std::max(want.Last, want.First) + Behind);
      readPiece(want.First, last);
      if (!pieces.Add(want.First, last)) return false;
    }
    return true;
  };
  const auto readWhole = [&](std::int64_t size) {
    readPiece(1, size);
    pieces.Clear();
    pieces.Add(1, size);
  };
  // A few rounds of pieces; a crafted file that wants more pieces than that
  // (or more than a set holds) has the whole block read.
  constexpr int PieceRounds = 6;
  int rounds = 0;
  for (;;) {
    const auto size = static_cast<std::int64_t>(bytes.size());
    Block = bytes;
    RenewExifInfoForWalk();
    ExifInfo->BlockGrows = size < length;
    ExifInfo->Pieces = &pieces;
    std::exception_ptr failure;
    try {
      ParseExifSection();
      if (ExifInfo) ExifInfo->TakeXmpWithoutDate();
    } catch (const ReadError&) {
      failure = std::current_exception();
    }
    const TBlockPieces& wants = ExifInfo->PieceWants;
    if (!wants.Empty()) {
      // The walk stopped where the block lacked bytes: they are read and the
      // walk done again on a block of the same size.
      const bool whole = wants.Overflowed || ++rounds > PieceRounds;
      if (whole || !readWants(wants, size)) readWhole(size);
      continue;
    }
    const std::int64_t wanted = ExifInfo->WantedEnd;
    if (wanted <= size || size >= length) {
      if (failure) std::rethrow_exception(failure);
      return taken;
    }
    // As a whole read grows it; the new bytes are zeros until a walk wants
    // them.
    const std::int64_t grown = GrownBlockSize(wanted, size, length);
    bytes.resize(std::size_t(grown));
    // What the walk wanted past the block is read with the growth, saving
    // the walk that would only find it missing.
    if (!readWants(ExifInfo->PastWants, grown)) readWhole(grown);
  }
}

void TimgData::RenewExifInfoForWalk() {
  if (ExifInfo) {
    // The walk of a smaller block is dropped, its buffers kept.
    ExifInfo->SettleEntryList();
    SpareExifInfo = std::move(ExifInfo);
  }
  NewExifInfo();
}

void TimgData::ParseBuiltExifSlot(tSection& slot) {
  slot.SegmentLength = ClampToInt32(std::int64_t(slot.SegmentBytes.size()));
  SlotsUsed = 1;
  ExifSection = &slot;
  Block = slot.SegmentBytes;
  NewExifInfo();
  ParseExifSection();
}

void TimgData::ParseExifSection() {
  if (ExifSection == nullptr || ExifInfo == nullptr) return;
  // After the length field: "Exif\0", then (past a pad byte) the byte order.
  if (BytesAt(3, 5) != std::string_view("Exif\0", 5)) {
    StatusText = "Incorrect Exif header";
    return;
  }
  const std::string_view order = BytesAt(9, 2);
  if (order == "II") {
    BigEndian = false;
  } else if (order == "MM") {
    BigEndian = true;
  } else {
    StatusText = "Invalid Exif alignment marker";
    return;
  }
  ExifInfo->Listing.clear();
  ExifInfo->Block = Block;
  ExifInfo->BigEndian = BigEndian;
  ExifInfo->SizeLimits(ExifSection->SegmentLength);

  // An IFD0 offset of 0 is taken as 8, where the first directory follows
  // the TIFF header.
  std::int64_t o = ReadLongAt(13);
  if (o == 0) o = 8;
  ExifInfo->WalkDirectory(o + JpegSegmentBase, JpegSegmentBase,
                          std::int64_t(ExifSection->SegmentLength) - 6, ExifDirectoryKind);
  if (ReadMode != ReadModeTime) ExifInfo->Derive35mmEquivalent();
}
