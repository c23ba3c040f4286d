#include "XmpPacket.h"

#include <expat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "TextParsing.h"

namespace {

// Expat joins a namespace and a local name with this byte; it cannot stand
// in either.
constexpr char NamespaceSeparator = '\x01';

constexpr std::string_view RdfRoot =
    "http://www.w3.org/1999/02/22-rdf-syntax-ns#\x01"
    "RDF";
constexpr std::string_view RdfDescription =
    "http://www.w3.org/1999/02/22-rdf-syntax-ns#\x01"
    "Description";

struct TWantedProperty {
  TXmpDateProperty Property;
  std::string_view ExpatName;  // namespace, separator, local name
  std::string_view Prefixed;
};

// The dates in the order they are taken.
constexpr std::array<TWantedProperty, 4> WantedProperties = {{
    {TXmpDateProperty::DateTimeOriginal,
     "http://ns.adobe.com/exif/1.0/\x01"
     "DateTimeOriginal",
     "exif:DateTimeOriginal"},
    {TXmpDateProperty::DateCreated,
     "http://ns.adobe.com/photoshop/1.0/\x01"
     "DateCreated",
     "photoshop:DateCreated"},
    {TXmpDateProperty::CreateDate,
     "http://ns.adobe.com/xap/1.0/\x01"
     "CreateDate",
     "xmp:CreateDate"},
    // Not a date: the GUID of the extended part a JPEG's packet names.
    {TXmpDateProperty::None,
     "http://ns.adobe.com/xmp/note/\x01"
     "HasExtendedXMP",
     "xmpNote:HasExtendedXMP"},
}};
constexpr std::size_t ExtendedNote = 3;

// Real packets nest a handful of levels (x:xmpmeta, rdf:RDF, rdf:Description,
// a property, rdf:Seq, rdf:li, a history event); far more is crafted.
constexpr std::size_t MaxDepth = 64;
// A date is under 40 characters; a longer value is no date, and is not kept.
constexpr std::size_t MaxValueBytes = 64;

int WantedIndex(const XML_Char* name) {
  const std::string_view n(name);
  for (std::size_t i = 0; i < WantedProperties.size(); ++i)
    if (n == WantedProperties[i].ExpatName) return int(i);
  return -1;
}

// What the parse has seen: the first value of each wanted property, and
// where it stands in the tree.
struct TXmpScan {
  XML_Parser Parser = nullptr;
  bool Refused = false;
  bool HasRdf = false;
  // Per open element: whether it is an rdf:Description.
  std::vector<bool> Descriptions;
  // The wanted property whose element is open directly under a description,
  // its depth, and whether an element opened inside it (then it is no
  // simple value).
  int OpenProperty = -1;
  std::size_t OpenDepth = 0;
  bool OpenHasChildren = false;
  std::string OpenText;
  std::array<std::string, WantedProperties.size()> Values;
  std::array<bool, WantedProperties.size()> Seen{};

  void Refuse() {
    Refused = true;
    XML_StopParser(Parser, XML_FALSE);
  }
  void Keep(int index, std::string_view value) {
    if (Seen[std::size_t(index)]) return;  // the first one stands
    Seen[std::size_t(index)] = true;
    if (value.size() <= MaxValueBytes) Values[std::size_t(index)] = std::string(value);
  }
};

void XMLCALL StartElement(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto& scan = *static_cast<TXmpScan*>(data);
  if (scan.Descriptions.size() >= MaxDepth) return scan.Refuse();
  const bool parentIsDescription = !scan.Descriptions.empty() && scan.Descriptions.back();
  if (scan.OpenProperty >= 0) scan.OpenHasChildren = true;
  const bool description = std::string_view(name) == RdfDescription;
  if (std::string_view(name) == RdfRoot) scan.HasRdf = true;
  if (description) {
    // The attribute form: <rdf:Description exif:DateTimeOriginal="...">.
    for (const XML_Char** a = attributes; a[0] && a[1]; a += 2) {
      const int wanted = WantedIndex(a[0]);
      if (wanted >= 0) scan.Keep(wanted, a[1]);
    }
  } else if (parentIsDescription && scan.OpenProperty < 0) {
    // The element form: <exif:DateTimeOriginal>...</exif:DateTimeOriginal>.
    const int wanted = WantedIndex(name);
    if (wanted >= 0) {
      scan.OpenProperty = wanted;
      scan.OpenDepth = scan.Descriptions.size() + 1;
      scan.OpenHasChildren = false;
      scan.OpenText.clear();
    }
  }
  scan.Descriptions.push_back(description);
}

void XMLCALL EndElement(void* data, const XML_Char*) {
  auto& scan = *static_cast<TXmpScan*>(data);
  if (scan.OpenProperty >= 0 && scan.Descriptions.size() == scan.OpenDepth) {
    // A property with elements inside (an array, a structure) holds no date.
    if (!scan.OpenHasChildren) scan.Keep(scan.OpenProperty, scan.OpenText);
    scan.OpenProperty = -1;
  }
  if (!scan.Descriptions.empty()) scan.Descriptions.pop_back();
}

void XMLCALL CharacterData(void* data, const XML_Char* text, int length) {
  auto& scan = *static_cast<TXmpScan*>(data);
  if (scan.OpenProperty < 0 || scan.Descriptions.size() != scan.OpenDepth) return;
  // One byte past the cap marks the value as too long.
  const std::size_t room = MaxValueBytes + 1 - std::min(scan.OpenText.size(), MaxValueBytes + 1);
  scan.OpenText.append(text, std::min(room, std::size_t(length)));
}

// A packet needs no document type: its declarations are what entity
// expansion ("billion laughs") and external entities are made of.
void XMLCALL StartDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  static_cast<TXmpScan*>(data)->Refuse();
}

