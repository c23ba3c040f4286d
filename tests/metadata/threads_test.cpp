// Two readers on two threads: each reads its own photos with its own
// settings, again and again, and must give exactly what a reader on one
// thread gives. Built also with ThreadSanitizer (CHRONOLUX_TSAN), which
// reports any state the two reads share.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "CameraPhotos.h"
#include "DamagedPhotos.h"
#include "ExifBuilder.h"
#include "ImgData.h"
#include "Iptc.h"

using namespace exiftest;

namespace {

// The settings a reader is given; the two threads differ in all of them,
// so a setting that leaked from one to the other would show.
struct TSettings {
  int ListingDetail;
  std::string DecimalSeparator;
  bool UseRenderers;
};

// Everything a read gives, as one text: the outcome, the facts, both
// listings, the kept entries and the IPTC entries of the file.
std::string ReadAll(TimgData& data, const std::string& path) {
  data.ReadMode = 255;
  const bool loaded = data.LoadMetadata(path);
  std::string out = path + (loaded ? " true " : " false ") + data.StatusText + "\n";
  if (data.ExifInfo) {
    const TImageInfo& info = *data.ExifInfo;
    out += info.CameraMake + "|" + info.CameraModel + "|" + info.DateTimeText + "|" +
           info.VersionText + "|" + std::to_string(info.PixelWidth) + "x" +
           std::to_string(info.PixelHeight) + "\n" + info.Listing + "\n" + info.MakerNoteListing +
           "\n";
    for (std::int32_t i = 0; i < info.EntryCount; ++i) {
      const TTagEntry& e = info.EntryList[std::size_t(i)];
      out += e.Name + "=" + e.DisplayText + "/" + e.RawValue + "\n";
    }
  }
  TIPTCdata iptc(&data);
  iptc.LoadFromFile(path);
  for (std::int32_t i = 0; i < iptc.EntryCount; ++i)
    out += iptc.EntryList[std::size_t(i)].Name + ":" + iptc.EntryList[std::size_t(i)].DisplayText +
           "\n";
  return out;
}

void Configure(TimgData& data, const TSettings& settings) {
  data.Context.ListingDetail = settings.ListingDetail;
  data.Context.DecimalSeparator = settings.DecimalSeparator;
  data.Context.UseRenderers = settings.UseRenderers;
}

// Every maker's photo in both byte orders, as JPEG (with IPTC) and as TIFF,
// and a few damaged ones.
std::vector<std::string> WritePhotos(const TempDir& dir) {
  std::vector<std::string> paths;
  for (const TMaker& maker : Makers)
    for (bool bigEndian : {false, true}) {
      const std::string name = maker.Name + (bigEndian ? "-mm" : "-ii");
      const std::string tiff = PhotoTiff(maker, bigEndian);
      paths.push_back(dir.Write(
          name + ".jpg",
          JpegBuilder().App0().App1Exif(tiff).App13(IptcPayload()).Com("c").Sos().Result()));
      paths.push_back(dir.Write(name + ".tif", tiff));
    }
  const std::vector<TPhoto> damaged = DamagedFolder(40);
  for (std::size_t i = 9; i < damaged.size(); i += 10)
    paths.push_back(dir.Write(damaged[i].Name, damaged[i].Bytes));
  return paths;
}

TEST(TwoThreads, EachReaderGivesWhatOneThreadGives) {
  const TempDir dir;
  const std::vector<std::string> paths = WritePhotos(dir);
  const TSettings settings[2] = {{0, ".", true}, {1, ",", false}};

  // What one reader on this thread gives, per setting and photo.
  std::vector<std::string> expected[2];
  for (int t = 0; t < 2; ++t) {
    TimgData data(255);
    Configure(data, settings[t]);
    for (const std::string& path : paths) expected[t].push_back(ReadAll(data, path));
  }
  ASSERT_NE(expected[0], expected[1]) << "the two settings must read differently";

  // Each thread walks the photos in its own order, so that at any moment the
  // two read different files; mismatches are counted, not asserted, off the
  // test's thread.
  constexpr int Rounds = 12;
  int mismatches[2] = {0, 0};
  std::string firstMismatch[2];
  const auto run = [&](int t) {
    TimgData data(255);
    Configure(data, settings[t]);
    const std::size_t n = paths.size();
    for (int round = 0; round < Rounds; ++round)
      for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = t == 0 ? k : (n - 1 - k + std::size_t(round)) % n;
        const std::string got = ReadAll(data, paths[i]);
        if (got != expected[t][i] && mismatches[t]++ == 0) firstMismatch[t] = got;
      }
  };
  std::thread first(run, 0);
  std::thread second(run, 1);
  first.join();
  second.join();

  EXPECT_EQ(mismatches[0], 0) << firstMismatch[0];
  EXPECT_EQ(mismatches[1], 0) << firstMismatch[1];
}

}  // namespace
