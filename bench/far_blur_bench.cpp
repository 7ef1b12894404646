// FarBlur on a full-HD background: the box passes make the cost the same
// whatever the strength, so strength 50 should cost about what 1 costs.
// The reference is one plain copy-conversion of the same picture.
#include <benchmark/benchmark.h>

#include <QImage>

#include "imaging/picture_library.h"

namespace {

QImage background()
{
    QImage img(1920, 1080, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            line[x] = qRgb((x * 7) & 0xFF, (y * 3) & 0xFF, ((x ^ y) * 5) & 0xFF);
    }
    return img;
}

void BM_Reference_Convert(benchmark::State &state)
{
    const QImage img = background();
    for (auto _ : state) {
        QImage copy = img.convertToFormat(QImage::Format_ARGB32);
        benchmark::DoNotOptimize(copy.constBits());
    }
}
BENCHMARK(BM_Reference_Convert)->Unit(benchmark::kMillisecond);

void BM_BoxBlur(benchmark::State &state)
{
    const QImage img = background();
    const int radius = farBlurRadius(int(state.range(0)), img.size());
    for (auto _ : state) {
        QImage out = boxBlur(img, radius);
        benchmark::DoNotOptimize(out.constBits());
    }
    state.SetLabel("radius " + std::to_string(radius));
}
BENCHMARK(BM_BoxBlur)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
