/*
 * Turns a picture into an effect of it, one function per effect, each returning a new picture of
 * the same size. Every effect first brings the picture to straight 32-bit pixels with working().
 * It then either maps each pixel on its own through mapPixels, averages nearest-pixel samples at
 * points a per-effect lambda gives through sampleAverage, or runs a 3 × 3 neighbourhood with edges
 * clamped. Alpha is carried over from the input pixel, or put back by keepAlpha after the
 * library's boxBlur. Only splash draws on the shared random source.
 */
#include "imaging/picture_effects.h"

#include "imaging/picture_library.h"
#include "platform/random_source.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace effects {

namespace {

// Effects work on straight (not premultiplied) 32-bit pixels.
QImage working(const QImage &img)
{
    // Keeps an alpha channel only where the input has one, so an opaque picture stays RGB32. The
    // straight formats let the effects read and write colour bytes without undoing
    // premultiplication.
    return img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

// Integer luminance in 0..255, with +500 rounding to nearest. Pure red (255, 0, 0) gives (299 ×
// 255 + 500) / 1000 = 76, and white gives 255 because the weights sum to 1000.
inline int luma(QRgb p)
{
    return (299 * qRed(p) + 587 * qGreen(p) + 114 * qBlue(p) + 500) / 1000;
}

// Applies `f` to every pixel's colour, keeping its alpha.
template <typename F>
QImage mapPixels(const QImage &img, F f)
{
    // A converted copy, so the caller's picture is left untouched.
    QImage out = working(img);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        // The mask drops the alpha that `f` returns (qRgb makes it 255) and puts back the pixel's
        // own alpha.
        for (int x = 0; x < out.width(); ++x)
            line[x] = (f(line[x]) & 0x00FFFFFF) | (line[x] & 0xFF000000);
    }
    return out;
}

// The average of `n` samples taken at the points `at(x, y, k)` gives (by
// nearest pixel, clamped to the picture), alpha kept from the pixel itself.
template <typename At>
QImage sampleAverage(const QImage &img, int n, At at)
{
    // Samples are read from `src` and written to a separate `out`, so no sample picks up a pixel
    // that was already averaged. `n` must be at least 1; the callers pass 2 or more.
    const QImage src = working(img);
    QImage out(src.size(), src.format());
    const int w = src.width(), h = src.height();
    for (int y = 0; y < h; ++y) {
        auto *o = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            int r = 0, g = 0, b = 0;
            for (int k = 0; k < n; ++k) {
                const QPointF p = at(x, y, k);
                // Each sample point is rounded to the nearest pixel and clamped into the picture,
                // so a point past an edge repeats the edge pixel.
                const int sx = std::clamp(int(std::lround(p.x())), 0, w - 1);
                const int sy = std::clamp(int(std::lround(p.y())), 0, h - 1);
                const QRgb s = reinterpret_cast<const QRgb *>(src.constScanLine(sy))[sx];
                r += qRed(s);
                g += qGreen(s);
                b += qBlue(s);
            }
            const QRgb self = reinterpret_cast<const QRgb *>(src.constScanLine(y))[x];
            // Adding n / 2 rounds the mean: a red sum of 510 over 4 samples gives (510 + 2) / 4 =
            // 128.
            o[x] = qRgba((r + n / 2) / n, (g + n / 2) / n, (b + n / 2) / n, qAlpha(self));
        }
    }
    return out;
}

int samplesFor(int quality)
{
    // Clamps quality to 1..100 and maps it to 4..32 samples. Quality 1 gives 4 + lround(0.28) = 4,
    // 50 gives 4 + 14 = 18, and 100 gives 32. Callers divide by n - 1, which this keeps at 3 or
    // more.
    return 4 + int(std::lround(std::clamp(quality, 1, 100) / 100.0 * 28));
}

