#pragma once

// XMP packets built in code for the tests and the fuzzer's seeds: the two
// RDF forms a date is written in, the wrappers JPEG, TIFF and sidecar files
// hold them in, and the hostile packets a reader must refuse.

#include <cstdint>
#include <string>

namespace xmptest {

inline const std::string RdfOpen =
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
    "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">";
inline const std::string RdfClose = "</rdf:RDF></x:xmpmeta>";
inline const std::string Namespaces =
    " xmlns:exif=\"http://ns.adobe.com/exif/1.0/\""
    " xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\""
    " xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"";

// The packet wrapper of embedded XMP (Adobe XMP, "Data Model", 7.3), with padding.
inline std::string Wrapped(const std::string& xml) {
  return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n" + xml + "\n" +
         std::string(200, ' ') + "\n<?xpacket end=\"w\"?>";
}

// One rdf:Description with its properties as attributes: `attributes` is
// e.g. "exif:DateTimeOriginal=\"2021-07-08T09:10:11\"".
inline std::string AttributePacket(const std::string& attributes) {
  return Wrapped(RdfOpen + "<rdf:Description rdf:about=\"\"" + Namespaces + " " + attributes +
                 "/>" + RdfClose);
}

// One rdf:Description with its properties as elements: `elements` is e.g.
// "<exif:DateTimeOriginal>2021-07-08T09:10:11</exif:DateTimeOriginal>".
inline std::string ElementPacket(const std::string& elements) {
  return Wrapped(RdfOpen + "<rdf:Description rdf:about=\"\"" + Namespaces + ">" + elements +
                 "</rdf:Description>" + RdfClose);
}

// A date element of `name` ("exif:DateTimeOriginal") holding `value`.
inline std::string DateElement(const std::string& name, const std::string& value) {
  return "<" + name + ">" + value + "</" + name + ">";
}

// The payload of a JPEG APP1 segment holding the packet.
inline std::string XmpSegmentPayload(const std::string& packet) {
  return std::string("http://ns.adobe.com/xap/1.0/\0", 29) + packet;
}

// The payload of one APP1 part of extended XMP: the signature, the GUID,
// the full length and the part's offset (big-endian), the part's bytes.
inline std::string XmpExtensionPayload(const std::string& guid, std::uint32_t fullLength,
                                       std::uint32_t offset, const std::string& part) {
  const auto be32 = [](std::uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)};
  };
  return std::string("http://ns.adobe.com/xmp/extension/\0", 35) + guid + be32(fullLength) +
         be32(offset) + part;
}

// A main packet that names its extended part by GUID, in the attribute form.
inline std::string PacketNamingExtension(const std::string& guid) {
  return Wrapped(RdfOpen + "<rdf:Description rdf:about=\"\"" +
                 " xmlns:xmpNote=\"http://ns.adobe.com/xmp/note/\" xmpNote:HasExtendedXMP=\"" +
                 guid + "\"/>" + RdfClose);
}

// The UUID of the box in which ISO base media files (a CR3) keep XMP.
inline const std::string XmpBoxUuid(
    "\xBE\x7A\xCF\xCB\x97\xA9\x42\xE8\x9C\x71\x99\x94\x91\xE3\xAF\xAC", 16);

// A sidecar as darktable writes one: an editor's history, tags, a rating
// and its own namespace beside the EXIF date.
inline std::string DarktableSidecar(const std::string& dateTimeOriginal) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"XMP Core 4.4.0-Exiv2\">\n"
         " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
         "  <rdf:Description rdf:about=\"\"\n"
         "    xmlns:exif=\"http://ns.adobe.com/exif/1.0/\"\n"
         "    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
         "    xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\"\n"
         "    xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
         "    xmlns:darktable=\"http://darktable.sf.net/\"\n"
         "   exif:DateTimeOriginal=\"" +
         dateTimeOriginal +
         "\"\n"
         "   xmp:Rating=\"4\"\n"
         "   xmpMM:DerivedFrom=\"IMG_0001.CR2\"\n"
         "   darktable:xmp_version=\"5\"\n"
         "   darktable:history_end=\"2\">\n"
         "   <dc:subject>\n"
         "    <rdf:Bag>\n"
         "     <rdf:li>wedding</rdf:li>\n"
         "     <rdf:li>first dance</rdf:li>\n"
         "    </rdf:Bag>\n"
         "   </dc:subject>\n"
         "   <darktable:history>\n"
         "    <rdf:Seq>\n"
         "     <rdf:li darktable:num=\"0\" darktable:operation=\"exposure\""
         " darktable:enabled=\"1\" darktable:params=\"0000000000000000\"/>\n"
         "     <rdf:li darktable:num=\"1\" darktable:operation=\"colorin\""
         " darktable:enabled=\"1\" darktable:params=\"gz48eJxjZBgFo2AU0AsAAAAA\"/>\n"
         "    </rdf:Seq>\n"
         "   </darktable:history>\n"
         "  </rdf:Description>\n"
         " </rdf:RDF>\n"
         "</x:xmpmeta>\n";
}

// Entity expansion: ten levels of ten, a billion copies of "lol".
inline std::string BillionLaughs() {
  std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE x:xmpmeta [\n <!ENTITY lol0 \"lol\">\n";
  for (int i = 1; i <= 9; ++i) {
    doc += " <!ENTITY lol" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) doc += "&lol" + std::to_string(i - 1) + ";";
    doc += "\">\n";
  }
  doc += "]>\n";
  return doc + RdfOpen + "<rdf:Description" + Namespaces +
         " exif:DateTimeOriginal=\"2021-07-08T09:10:11\" xmp:Label=\"&lol9;\"/>" + RdfClose;
}

// An external entity that would read a local file into the date.
inline std::string ExternalEntity(const std::string& file) {
  return "<?xml version=\"1.0\"?>\n<!DOCTYPE x:xmpmeta [ <!ENTITY date SYSTEM \"file://" + file +
         "\"> ]>\n" + RdfOpen + "<rdf:Description" + Namespaces + ">" +
         DateElement("exif:DateTimeOriginal", "&date;") + "</rdf:Description>" + RdfClose;
}

}  // namespace xmptest
