// The blend engine on full-HD frames, as the blend series runs it once per
// frame: BlendPixels of a 1920x1080 foreground onto a 1080p frame
// (megapixels a second on one core), for a picture without alpha and for
// one whose alpha ramps from clear to opaque (no row is all clear or all
// opaque, so every pixel is weighed), against a literal per-pixel
// evaluation of the same formula as the reference; and BlendPictureFile of
// one 1080p BMP frame with the same PNG (opaque, or a logo with clear
// parts) into an existing target (ms per call), against a plain copy of
// the frame file.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

#include "imaging/blend_modes.h"
#include "imaging/picture_io.h"

namespace {

constexpr int kW = 1920, kH = 1080;

QImage frame(int seed)
{
    QImage img(kW, kH, QImage::Format_BGR888);
    for (int y = 0; y < kH; ++y) {
        uchar *p = img.scanLine(y);
        for (int x = 0; x < 3 * kW; ++x)
            p[x] = uchar((x * 7 + y * 13 + seed * 31 + ((x ^ y) >> 3)) & 0xFF);
    }
    return img;
}

void setMegapixels(benchmark::State &state)
{
    state.counters["MP/s"] = benchmark::Counter(double(state.iterations()) * kW * kH / 1e6,
                                                benchmark::Counter::kIsRate);
}

void BM_BlendPixels(benchmark::State &state)
{
    const QImage back = frame(1), fore = frame(2);
    std::vector<quint8> out;
    int w, h, s;
    const int mode = int(state.range(0));
    for (auto _ : state) {
        BlendPixels(back.constBits(), kW, kH, int(back.bytesPerLine()), fore.constBits(), kW, kH,
                    int(fore.bytesPerLine()), out, w, h, s, 0, 0, mode, false, 60, true, true, true);
        benchmark::DoNotOptimize(out.data());
    }
    setMegapixels(state);
}
BENCHMARK(BM_BlendPixels)->Arg(2)->Arg(12)->Arg(21)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with a weight per pixel: a ramp from clear to opaque across
// every row, shifted from row to row, so no row takes a shortcut.
void BM_BlendPixelsWithAlpha(benchmark::State &state)
{
    const QImage back = frame(1), fore = frame(2);
    std::vector<quint8> weights(3 * size_t(kW) * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < 3 * kW; ++x)
            weights[3 * size_t(y) * kW + x] = quint8((x / 3 + y) * 255 / (kW + kH));
    std::vector<quint8> out;
    int w, h, s;
    const int mode = int(state.range(0));
    for (auto _ : state) {
        BlendPixels(back.constBits(), kW, kH, int(back.bytesPerLine()), fore.constBits(), kW, kH,
                    int(fore.bytesPerLine()), out, w, h, s, 0, 0, mode, false, 60, true, true, true,
                    weights.data(), 3 * kW);
        benchmark::DoNotOptimize(out.data());
    }
    setMegapixels(state);
}
BENCHMARK(BM_BlendPixelsWithAlpha)->Arg(2)->Arg(12)->Arg(21)->Unit(benchmark::kMillisecond)->UseRealTime();

// The per-call part that does not depend on the picture's size.
void BM_BuildAndFoldTable(benchmark::State &state)
{
    std::vector<quint8> table(65536), folded(65536);
    for (auto _ : state) {
        std::fill(table.begin(), table.end(), 0);
        BuildBlendLut(table.data(), int(state.range(0)));
        FoldOpacity(folded.data(), table.data(), 60, false);
        benchmark::DoNotOptimize(folded.data());
    }
}
BENCHMARK(BM_BuildAndFoldTable)->Arg(2)->Arg(12)->Unit(benchmark::kMicrosecond);

// The reference: the table looked up, then the opacity formula worked out
// for every channel of every pixel.
void BM_Reference_LiteralPerPixel(benchmark::State &state)
{
    const QImage back = frame(1), fore = frame(2);
    std::vector<quint8> table(65536, 0), out(size_t(back.sizeInBytes()));
    BuildBlendLut(table.data(), 2);
    const int opacity = 60;
    for (auto _ : state) {
        std::memcpy(out.data(), back.constBits(), out.size());
        for (int y = 0; y < kH; ++y) {
            const uchar *b = back.constScanLine(y), *f = fore.constScanLine(y);
            uchar *o = out.data() + size_t(y) * back.bytesPerLine();
            for (int k = 0; k < 3 * kW; ++k) {
                const int t = table[size_t(f[k] * 256 + b[k])];
                const long long v = std::llrint(double((t - b[k]) * opacity * 255) / 100.0 + 255.0 * b[k]);
                const long long r = (v + v / 256 + 1) / 256;
                o[k] = (r >= 0 && r <= 255) ? uchar(r) : b[k];
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    setMegapixels(state);
}
BENCHMARK(BM_Reference_LiteralPerPixel)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Files
{
    QTemporaryDir dir;
    QString back, fore, out;
    // With `seeThrough` the PNG is a logo's kind: its left half clear, the
    // right half opaque with a translucent band between them.
    explicit Files(bool seeThrough = false)
    {
        back = dir.path() + QStringLiteral("/000000001.bmp");
        fore = dir.path() + QStringLiteral("/For2.png");
        out = dir.path() + QStringLiteral("/Images-000000001.bmp");
        QFile b(back);
        b.open(QIODevice::WriteOnly);
        b.write(pictureio::encodePicture(frame(1), pictureio::Bmp, 90));
        b.close();
        QImage png = frame(2).convertToFormat(QImage::Format_ARGB32);
        if (seeThrough)
            for (int y = 0; y < kH; ++y) {
                auto *line = reinterpret_cast<QRgb *>(png.scanLine(y));
                for (int x = 0; x < kW; ++x)
                    line[x] = (line[x] & 0xFFFFFFu) | (QRgb(std::clamp((x - kW / 2) * 255 / 100, 0, 255)) << 24);
            }
        png.save(fore, "PNG");
        QFile::copy(back, out);
    }
};

void BM_BlendPictureFile(benchmark::State &state)
{
    Files files(state.range(0) != 0);
    for (auto _ : state) {
        const int r = BlendPictureFile(files.back, files.fore, 0, 0, files.out, 2, false, 90, 300, 40,
                                       true, true, true);
        if (r != 0)
            state.SkipWithError("blend failed");
    }
}
// Argument 0: an opaque PNG; 1: one with clear and translucent parts.
BENCHMARK(BM_BlendPictureFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: only reading the frame file and writing it back.
void BM_Reference_CopyFrameFile(benchmark::State &state)
{
    Files files;
    for (auto _ : state) {
        QFile in(files.back);
        in.open(QIODevice::ReadOnly);
        pictureio::writeFileAtomically(files.out, in.readAll());
    }
}
BENCHMARK(BM_Reference_CopyFrameFile)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
