// Full-size decode of a 24-megapixel JPEG, as the window shows a photo.
// The photo is made at start: 6000 x 4000, baseline, quality 90, with
// gradients and noise so it compresses like a real photo.
#include <benchmark/benchmark.h>

#include <QImage>
#include <optional>

#include "CameraLikePicture.h"
#include "JpegEncoder.h"
#include "PhotoDecoder.h"

namespace {

const QByteArray& Photo24MP() {
  static const QByteArray photo = CompressJpeg(CameraLikePicture(6000, 4000), 90);
  return photo;
}

// The window's steady state: the previous photo stays on screen while the
// next one decodes, then replaces it.
void BM_Decode24MP_WhileShown(benchmark::State& state) {
  TPhotoDecoder decoder;
  QImage shown = decoder.DecodeJpeg(Photo24MP());
  for (auto _ : state) {
    QImage next = decoder.DecodeJpeg(Photo24MP());
    benchmark::DoNotOptimize(next.constBits());
    shown = next;
  }
  state.counters["MB"] = double(Photo24MP().size()) / 1e6;
  state.SetItemsProcessed(state.iterations() * 6000 * 4000);
}
BENCHMARK(BM_Decode24MP_WhileShown)->Unit(benchmark::kMillisecond)->MinTime(3);

// Every decode into a freshly allocated buffer, for comparison: the cost of
// faulting in 96 MB of new pages each time.
void BM_Decode24MP_FreshBuffer(benchmark::State& state) {
  for (auto _ : state) {
    TPhotoDecoder decoder;
    QImage next = decoder.DecodeJpeg(Photo24MP());
    benchmark::DoNotOptimize(next.constBits());
  }
  state.SetItemsProcessed(state.iterations() * 6000 * 4000);
}
BENCHMARK(BM_Decode24MP_FreshBuffer)->Unit(benchmark::kMillisecond)->MinTime(3);

// The decode the photo area asks for: at the smallest DCT scale that
// still covers a 1280 x 800 area.
void BM_Decode24MP_AtAreaSize(benchmark::State& state) {
  TPhotoDecoder decoder;
  for (auto _ : state) {
    QImage next = decoder.DecodeJpeg(Photo24MP(), QSize(1200, 800));
    benchmark::DoNotOptimize(next.constBits());
  }
  state.counters["MB"] = double(Photo24MP().size()) / 1e6;
}
BENCHMARK(BM_Decode24MP_AtAreaSize)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace

BENCHMARK_MAIN();
