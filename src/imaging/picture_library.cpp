/*
 * Keeps decoded pictures in a process-wide map under positive integer handles, each held as
 * premultiplied ARGB when it has alpha and as RGB32 otherwise. LoadImageFromFile reads through
 * pictureio::readPicture and gives the next free handle; every other call finds its image with
 * imageOfHandle and fails for an unknown handle. FarBlur turns a strength into a radius that grows
 * with the picture's size and runs boxBlur, whose row and column passes keep running channel sums,
 * so each pixel costs the same at any radius. The effects go through applyEffect, which converts
 * each result back to the two held formats. ImageWizardStartUp sets the reader's global allocation
 * limit, so loads made before it use the reader's default.
 */
#include "imaging/picture_library.h"

#include "imaging/picture_effects.h"
#include "imaging/picture_io.h"
#include "imaging/picture_saving.h"

#include <QPainter>

#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace {

// A function-local static, built on first use. std::map keeps each element's address while other
// handles are added or erased, so a pointer from imageOfHandle stays valid until its own handle is
// erased or the table is cleared.
std::map<int, QImage> &images()
{
    static std::map<int, QImage> table;
    return table;
}

// The last handle given out. It starts at 0, so the first load gets 1, and the wrap in
// LoadImageFromFile never gives 0, which therefore always means no image.
int &lastHandle()
{
    static int h = 0;
    return h;
}

// Splits a 32-bit pixel into its four bytes, lowest first, and adds each to its own sum; a sum
// never holds more than 255 times the window's 2r+1 pixels.
inline void addPixel(quint32 *sum, quint32 p)
{
    sum[0] += p & 0xFF;
    sum[1] += (p >> 8) & 0xFF;
    sum[2] += (p >> 16) & 0xFF;
    sum[3] += p >> 24;
}

inline void subPixel(quint32 *sum, quint32 p)
{
    sum[0] -= p & 0xFF;
    sum[1] -= (p >> 8) & 0xFF;
    sum[2] -= (p >> 16) & 0xFF;
    sum[3] -= p >> 24;
}

// Multiplies each sum by the inverse window size and adds 0.5 to round to nearest: radius 1 with
// sums 255, 255 and 0 gives 510 / 3 = 170.
inline quint32 average(const quint32 *sum, float inv)
{
    return quint32(sum[0] * inv + 0.5f) | (quint32(sum[1] * inv + 0.5f) << 8) |
           (quint32(sum[2] * inv + 0.5f) << 16) | (quint32(sum[3] * inv + 0.5f) << 24);
}

// One box pass along every row; edges repeat the border pixel.
void boxRows(const QImage &src, QImage &dst, int radius)
{
    const int w = src.width();
    const float inv = 1.0f / float(2 * radius + 1);
    for (int y = 0; y < src.height(); ++y) {
        const auto *s = reinterpret_cast<const quint32 *>(src.constScanLine(y));
        auto *d = reinterpret_cast<quint32 *>(dst.scanLine(y));
        quint32 sum[4] = {0, 0, 0, 0};
        // Primes the window for x = 0 with clamped indices: for r = 2 it holds s[0] three times
        // plus s[1] and s[2].
        for (int i = -radius; i <= radius; ++i)
            addPixel(sum, s[std::clamp(i, 0, w - 1)]);
        // d[x] is read before the window moves. Each clamped copy of s[0] added while priming is
        // later removed once by the clamped subtraction, so the sum stays exact even when the
        // radius exceeds the width.
        for (int x = 0; x < w; ++x) {
            d[x] = average(sum, inv);
            addPixel(sum, s[std::min(x + radius + 1, w - 1)]);
            subPixel(sum, s[std::max(x - radius, 0)]);
        }
    }
}

// One box pass down every column, a whole row at a time so that memory is
// read in order.
void boxColumns(const QImage &src, QImage &dst, int radius)
{
    const int w = src.width(), h = src.height();
    const float inv = 1.0f / float(2 * radius + 1);
    // Four sums per column, so the vertical window moves down every column at once, one row per
    // step.
    std::vector<quint32> sums(size_t(w) * 4, 0);
    auto row = [&](int y) {
        // Rows above the top and below the bottom repeat the border rows, matching the horizontal
        // pass.
        return reinterpret_cast<const quint32 *>(src.constScanLine(std::clamp(y, 0, h - 1)));
    };
    for (int i = -radius; i <= radius; ++i) {
        const quint32 *r = row(i);
        for (int x = 0; x < w; ++x)
            addPixel(&sums[size_t(x) * 4], r[x]);
    }
    for (int y = 0; y < h; ++y) {
        auto *d = reinterpret_cast<quint32 *>(dst.scanLine(y));
        const quint32 *in = row(y + radius + 1);
        const quint32 *out = row(y - radius);
        for (int x = 0; x < w; ++x) {
            quint32 *sum = &sums[size_t(x) * 4];
            d[x] = average(sum, inv);
            addPixel(sum, in[x]);
            subPixel(sum, out[x]);
        }
    }
}

} // namespace

