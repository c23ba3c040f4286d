#pragma once

// The capture time an XMP packet holds (Adobe XMP, "Data Model",
// 7.9.2; the EXIF, Photoshop and XMP basic schemas of its "Additional
// Properties"), read with a real XML parser that refuses what a hostile
// packet could do with one: document type and entity declarations (entity
// expansion), external entities (never fetched), absurd sizes and nesting.

#include <cstddef>
#include <string>
#include <string_view>

#include "CaptureTime.h"

// What stands before the packet in a JPEG APP1 segment (Adobe XMP,
// "Storage in Files", 1.1.3): the XMP namespace and its terminating zero
// byte.
inline constexpr std::string_view XmpJpegSignature("http://ns.adobe.com/xap/1.0/\0", 29);

// Whether an APP1 payload (after the length field) holds an XMP packet.
constexpr bool IsXmpSegmentPayload(std::string_view payload) {
  return payload.substr(0, XmpJpegSignature.size()) == XmpJpegSignature;
}

// No packet or sidecar larger than this is read: a JPEG's packet is under
// 64 KiB, an editor's sidecar with its whole history a few hundred.
inline constexpr std::size_t MaxXmpPacketBytes = std::size_t(4) << 20;

enum class TXmpOutcome {
  Read,      // well-formed XML, read to its end
  NotXml,    // not well-formed, or cut short
  Refused,   // a document type or entity declaration, or nesting deeper than any packet's
  TooLarge,  // over MaxXmpPacketBytes, not parsed
};

// Which property a time came from, in the order they are taken: the
// moment the shutter opened first, then the creation dates editors keep.
enum class TXmpDateProperty { None, DateTimeOriginal, DateCreated, CreateDate };

struct TXmpTime {
  TXmpOutcome Outcome = TXmpOutcome::NotXml;
  TXmpDateProperty Property = TXmpDateProperty::None;
  // The document holds an rdf:RDF element: XMP, not merely XML.
  bool HasRdf = false;
  // Empty DateTime when the packet holds no valid capture time.
  TCaptureTime Time;
  // The GUID of the extended part a JPEG's main packet names
  // (xmpNote:HasExtendedXMP); "" when it names none.
  std::string ExtendedGuid;
};

// The capture time of a packet: exif:DateTimeOriginal, else
// photoshop:DateCreated, else xmp:CreateDate, each as an attribute or a
// simple element of an rdf:Description; the first one whose value is a
// date with a time. A packet that is not read (any outcome but Read) gives
// no time, whatever it held before its fault.
TXmpTime ReadXmpTime(std::string_view packet);

// "exif:DateTimeOriginal" and so on; "" for None.
std::string_view XmpPropertyName(TXmpDateProperty property);

// An XMP date (ISO 8601 as Adobe XMP, "Data Model", 7.9.2.1 profiles it:
// "YYYY-MM-DDThh:mm[:ss[.s+]][Z|+hh:mm|-hh:mm]") as the EXIF form of the
// reader: DateTime "YYYY:MM:DD hh:mm:ss" (seconds 00 when absent), the
// fraction's digits (at most 9 kept) and the zone ("Z" as "+00:00"). A
// date without a time names no moment and is refused, as is anything else
// that does not follow the form; ranges are checked where the text is
// turned into a time. Blanks around the value are allowed.
bool ParseXmpDate(std::string_view text, TCaptureTime& time);
