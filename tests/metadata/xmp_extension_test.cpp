// The parts of a JPEG's extended XMP: assembled only when they tile the
// full length they all give, under the GUID the main packet names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "XmpExtension.h"
#include "XmpFixtures.h"
#include "XmpPacket.h"

using namespace xmptest;

namespace {

const std::string Guid = "0123456789ABCDEF0123456789ABCDEF";
const std::string OtherGuid = "FEDCBA9876543210FEDCBA9876543210";

struct TPart {
  std::string Guid;
  std::uint32_t Full;
  std::uint32_t Offset;
  std::string Bytes;
};

TEST(ExtendedXmp, PartsAreJoinedOnlyWhenCompleteAndConsistent) {
  const std::string doc = "abcdefghij";  // ten bytes
  struct TCase {
    const char* Name;
    std::vector<TPart> Parts;
    std::string Expected;
  };
  const TCase cases[] = {
      {"in order", {{Guid, 10, 0, "abcd"}, {Guid, 10, 4, "efghij"}}, doc},
      {"out of order", {{Guid, 10, 6, "ghij"}, {Guid, 10, 0, "abcdef"}}, doc},
      {"another writer's parts passed over",
       {{Guid, 10, 0, "abcde"}, {OtherGuid, 10, 5, "XXXXX"}, {Guid, 10, 5, "fghij"}},
       doc},
      {"a part missing", {{Guid, 10, 0, "abcd"}, {Guid, 10, 6, "ghij"}}, ""},
      {"an overlap that fills the length", {{Guid, 10, 0, "abcdef"}, {Guid, 10, 4, "efgh"}}, ""},
      {"a part twice", {{Guid, 10, 0, "abcde"}, {Guid, 10, 0, "abcde"}}, ""},
      {"more bytes than the length", {{Guid, 10, 0, "abcdef"}, {Guid, 10, 6, "ghijk"}}, ""},
      {"another full length", {{Guid, 10, 0, "abcde"}, {Guid, 11, 5, "fghij"}}, ""},
      {"an offset past the end", {{Guid, 10, 0, "abcdefghij"}, {Guid, 10, 11, "k"}}, ""},
      {"a full length over the cap",
       {{Guid, std::uint32_t(MaxXmpPacketBytes + 1), 0, "abcdefghij"}},
       ""},
      {"a GUID that is not hex", {{"0123456789ABCDEF0123456789ABCDEG", 10, 0, doc}}, ""},
  };
  for (const TCase& c : cases) {
    TExtendedXmp parts;
    for (const TPart& part : c.Parts)
      parts.Add(XmpExtensionPayload(part.Guid, part.Full, part.Offset, part.Bytes));
    EXPECT_EQ(parts.Assembled(Guid), c.Expected) << c.Name;
  }

  // Only under the GUID the main packet names; a cleared set holds nothing.
  TExtendedXmp parts;
  parts.Add(XmpExtensionPayload(Guid, 10, 0, doc));
  EXPECT_EQ(parts.Assembled(OtherGuid), "");
  EXPECT_EQ(parts.Assembled(Guid), doc);
  parts.Clear();
  EXPECT_EQ(parts.Assembled(Guid), "");
  // A payload cut inside its header, or of another kind, is no part.
  parts.Add(XmpExtensionPayload(Guid, 10, 0, doc).substr(0, 70));
  parts.Add(XmpSegmentPayload(doc));
  EXPECT_EQ(parts.Assembled(Guid), "");
}

TEST(ExtendedXmp, TheMainPacketNamesItsPart) {
  EXPECT_EQ(ReadXmpTime(PacketNamingExtension(Guid)).ExtendedGuid, Guid);
  EXPECT_EQ(ReadXmpTime(AttributePacket("xmp:CreateDate=\"2020-01-01T00:00Z\"")).ExtendedGuid, "");
  // The note is no date, whatever it holds.
  const TXmpTime note = ReadXmpTime(PacketNamingExtension("2020-01-01T00:00:00"));
  EXPECT_EQ(note.Time.DateTime, "");
  EXPECT_EQ(note.Property, TXmpDateProperty::None);
}

}  // namespace