bool ImageWizardStartUp()
{
    // A static, process-wide setting in megabytes, so calling this again only sets the same value,
    // and it affects every QImageReader in the program.
    QImageReader::setAllocationLimit(pictureio::kAllocationLimitMb);
    return true;
}

bool ImageWizardShutDown()
{
    // Pointers from imageOfHandle dangle after this; the handle counter is not reset, so later
    // handles go on from the last one.
    images().clear();
    return true;
}

bool LoadImageFromFile(const QString &path, int &handle, int flags)
{
    Q_UNUSED(flags);
    // Zeroed first, so every failure below leaves handle 0.
    handle = 0;
    QImage img = pictureio::readPicture(path);
    if (img.isNull())
        return false;
    // The two formats boxBlur reads as 32-bit words; premultiplied alpha weights each colour by
    // its alpha when pixels are averaged.
    img = img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                    : QImage::Format_RGB32);
    int &h = lastHandle();
    do {
        // Wraps from 0x7FFFFFFF to 1 and skips handles still in use, so a new handle is never 0,
        // negative or already taken.
        h = h >= 0x7FFFFFFF ? 1 : h + 1;
    } while (images().count(h));
    images()[h] = std::move(img);
    handle = h;
    return true;
}

QImage *imageOfHandle(int handle)
{
    auto it = images().find(handle);
    return it == images().end() ? nullptr : &it->second;
}

int farBlurRadius(int strength, const QSize &size)
{
    // Example: strength 10 on a 3000 x 2000 picture gives scale 3.0 and radius 30; on 800 x 600
    // the scale stays 1 and the radius is 10. Strength 0 is clamped to 1.
    strength = std::clamp(strength, 1, 50);
    // Strength counts in pixels of a picture up to 1000 pixels across and
    // grows with larger pictures, so the look stays the same.
    const double scale = std::max(1.0, std::max(size.width(), size.height()) / 1000.0);
    return std::max(1, int(std::lround(strength * scale)));
}

QImage boxBlur(const QImage &source, int radius)
{
    if (source.isNull() || radius < 1)
        return source;
    QImage a = source.convertToFormat(source.hasAlphaChannel()
                                          ? QImage::Format_ARGB32_Premultiplied
                                          : QImage::Format_RGB32);
    // Scratch image: rows go from a to b, then columns from b back to a, so the result ends in a.
    // A pass cannot run in place, because its sliding sum reads source pixels after it has written
    // earlier ones.
    QImage b(a.size(), a.format());
    // Three passes of a box each way add up to nearly a Gaussian.
    for (int pass = 0; pass < 3; ++pass) {
        boxRows(a, b, radius);
        boxColumns(b, a, radius);
    }
    return a;
}

bool FarBlur(int handle, int strength)
{
    QImage *img = imageOfHandle(handle);
    if (!img || img->isNull())
        return false;
    *img = boxBlur(*img, farBlurRadius(strength, img->size()));
    return true;
}

bool SaveImageToJpgFile(int handle, const QString &path, int quality, int flags)
{
    Q_UNUSED(flags);
    const QImage *img = imageOfHandle(handle);
    if (!img || img->isNull()) {
        pictureio::dropStaleOutput(path);
        return false;
    }
    // With Never, a full disk asks nothing and the save simply fails.
    return savePictureAsking(*img, path, pictureio::Jpeg, quality, DiskFullAsk::Never);
}

bool GetPixelColor(int handle, int x, int y, quint8 bytes[4])
{
    const QImage *img = imageOfHandle(handle);
    // valid() fails for negative coordinates and for those at or past the width or height.
    if (!img || !img->valid(x, y))
        return false;
    // pixelColor undoes the premultiplication; the alpha is not copied, so bytes[3] stays as the
    // caller left it.
    const QColor c = img->pixelColor(x, y); // not premultiplied
    bytes[0] = quint8(c.blue());
    bytes[1] = quint8(c.green());
    bytes[2] = quint8(c.red());
    return true;
}

