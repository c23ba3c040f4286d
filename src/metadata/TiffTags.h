#pragma once

// Names for the numbers of the TIFF and EXIF structures: field types and
// tag numbers, shared by the reader and the builders of its test fixtures.

#include <cstdint>

// TIFF field types (TIFF 6.0, section 2).
enum : std::uint16_t {
  kByte = 1,
  kAscii = 2,
  kShort = 3,
  kLong = 4,
  kRational = 5,
  kSByte = 6,
  kUndefined = 7,
  kSShort = 8,
  kSLong = 9,
  kSRational = 10,
  kFloat = 11,
  kDouble = 12,
};

// Tag numbers the reader acts on, and a few more its tests name (TIFF 6.0,
// EXIF 2.2).
enum : std::uint16_t {
  kImageWidth = 0x0100,
  kImageLength = 0x0101,
  kMake = 0x010F,
  kModel = 0x0110,
  kOrientation = 0x0112,
  kXResolution = 0x011A,
  kResolutionUnit = 0x0128,
  kDateTime = 0x0132,
  kSubIfds = 0x014A,
  kXmlPacket = 0x02BC,  // XMP (Adobe XMP, "Storage in Files", 1.1.4)
  kExifOffset = 0x8769,
  kGpsInfo = 0x8825,
  kExifVersion = 0x9000,
  kDateTimeOriginal = 0x9003,
  kDateTimeDigitized = 0x9004,
  kOffsetTime = 0x9010,
  kOffsetTimeOriginal = 0x9011,
  kFocalLength = 0x920A,
  kMakerNote = 0x927C,
  kUserComment = 0x9286,
  kSubSecTime = 0x9290,
  kSubSecTimeOriginal = 0x9291,
  kExifImageWidth = 0xA002,
  kExifImageLength = 0xA003,
  kInteropOffset = 0xA005,
  kFocalPlaneXResolution = 0xA20E,
  kFocalPlaneYResolution = 0xA20F,
  kFocalPlaneResolutionUnit = 0xA210,
  kFocalLengthIn35mmFilm = 0xA405,
  kBodySerialNumber = 0xA431,
  kGpsLatitudeRef = 0x0001,
  kGpsLatitude = 0x0002,
  kGpsTimeStamp = 0x0007,
};