void XMLCALL EntityDeclaration(void* data, const XML_Char*, int, const XML_Char*, int,
                               const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
  static_cast<TXmpScan*>(data)->Refuse();
}

// Never reached without a document type; refuses the entity if it is.
int XMLCALL ExternalEntity(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*,
                           const XML_Char*) {
  return XML_STATUS_ERROR;
}

// The parser, freed on every way out.
struct TParser {
  XML_Parser Parser = XML_ParserCreateNS(nullptr, NamespaceSeparator);
  ~TParser() {
    if (Parser) XML_ParserFree(Parser);
  }
};

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::string_view XmpPropertyName(TXmpDateProperty property) {
  for (const TWantedProperty& wanted : WantedProperties)
    if (property != TXmpDateProperty::None && wanted.Property == property) return wanted.Prefixed;
  return {};
}

bool ParseXmpDate(std::string_view text, TCaptureTime& time) {
  text = Trim(text);
  // "YYYY-MM-DD" then "T" and "hh:mm". Some writers put the EXIF form
  // ("YYYY:MM:DD hh:mm:ss") in XMP; its fields are the same.
  if (text.size() < 16) return false;
  const char dateSeparator = text[4];
  if ((dateSeparator != '-' && dateSeparator != ':') || text[7] != dateSeparator ||
      (text[10] != 'T' && text[10] != ' ') || text[13] != ':')
    return false;
  const std::string_view year = text.substr(0, 4), month = text.substr(5, 2),
                         day = text.substr(8, 2), hours = text.substr(11, 2),
                         minutes = text.substr(14, 2);
  if (!AllDigits(year) || !AllDigits(month) || !AllDigits(day) || !AllDigits(hours) ||
      !AllDigits(minutes))
    return false;
  std::string_view rest = text.substr(16);
  std::string_view seconds = "00";
  std::string_view fraction;
  if (!rest.empty() && rest[0] == ':') {
    seconds = rest.substr(1, 2);
    if (seconds.size() != 2 || !AllDigits(seconds)) return false;
    rest.remove_prefix(3);
    if (!rest.empty() && rest[0] == '.') {
      std::size_t n = 1;
      while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9') ++n;
      fraction = rest.substr(1, n - 1);
      if (fraction.empty()) return false;
      rest.remove_prefix(n);
    }
  }
  std::string zone;
  if (rest == "Z") {
    zone = "+00:00";
  } else if (!rest.empty()) {
    if (!ParseZone(rest)) return false;
    zone = std::string(rest);
  }
  time.DateTime = std::string(year) + ':' + std::string(month) + ':' + std::string(day) + ' ' +
                  std::string(hours) + ':' + std::string(minutes) + ':' + std::string(seconds);
  // Digits past the ninth are below a nanosecond: cut, as the sub-seconds are.
  time.SubSec = std::string(fraction.substr(0, 9));
  time.Zone = zone;
  return true;
}

TXmpTime ReadXmpTime(std::string_view packet) {
  TXmpTime result;
  if (packet.size() > MaxXmpPacketBytes) {
    result.Outcome = TXmpOutcome::TooLarge;
    return result;
  }
  // Zero bytes after the packet are the padding of the field that held it.
  while (!packet.empty() && packet.back() == '\0') packet.remove_suffix(1);

  TParser parser;
  if (!parser.Parser) return result;  // no memory for a parser: no time
  TXmpScan scan;
  scan.Parser = parser.Parser;
  XML_SetUserData(parser.Parser, &scan);
  XML_SetElementHandler(parser.Parser, StartElement, EndElement);
  XML_SetCharacterDataHandler(parser.Parser, CharacterData);
  XML_SetStartDoctypeDeclHandler(parser.Parser, StartDoctype);
  XML_SetEntityDeclHandler(parser.Parser, EntityDeclaration);
  XML_SetExternalEntityRefHandler(parser.Parser, ExternalEntity);
  XML_SetParamEntityParsing(parser.Parser, XML_PARAM_ENTITY_PARSING_NEVER);

  const XML_Status status = XML_Parse(parser.Parser, packet.data(), int(packet.size()), XML_TRUE);
  if (scan.Refused) {
    result.Outcome = TXmpOutcome::Refused;
    return result;
  }
  if (status != XML_STATUS_OK) return result;
  result.Outcome = TXmpOutcome::Read;
  result.HasRdf = scan.HasRdf;
  if (scan.Seen[ExtendedNote]) result.ExtendedGuid = scan.Values[ExtendedNote];
  for (std::size_t i = 0; i < ExtendedNote; ++i) {
    if (!scan.Seen[i]) continue;
    TCaptureTime time;
    if (!ParseXmpDate(scan.Values[i], time)) continue;
    result.Property = WantedProperties[i].Property;
    result.Time = std::move(time);
    break;
  }
  return result;
}
