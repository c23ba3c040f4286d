// The joining of camera raw files to the JPEGs of their shots, over photos
// whose facts are set in the test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DateTime.h"
#include "RawPairs.h"
#include "SyncState.h"
#include "TestTimes.h"

namespace {

using testing::ElementsAre;
using testing::Pair;

const double Shot = At(2023, 9, 30, 14, 5, 6);

// A photo taken `ms` after Shot; with sub-seconds written when `sub`.
tpic Photo(const char* path, std::int64_t ms = 0, bool sub = false) {
  tpic photo(path, MsToDateTime(DateTimeToMs(Shot) + ms));
  photo.SubSeconds = sub;
  return photo;
}

std::vector<std::pair<std::string, std::string>> Names(const std::vector<tpic>& photos) {
  std::vector<std::pair<std::string, std::string>> names;
  for (const tpic& photo : photos) names.emplace_back(photo.FileName, photo.RawFile);
  return names;
}

TEST(RawPairs, OneShotIsARawAndAJpegOfOneFolderBaseNameAndTime) {
  struct Case {
    const char* What;
    tpic Jpeg;
    tpic Raw;
    bool Pair;
  };
  const Case cases[] = {
      {"CR3 beside its JPEG", Photo("/e/IMG_0001.JPG"), Photo("/e/IMG_0001.CR3"), true},
      {"names in other cases", Photo("/e/IMG_0001.jpeg"), Photo("/e/img_0001.Cr2"), true},
      {"one sub-second", Photo("/e/A.JPG", 250, true), Photo("/e/A.NEF", 250, true), true},
      {"sub-seconds apart", Photo("/e/A.JPG", 250, true), Photo("/e/A.NEF", 500, true), false},
      // Without a fraction in one file, the second alone counts.
      {"one file without sub-seconds", Photo("/e/A.JPG", 0), Photo("/e/A.ARW", 700, true), true},
      {"the next second", Photo("/e/A.JPG", 0), Photo("/e/A.ARW", 1000), false},
      {"another time", Photo("/e/IMG_0001.JPG", 3000), Photo("/e/IMG_0001.CR3"), false},
      {"another folder", Photo("/e/a/IMG_1.JPG"), Photo("/e/b/IMG_1.CR3"), false},
      {"another name", Photo("/e/IMG_0001.JPG"), Photo("/e/IMG_0002.CR3"), false},
      {"a name that only begins alike", Photo("/e/IMG_1.JPG"), Photo("/e/IMG_1a.CR3"), false},
      {"no time in either", tpic("/e/A.JPG"), tpic("/e/A.CR3"), false},
      {"not a raw file", Photo("/e/A.JPG"), Photo("/e/A.HEIC"), false},
      {"not a JPEG", Photo("/e/A.HEIC"), Photo("/e/A.CR3"), false},
      {"two raw files", Photo("/e/A.CR2"), Photo("/e/A.CR3"), false},
      {"extensions only", Photo("/e/.JPG"), Photo("/e/.CR3"), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsRawOfJpeg(c.Jpeg, c.Raw), c.Pair) << c.What;
    std::vector<tpic> photos{c.Raw, c.Jpeg};
    JoinRawPairs(photos);
    if (c.Pair)
      EXPECT_THAT(Names(photos), ElementsAre(Pair(c.Jpeg.FileName, c.Raw.FileName))) << c.What;
    else
      EXPECT_EQ(photos.size(), 2u) << c.What;
  }
}

TEST(RawPairs, JoiningKeepsTheJpegsFactsAndTellsWhereEachPhotoWent) {
  std::vector<tpic> photos{Photo("/e/IMG_1.CR3"), Photo("/e/IMG_2.JPG", 4000),
                           Photo("/e/IMG_1.JPG"), Photo("/e/IMG_3.NEF", 8000)};
  photos[2].CameraKey = "Canon|EOS R6|";
  photos[2].ZoneMinutes = 120;
  const std::vector<std::size_t> moved = JoinRawPairs(photos);
  EXPECT_THAT(Names(photos),
              ElementsAre(Pair("/e/IMG_2.JPG", ""), Pair("/e/IMG_1.JPG", "/e/IMG_1.CR3"),
                          Pair("/e/IMG_3.NEF", "")));
  EXPECT_THAT(moved, ElementsAre(1, 0, 1, 2));
  EXPECT_EQ(photos[1].CameraKey, "Canon|EOS R6|");
  EXPECT_EQ(photos[1].ZoneMinutes, 120);
  // Joined again, nothing changes: the JPEG has its raw file.
  JoinRawPairs(photos);
  EXPECT_EQ(photos.size(), 3u);
}

TEST(RawPairs, EachRawFileJoinsOneJpegOnly) {
  // Two raw kinds of one shot (a camera writing to two cards): the first
  // joins, the second stays a photo of its own.
  std::vector<tpic> photos{Photo("/e/A.CR3"), Photo("/e/A.CR2"), Photo("/e/A.JPG")};
  JoinRawPairs(photos);
  EXPECT_THAT(Names(photos), ElementsAre(Pair("/e/A.CR2", ""), Pair("/e/A.JPG", "/e/A.CR3")));
}

TEST(RawPairs, PhotosListedBeforeTheNewOnesKeepTheirPlaces) {
  // Listed: a raw file whose JPEG comes now, a JPEG whose raw file comes
  // now, and a raw file and a JPEG of one shot that were left apart.
  std::vector<tpic> photos{Photo("/e/A.CR3"),       Photo("/e/B.JPG", 2000),
                           Photo("/e/C.JPG", 4000), Photo("/e/C.CR3", 4000),
                           Photo("/e/B.NEF", 2000), Photo("/e/A.JPG")};
  photos[5].CameraKey = "jpeg's";
  const std::vector<std::size_t> moved = JoinRawPairs(photos, 4);
  EXPECT_THAT(Names(photos), ElementsAre(Pair("/e/A.JPG", "/e/A.CR3"), Pair("/e/B.JPG", "/e/B.NEF"),
                                         Pair("/e/C.JPG", ""), Pair("/e/C.CR3", "")));
  EXPECT_EQ(photos[0].CameraKey, "jpeg's");
  EXPECT_THAT(moved, ElementsAre(0, 1, 2, 3, 1, 0));
}

TEST(RawPairs, PartingGivesEachRawFileBackAsAPhotoOfItsOwn) {
  std::vector<tpic> photos{Photo("/e/A.JPG"), Photo("/e/B.JPG", 1000), Photo("/e/C.JPG", 2000)};
  photos[0].RawFile = "/e/A.CR3";
  photos[2].RawFile = "/e/C.ORF";
  EXPECT_EQ(SplitRawPairs(photos), 2u);
  EXPECT_THAT(Names(photos),
              ElementsAre(Pair("/e/A.JPG", ""), Pair("/e/B.JPG", ""), Pair("/e/C.JPG", ""),
                          Pair("/e/A.CR3", ""), Pair("/e/C.ORF", "")));
  // Facts are the reader's to fill.
  EXPECT_EQ(photos[3].ShotTime, 0);
  EXPECT_EQ(SplitRawPairs(photos), 0u);
}

}  // namespace
