// A 24-megapixel camera raw file (a DNG: 6000 x 4000 raw cells, 48 MB, with
// a 1620 x 1080 JPEG preview) shown in a 1280 x 800 area through the one
// decoder, and the two ways of finding its preview compared: our reader's
// preview locations (the directories read by offset, then the preview's
// bytes) against LibRaw's preview extraction (open, unpack_thumb). Also
// LibRaw's half-size decode of the raw data, what a raw file whose previews
// do not cover the area costs.

#include <benchmark/benchmark.h>
#include <libraw/libraw.h>

#include <QFile>
#include <filesystem>
#include <fstream>
#include <memory>

#include "CameraLikePicture.h"
#include "FileBytes.h"
#include "JpegEncoder.h"
#include "PhotoDecoder.h"
#include "RawBuilder.h"
#include "RawDecode.h"
#include "RawPreview.h"

namespace {

const std::string& RawPath() {
  static const std::string path = [] {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / "chronolux-raw-display-bench";
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "shot.dng").string();
    const QByteArray preview =
        CompressJpeg(CameraLikePicture(1620, 1080).convertToFormat(QImage::Format_RGB32), 90);
    std::ofstream(file, std::ios::binary) << rawtest::DngFile(6000, 4000, preview.toStdString());
    return file;
  }();
  return path;
}

void BM_RawShownIn1280x800(benchmark::State& state) {
  TPhotoDecoder decoder;
  const QString path = QString::fromStdString(RawPath());
  for (auto _ : state) {
    const std::optional<TPhotoDecoder::TFitted> fitted = decoder.LoadFitted(path, QSize(1280, 800));
    if (!fitted || fitted->Picture.width() != 1200) state.SkipWithError("not from the preview");
    benchmark::DoNotOptimize(fitted);
  }
}
BENCHMARK(BM_RawShownIn1280x800)->Unit(benchmark::kMillisecond);

void BM_PreviewBytesByOurLocations(benchmark::State& state) {
  const QString path = QString::fromStdString(RawPath());
  for (auto _ : state) {
    const TPhotoFile file(path);
    const std::optional<TRawPreview> preview = LargestRawPreview(file.Source());
    if (!preview) state.SkipWithError("no preview");
    benchmark::DoNotOptimize(file.Range(preview->Offset, preview->Length));
  }
}
BENCHMARK(BM_PreviewBytesByOurLocations)->Unit(benchmark::kMicrosecond);

void BM_PreviewBytesByLibRaw(benchmark::State& state) {
  const std::string& path = RawPath();
  for (auto _ : state) {
    const auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    if (raw->open_file(path.c_str()) != LIBRAW_SUCCESS || raw->unpack_thumb() != LIBRAW_SUCCESS)
      state.SkipWithError("LibRaw found no preview");
    benchmark::DoNotOptimize(raw->imgdata.thumbnail.thumb);
  }
}
BENCHMARK(BM_PreviewBytesByLibRaw)->Unit(benchmark::kMicrosecond);

void BM_RawDataAtHalfSize(benchmark::State& state) {
  const QString path = QString::fromStdString(RawPath());
  for (auto _ : state) {
    const QImage picture = DecodeRawHalfSize(path);
    if (picture.width() != 3000) state.SkipWithError("LibRaw did not decode it");
    benchmark::DoNotOptimize(picture);
  }
}
BENCHMARK(BM_RawDataAtHalfSize)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
