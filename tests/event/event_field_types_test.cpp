// An event file's fields of the wrong type are refused by name, not read as
// their defaults; fields left out still load as before.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "EventFile.h"
#include "UserError.h"

namespace {

using testing::HasSubstr;

// An event whose one camera is written with `fields`.
QByteArray EventWithCamera(const char* fields) {
  // The comma goes in only when there are fields, since a trailing one would make the text invalid
  // JSON. The tail closes the camera, the list, the cameras object and the event in that order.
  return QByteArray(R"({"chronolux": "event", "version": 1, "recording": "talk.wav",
    "cameras": {"recordingStart": 0, "list": [{"key": "Make|Model|1")") +
         (*fields ? ", " : "") + fields + "}]}}";
}

TEST(EventFieldTypes, AWrongTypedCameraFieldIsRefusedNamingIt) {
  struct TCase {
    const char* Fields;
    const char* Field;
  };
  // Each row has one value of the wrong type among valid ones, so the message can only be about
  // that field. The index is 0 because the event has one camera; a point's field is named without
  // the point's own index.
  const TCase cases[] = {
      {R"("how": 5, "offset": 1000)", "cameras.list[0].how is not a text"},
      {R"("how": true)", "cameras.list[0].how is not a text"},
      {R"("name": 3)", "cameras.list[0].name is not a text"},
      {R"("how": "synchronised", "points": [{"photoTime": 1, "position": 2, "file": 7}])",
       "cameras.list[0].points.file is not a text"},
  };
  for (const TCase& c : cases) {
    try {
      // The path is only a name here, nothing is written there; its last part must turn up in the
      // message.
      EventFromJson(EventWithCamera(c.Fields), QStringLiteral("/events/e.chronolux"));
      ADD_FAILURE() << "read: " << c.Fields;
    } catch (const TUserError& e) {
      EXPECT_THAT(std::string(e.what()), HasSubstr(c.Field)) << c.Fields;
      EXPECT_THAT(std::string(e.what()), HasSubstr("e.chronolux")) << c.Fields;
    }
  }
}

TEST(EventFieldTypes, CameraFieldsLeftOutLoadTheirDefaults) {
  const TEvent bare = EventFromJson(EventWithCamera(""), QStringLiteral("/events/e.chronolux"));
  ASSERT_EQ(bare.Cameras.Cameras.size(), 1u);
  EXPECT_EQ(bare.Cameras.Cameras[0].Source, TOffsetSource::None);
  // The file gives no name, so the loader has to supply one; its wording is left open.
  EXPECT_FALSE(bare.Cameras.Cameras[0].Name.empty());

  const TEvent set =
      EventFromJson(EventWithCamera(R"("name": "Stage", "how": "synchronised", "offset": 1500,
        "points": [{"photoTime": 1, "position": 2}])"),
                    QStringLiteral("/events/e.chronolux"));
  ASSERT_EQ(set.Cameras.Cameras.size(), 1u);
  EXPECT_EQ(set.Cameras.Cameras[0].Name, "Stage");
  EXPECT_EQ(set.Cameras.Cameras[0].Source, TOffsetSource::Synchronised);
  EXPECT_EQ(set.Cameras.Cameras[0].OffsetMs, 1500);
  ASSERT_EQ(set.Cameras.Cameras[0].Points.size(), 1u);
  // A point may leave its file out, which reads as an empty name, while a number in its place is
  // refused above.
  EXPECT_EQ(set.Cameras.Cameras[0].Points[0].FileName, "");
}

}  // namespace