// With an opaque source the colours are just made opaque. Otherwise each result pixel takes the
// alpha of the source pixel at the same place, so both pictures must have the same size.
QImage keepAlpha(QImage result, const QImage &source)
{
    if (!source.hasAlphaChannel())
        return result.convertToFormat(QImage::Format_RGB32);
    QImage out = result.convertToFormat(QImage::Format_ARGB32);
    const QImage a = working(source);
    for (int y = 0; y < out.height(); ++y) {
        auto *o = reinterpret_cast<QRgb *>(out.scanLine(y));
        const auto *s = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        for (int x = 0; x < out.width(); ++x)
            o[x] = (o[x] & 0x00FFFFFF) | (s[x] & 0xFF000000);
    }
    return out;
}

} // namespace

QImage gray(const QImage &img)
{
    return mapPixels(img, [](QRgb p) {
        const int v = luma(p);
        return qRgb(v, v, v);
    });
}

QImage pencilSketch(const QImage &img, int radius, int mode)
{
    Q_UNUSED(mode);
    const QImage g = gray(img);
    // The negative is kept in the red channel only, and only red is read back from the blur, so
    // that one channel carries the whole sketch.
    const QImage negative = mapPixels(g, [](QRgb p) { return qRgb(255 - qRed(p), 0, 0); });
    // The radius is raised to at least 1, so a radius of 0 or below still blurs by 1.
    const QImage blurred = boxBlur(negative.convertToFormat(QImage::Format_RGB32), std::max(1, radius));
    QImage out = working(g);
    for (int y = 0; y < out.height(); ++y) {
        auto *o = reinterpret_cast<QRgb *>(out.scanLine(y));
        const auto *b = reinterpret_cast<const QRgb *>(blurred.constScanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const int base = qRed(o[x]), blend = qRed(b[x]);
            // Colour dodge: the grey value divided by what the blurred negative leaves of 255.
            // Grey 100 under blend 55 gives 100 × 255 / 200 = 127. In a flat area blend is 255 -
            // grey, so the result is 255 (white) and only edges stay dark. Blend 255 is handled
            // apart to avoid dividing by zero.
            const int v = blend >= 255 ? 255 : std::min(255, base * 255 / (255 - blend));
            o[x] = qRgba(v, v, v, qAlpha(o[x]));
        }
    }
    return out;
}

QImage motionBlur(const QImage &img, int angleDegrees, int distance)
{
    // A distance below 1 returns the working copy unchanged; it also keeps n - 1 below from being
    // 0.
    if (distance < 1)
        return working(img);
    const double a = angleDegrees * M_PI / 180.0;
    // dy is the negated sine because image rows grow downward, so angles turn counter-clockwise on
    // screen.
    const double dx = std::cos(a), dy = -std::sin(a);
    // Takes one sample per pixel of distance plus one, capped at 32, spread evenly from -distance
    // / 2 to +distance / 2. Distance 4 gives n = 5 at t = -2, -1, 0, 1, 2. Distance 100 gives 32
    // samples about 3.2 pixels apart.
    const int n = std::min(distance + 1, 32);
    return sampleAverage(img, n, [&](int x, int y, int k) {
        const double t = (double(k) / (n - 1) - 0.5) * distance;
        return QPointF(x + dx * t, y + dy * t);
    });
}

QImage gaussianBlur(const QImage &img, int amount)
{
    // The box radius is a tenth of `amount`, at least 1: amount 35 gives radius 3. keepAlpha then
    // puts the input's own alpha back over the blurred colours.
    return keepAlpha(boxBlur(working(img), std::max(1, amount / 10)), img);
}

