#pragma once

// A folder of camera photos of which one in ten is damaged (truncated at a
// random point, bytes flipped, or a segment length zeroed), for the reader's
// and the window's tests of damaged folders.

#include <cstddef>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "CameraPhotos.h"
#include "ExifBuilder.h"

namespace exiftest {

// Where each marker segment's length field stands, up to the start of scan.
struct TSegmentAt {
  std::size_t LengthAt;  // offset of the two length bytes
  std::size_t End;       // offset just past the segment
  unsigned char Marker;
};

inline std::vector<TSegmentAt> SegmentsOf(const std::string& jpeg) {
  std::vector<TSegmentAt> segments;
  std::size_t p = 2;
  while (p + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[p]) == 0xFF) {
    const auto marker = static_cast<unsigned char>(jpeg[p + 1]);
    const std::size_t length = std::size_t(static_cast<unsigned char>(jpeg[p + 2])) << 8 |
                               static_cast<unsigned char>(jpeg[p + 3]);
    segments.push_back({p + 2, p + 2 + length, marker});
    if (marker == 0xDA) break;
    p += 2 + length;
  }
  return segments;
}

enum class TDamage { None, Truncated, BytesFlipped, LengthZeroed };

struct TPhoto {
  std::string Name;
  std::string Shot;
  TDamage Damage = TDamage::None;
  // The damage leaves the EXIF segment as the camera wrote it, and the scan
  // reaches it: its time must still be read.
  bool ExifIntact = true;
  std::string Bytes;
};

inline std::vector<TPhoto> DamagedFolder(int count) {
  // One photo per camera, byte order and segment set; each photo of the
  // folder is a copy with its own time written over the placeholder's.
  const std::string placeholder = "2011:04:25 00:00:00";
  std::vector<std::string> cameras;
  for (const TMaker& maker : Makers)
    for (bool bigEndian : {false, true})
      for (bool iptc : {false, true}) {
        JpegBuilder jpeg;
        jpeg.App0().App1Exif(PhotoTiff(maker, bigEndian, placeholder));
        if (iptc) jpeg.App13(IptcPayload()).Com("a comment");
        cameras.push_back(jpeg.Sos().Result());
      }

  std::mt19937 random(20110425);
  std::vector<TPhoto> photos;
  for (int i = 0; i < count; ++i) {
    TPhoto photo;
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%04d.jpg", i);
    photo.Name = name;
    char shot[32];
    std::snprintf(shot, sizeof shot, "2011:04:25 %02d:%02d:%02d", 8 + i / 3600, i / 60 % 60,
                  i % 60);
    photo.Shot = shot;
    photo.Bytes = cameras[std::size_t(i) % cameras.size()];
    photo.Bytes.replace(photo.Bytes.find(placeholder), placeholder.size(), photo.Shot);

    if (i % 10 == 9) {
      const std::vector<TSegmentAt> segments = SegmentsOf(photo.Bytes);
      const TSegmentAt& exif = segments.at(1);
      switch ((i / 10) % 3) {
        case 0: {
          photo.Damage = TDamage::Truncated;
          const std::size_t cut =
              std::uniform_int_distribution<std::size_t>(0, photo.Bytes.size() - 1)(random);
          photo.Bytes.resize(cut);
          photo.ExifIntact = cut >= exif.End;
          break;
        }
        case 1: {
          photo.Damage = TDamage::BytesFlipped;
          const int flips = std::uniform_int_distribution<int>(1, 16)(random);
          for (int k = 0; k < flips; ++k) {
            const std::size_t at =
                std::uniform_int_distribution<std::size_t>(0, photo.Bytes.size() - 1)(random);
            photo.Bytes[at] =
                char(photo.Bytes[at] ^ std::uniform_int_distribution<int>(1, 255)(random));
            if (at < exif.End) photo.ExifIntact = false;
          }
          break;
        }
        default: {
          photo.Damage = TDamage::LengthZeroed;
          const std::size_t k =
              std::uniform_int_distribution<std::size_t>(0, segments.size() - 1)(random);
          photo.Bytes[segments[k].LengthAt] = '\0';
          photo.Bytes[segments[k].LengthAt + 1] = '\0';
          // A zero length ends the scan there; the segments before it stay.
          photo.ExifIntact = segments[k].LengthAt > exif.LengthAt;
          break;
        }
      }
    }
    photos.push_back(std::move(photo));
  }
  return photos;
}

}  // namespace exiftest
