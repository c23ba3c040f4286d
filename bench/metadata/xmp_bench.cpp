// The XMP date of photos whose EXIF data holds no date (an editor's JPEG
// with its packet after the EXIF segment, a scanner's TIFF with tag 700):
// the time-only read that takes the packet in the same pass, against that
// read followed by a whole walk of the file, as the date read did before.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ExifBuilder.h"
#include "ImgData.h"
#include "TiffTags.h"
#include "XmpFixtures.h"

namespace {

const char* const Kinds[] = {"jpg", "tif"};

const std::vector<std::string>& Paths() {
  static const std::vector<std::string> paths = [] {
    using namespace exiftest;
    using namespace xmptest;
    const auto dir = std::filesystem::temp_directory_path() / "chronolux-xmp-bench";
    std::filesystem::create_directories(dir);
    const std::string packet =
        AttributePacket("exif:DateTimeOriginal=\"2021-07-08T09:10:11.25+02:00\"");
    TiffBuilder exif;
    exif.Ascii(0, kMake, "Editor").Ascii(0, kModel, "Scanner 2000");
    const std::string image(std::size_t(4) << 20, '\x5A');
    const std::string jpeg = JpegBuilder()
                                 .App0()
                                 .App1Exif(exif.Build())
                                 .Segment(0xE1, XmpSegmentPayload(packet))
                                 .Sos()
                                 .Result() +
                             image;
    TiffBuilder scan;
    scan.Ascii(0, kMake, "Scanner").Raw(0, kXmlPacket, kByte, std::uint32_t(packet.size()), packet);
    const std::string files[] = {jpeg, scan.Build() + image};
    std::vector<std::string> out;
    for (std::size_t i = 0; i < std::size(Kinds); ++i) {
      const std::string path = (dir / (std::string("undated.") + Kinds[i])).string();
      std::ofstream(path, std::ios::binary) << files[i];
      out.push_back(path);
    }
    return out;
  }();
  return paths;
}

void BM_XmpInTheTimeRead(benchmark::State& state) {
  const std::string& path = Paths()[std::size_t(state.range(0))];
  state.SetLabel(Kinds[state.range(0)]);
  TimgData data(255);
  for (auto _ : state) {
    data.ReadCaptureTime(path);
    if (data.XmpPacket().empty() || !data.XmpSought) state.SkipWithError("no packet in one pass");
    benchmark::DoNotOptimize(data.XmpPacket().data());
  }
}
BENCHMARK(BM_XmpInTheTimeRead)->DenseRange(0, int(std::size(Kinds)) - 1);

void BM_XmpByASecondRead(benchmark::State& state) {
  const std::string& path = Paths()[std::size_t(state.range(0))];
  state.SetLabel(Kinds[state.range(0)]);
  TimgData data(255);
  for (auto _ : state) {
    data.ReadCaptureTime(path);
    data.ReadMode = ReadModeWalkOnly;
    data.LoadMetadata(path);
    data.ReadMode = 255;
    if (data.XmpPacket().empty()) state.SkipWithError("no packet");
    benchmark::DoNotOptimize(data.XmpPacket().data());
  }
}
BENCHMARK(BM_XmpByASecondRead)->DenseRange(0, int(std::size(Kinds)) - 1);

}  // namespace

BENCHMARK_MAIN();