QImage radialBlur(const QImage &img, int angleDegrees, int quality, int centreXPercent, int centreYPercent)
{
    // The centre is in pixels, taken from percentages of the size: 50, 50 on a 200 × 100 picture
    // is (100, 50).
    const double cx = img.width() * centreXPercent / 100.0, cy = img.height() * centreYPercent / 100.0;
    const int n = samplesFor(quality);
    const double span = angleDegrees * M_PI / 180.0;
    // The sample angles run evenly from -span / 2 to +span / 2, and their cosines and sines are
    // computed once here instead of for each pixel. Quality 1 (n = 4) at 30° gives -15°, -5°, 5°
    // and 15°.
    std::vector<double> cosines(static_cast<size_t>(n)), sines(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        const double t = (double(k) / (n - 1) - 0.5) * span;
        cosines[size_t(k)] = std::cos(t);
        sines[size_t(k)] = std::sin(t);
    }
    return sampleAverage(img, n, [&](int x, int y, int k) {
        const double rx = x - cx, ry = y - cy;
        // Each sample is the pixel's offset from the centre rotated by that sample's angle, so
        // pixels far from the centre smear along longer arcs.
        return QPointF(cx + rx * cosines[size_t(k)] - ry * sines[size_t(k)],
                       cy + rx * sines[size_t(k)] + ry * cosines[size_t(k)]);
    });
}

QImage zoomBlur(const QImage &img, int amount, int quality, int centreXPercent, int centreYPercent)
{
    const double cx = img.width() * centreXPercent / 100.0, cy = img.height() * centreYPercent / 100.0;
    const int n = samplesFor(quality);
    // Amount is clamped to 0..100; amount 0 makes every sample the pixel itself.
    const double reach = std::clamp(amount, 0, 100) / 100.0;
    return sampleAverage(img, n, [&](int x, int y, int k) {
        // The scale falls from 1 to 1 - reach, pulling the samples toward the centre. Amount 50
        // with n = 4 gives 1, 0.833, 0.667 and 0.5. At amount 100 the last sample is the centre
        // itself.
        const double s = 1.0 - reach * k / (n - 1);
        return QPointF(cx + (x - cx) * s, cy + (y - cy) * s);
    });
}

QImage fragment(const QImage &img, int distance, int opacity, int angleDegrees)
{
    const double a = angleDegrees * M_PI / 180.0;
    // Takes four samples a quarter turn apart, starting at the given angle, each `distance` pixels
    // from the pixel. y is subtracted because rows grow downward.
    const QImage copies = sampleAverage(img, 4, [&](int x, int y, int k) {
        const double t = a + k * M_PI / 2;
        return QPointF(x + distance * std::cos(t), y - distance * std::sin(t));
    });
    const double o = std::clamp(opacity, 0, 100) / 100.0;
    QImage out = working(img);
    for (int y = 0; y < out.height(); ++y) {
        auto *d = reinterpret_cast<QRgb *>(out.scanLine(y));
        const auto *c = reinterpret_cast<const QRgb *>(copies.constScanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // Mixes linearly toward the averaged copies by the opacity. A red of 100 under a copy
            // of 200 at opacity 25 gives 100 + 100 × 0.25 = 125; opacity 0 leaves the colours as
            // they were.
            auto mix = [&](int s, int f) { return int(std::lround(s + (f - s) * o)); };
            d[x] = qRgba(mix(qRed(d[x]), qRed(c[x])), mix(qGreen(d[x]), qGreen(c[x])),
                         mix(qBlue(d[x]), qBlue(c[x])), qAlpha(d[x]));
        }
    }
    return out;
}

QImage exposal(const QImage &img)
{
    return mapPixels(img, [](QRgb p) {
        // Values under 128 are mirrored, so every result channel is at least 128: 10 becomes 245,
        // while 200 stays 200.
        auto turn = [](int v) { return v < 128 ? 255 - v : v; };
        return qRgb(turn(qRed(p)), turn(qGreen(p)), turn(qBlue(p)));
    });
}

