#include "imaging/picture_library.h"

#include "imaging/picture_io.h"
#include "imaging/picture_saving.h"

#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace {

std::map<int, QImage> &images()
{
    static std::map<int, QImage> table;
    return table;
}

int &lastHandle()
{
    static int h = 0;
    return h;
}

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
        for (int i = -radius; i <= radius; ++i)
            addPixel(sum, s[std::clamp(i, 0, w - 1)]);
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
    std::vector<quint32> sums(size_t(w) * 4, 0);
    auto row = [&](int y) {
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
    QImageReader::setAllocationLimit(pictureio::kAllocationLimitMb);
    return true;
}

bool ImageWizardShutDown()
{
    images().clear();
    return true;
}

bool LoadImageFromFile(const QString &path, int &handle, int flags)
{
    Q_UNUSED(flags);
    handle = 0;
    QImage img = pictureio::readPicture(path);
    if (img.isNull())
        return false;
    img = img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                    : QImage::Format_RGB32);
    int &h = lastHandle();
    do {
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
    return savePictureAsking(*img, path, pictureio::Jpeg, quality, DiskFullAsk::Never);
}

bool GetPixelColor(int handle, int x, int y, quint8 bytes[4])
{
    const QImage *img = imageOfHandle(handle);
    if (!img || !img->valid(x, y))
        return false;
    const QColor c = img->pixelColor(x, y); // not premultiplied
    bytes[0] = quint8(c.blue());
    bytes[1] = quint8(c.green());
    bytes[2] = quint8(c.red());
    return true;
}

bool DisposeImage(int &handle)
{
    const bool had = images().erase(handle) > 0;
    handle = 0;
    return had;
}