bool DisposeImage(int &handle)
{
    // True only when the handle existed; the handle is zeroed either way.
    const bool had = images().erase(handle) > 0;
    handle = 0;
    return had;
}

bool ResampleImage(int handle, int width, int height, int mode)
{
    QImage *img = imageOfHandle(handle);
    if (!img || img->isNull() || width < 1 || height < 1)
        return false;
    QImage scaled = img->scaled(width, height, Qt::IgnoreAspectRatio,
                                mode == 0 ? Qt::FastTransformation : Qt::SmoothTransformation);
    if (scaled.isNull())
        return false;
    *img = std::move(scaled);
    return true;
}

bool SaveImageToBmpFile(int handle, const QString &path, int a, int b, int c)
{
    Q_UNUSED(a);
    Q_UNUSED(b);
    Q_UNUSED(c);
    const QImage *img = imageOfHandle(handle);
    if (!img || img->isNull()) {
        pictureio::dropStaleOutput(path);
        return false;
    }
    return savePictureAsking(*img, path, pictureio::Bmp, 0, DiskFullAsk::Never);
}

bool DrawImageToHdc(int handle, QPaintDevice *device, int dx, int dy, int dw, int dh, int sx, int sy, int sw,
                    int sh, int mode)
{
    const QImage *img = imageOfHandle(handle);
    if (!img || img->isNull() || !device)
        return false;
    QPainter p(device);
    // A painter that could not begin on the device draws nothing; the painter ends when it goes
    // out of scope.
    if (!p.isActive())
        return false;
    p.setRenderHint(QPainter::SmoothPixmapTransform, mode != 0);
    p.drawImage(QRect(dx, dy, dw, dh), *img, QRect(sx, sy, sw, sh));
    return true;
}

namespace {

// Runs an effect on the image behind a handle, keeping the format the
// handles hold.
template <typename F>
bool applyEffect(int handle, F effect)
{
    QImage *img = imageOfHandle(handle);
    if (!img || img->isNull())
        return false;
    // The effect receives the held image unchanged; a null result leaves that image as it was.
    const QImage result = effect(*img);
    if (result.isNull())
        return false;
    *img = result.convertToFormat(result.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                           : QImage::Format_RGB32);
    return true;
}

} // namespace

bool ConvertImageToGrayMode(int handle)
{
    return applyEffect(handle, [](const QImage &i) { return effects::gray(i); });
}

bool PencilSketch(int handle, int radius, int mode)
{
    return applyEffect(handle, [=](const QImage &i) { return effects::pencilSketch(i, radius, mode); });
}

bool MotionBlur(int handle, int angle, int distance)
{
    return applyEffect(handle, [=](const QImage &i) { return effects::motionBlur(i, angle, distance); });
}

bool GaussianBlur(int handle, int amount)
{
    return applyEffect(handle, [=](const QImage &i) { return effects::gaussianBlur(i, amount); });
}

bool RadialBlur(int handle, int angle, int quality, int centreXPercent, int centreYPercent)
{
    return applyEffect(handle, [=](const QImage &i) {
        return effects::radialBlur(i, angle, quality, centreXPercent, centreYPercent);
    });
}

bool ZoomBlur(int handle, int amount, int quality, int centreXPercent, int centreYPercent)
{
    return applyEffect(handle, [=](const QImage &i) {
        return effects::zoomBlur(i, amount, quality, centreXPercent, centreYPercent);
    });
}

bool Fragment(int handle, int distance, int opacity, int angle)
{
    return applyEffect(handle, [=](const QImage &i) { return effects::fragment(i, distance, opacity, angle); });
}

bool Exposal(int handle)
{
    return applyEffect(handle, [](const QImage &i) { return effects::exposal(i); });
}

bool FindEdges(int handle)
{
    return applyEffect(handle, [](const QImage &i) { return effects::findEdges(i); });
}

bool EdgeRobinson(int handle)
{
    return applyEffect(handle, [](const QImage &i) { return effects::edgeRobinson(i); });
}

bool Splash(int handle, int radius, int smooth)
{
    return applyEffect(handle, [=](const QImage &i) { return effects::splash(i, radius, smooth); });
}