QImage findEdges(const QImage &img)
{
    const QImage src = working(img);
    QImage out(src.size(), src.format());
    const int w = src.width(), h = src.height();
    // Neighbours past an edge repeat the edge pixel, so the border gets no false gradient from
    // outside the picture.
    auto px = [&](int x, int y) {
        return reinterpret_cast<const QRgb *>(src.constScanLine(std::clamp(y, 0, h - 1)))[std::clamp(x, 0, w - 1)];
    };
    for (int y = 0; y < h; ++y) {
        auto *o = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            int v[3];
            for (int c = 0; c < 3; ++c) {
                // c = 0, 1 and 2 shift by 16, 8 and 0 to pick red, green and blue out of a QRgb.
                auto ch = [&](int xx, int yy) { return (px(xx, yy) >> (16 - 8 * c)) & 0xFF; };
                const int gx = ch(x + 1, y - 1) + 2 * ch(x + 1, y) + ch(x + 1, y + 1) - ch(x - 1, y - 1) -
                               2 * ch(x - 1, y) - ch(x - 1, y + 1);
                const int gy = ch(x - 1, y + 1) + 2 * ch(x, y + 1) + ch(x + 1, y + 1) - ch(x - 1, y - 1) -
                               2 * ch(x, y - 1) - ch(x + 1, y - 1);
                // The gradient's length is divided by 4, capped at 255 and inverted, so a flat
                // area (gx = gy = 0) comes out white. A black-to-white vertical step gives gx =
                // 1020, which becomes 255 and then black.
                v[c] = 255 - std::min(255, int(std::lround(std::hypot(gx, gy) / 4.0)));
            }
            o[x] = qRgba(v[0], v[1], v[2], qAlpha(px(x, y)));
        }
    }
    return out;
}

QImage edgeRobinson(const QImage &img)
{
    const QImage g = gray(img);
    QImage out(g.size(), g.format());
    const int w = g.width(), h = g.height();
    auto at = [&](int x, int y) {
        return qRed(reinterpret_cast<const QRgb *>(g.constScanLine(std::clamp(y, 0, h - 1)))[std::clamp(x, 0, w - 1)]);
    };
    // The eight neighbours clockwise from the top left, and the weights
    // of the first mask around them; the others turn it step by step.
    static const int nx[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
    static const int ny[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
    static const int weights[8] = {1, 2, 1, 0, -1, -2, -1, 0};
    for (int y = 0; y < h; ++y) {
        auto *o = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            int around[8];
            for (int i = 0; i < 8; ++i)
                around[i] = at(x + nx[i], y + ny[i]);
            int best = 0;
            for (int turn = 0; turn < 8; ++turn) {
                int sum = 0;
                for (int i = 0; i < 8; ++i)
                    sum += weights[(i + 8 - turn) % 8] * around[i];
                // best starts at 0, so negative responses are dropped and a flat area gives 0,
                // black.
                best = std::max(best, sum);
            }
            // Divides by 4 with rounding to bring the response into 0..255. The positive weights
            // sum to 4, so a full step reaches 4 × 255 = 1020 and maps to 255.
            const int v = std::min(255, (best + 2) / 4);
            o[x] = qRgba(v, v, v, qAlpha(reinterpret_cast<const QRgb *>(g.constScanLine(y))[x]));
        }
    }
    return out;
}

QImage splash(const QImage &img, int radius, int smooth)
{
    QImage out = working(img);
    if (radius > 0) {
        // The random offsets read from an unchanged copy, so a pixel that was already moved is
        // never picked up again.
        const QImage src = out.copy();
        const int w = src.width(), h = src.height();
        for (int y = 0; y < h; ++y) {
            auto *o = reinterpret_cast<QRgb *>(out.scanLine(y));
            for (int x = 0; x < w; ++x) {
                // Each axis gets its own random offset scaled by the radius, then rounded and
                // clamped into the picture.
                const int sx = std::clamp(x + int(std::lround((rng::uniform() * 2 - 1) * radius)), 0, w - 1);
                const int sy = std::clamp(y + int(std::lround((rng::uniform() * 2 - 1) * radius)), 0, h - 1);
                o[x] = reinterpret_cast<const QRgb *>(src.constScanLine(sy))[sx];
            }
        }
    }
    if (smooth > 0)
        out = keepAlpha(boxBlur(out, smooth), out);
    return out;
}

} // namespace effects
