#include "imaging/picture_library.h"

#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace {

// Pictures of tens of megapixels are ordinary backgrounds; the reader's
// default limit (128 MB) would refuse them.
constexpr int kAllocationLimitMb = 2048;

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

// One box pass of `radius` along a line of `n` pixels of 4 channels,
// reading src[i * stride] and writing dst[i * stride]; edges repeat the
// border pixel.
void boxLine(const quint32 *src, quint32 *dst, int n, qsizetype stride, int radius)
{
    if (n <= 0)
        return;
    const int window = 2 * radius + 1;
    auto px = [&](int i) { return src[qsizetype(std::clamp(i, 0, n - 1)) * stride]; };
    quint32 sum[4] = {0, 0, 0, 0};
    for (int i = -radius; i <= radius; ++i) {
        const quint32 p = px(i);
        for (int c = 0; c < 4; ++c)
            sum[c] += (p >> (8 * c)) & 0xFF;
    }
    for (int i = 0; i < n; ++i) {
        quint32 out = 0;
        for (int c = 0; c < 4; ++c)
            out |= ((sum[c] + window / 2) / window) << (8 * c);
        dst[qsizetype(i) * stride] = out;
        const quint32 add = px(i + radius + 1);
        const quint32 sub = px(i - radius);
        for (int c = 0; c < 4; ++c)
            sum[c] += ((add >> (8 * c)) & 0xFF) - ((sub >> (8 * c)) & 0xFF);
    }
}

} // namespace

bool ImageWizardStartUp()
{
    QImageReader::setAllocationLimit(kAllocationLimitMb);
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
    if (QImageReader::allocationLimit() < kAllocationLimitMb)
        QImageReader::setAllocationLimit(kAllocationLimitMb);
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    QImage img = reader.read();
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
    const int w = a.width(), h = a.height();
    QImage b(w, h, a.format());
    const qsizetype stride = a.bytesPerLine() / 4;
    // Three passes of a box whose width makes their sum close to a Gaussian
    // of the same spread.
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y)
            boxLine(reinterpret_cast<const quint32 *>(a.constScanLine(y)),
                    reinterpret_cast<quint32 *>(b.scanLine(y)), w, 1, radius);
        const quint32 *src = reinterpret_cast<const quint32 *>(b.constBits());
        quint32 *dst = reinterpret_cast<quint32 *>(a.bits());
        for (int x = 0; x < w; ++x)
            boxLine(src + x, dst + x, h, stride, radius);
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
    bool ok = false;
    if (img && !img->isNull() && !path.isEmpty()) {
        QSaveFile out(path);
        if (out.open(QIODevice::WriteOnly)) {
            QImageWriter writer(&out, "jpg");
            writer.setQuality(std::clamp(quality, 0, 100));
            ok = writer.write(img->convertToFormat(QImage::Format_RGB32)) && out.commit();
            if (!ok)
                out.cancelWriting();
        }
    }
    if (!ok && !path.isEmpty())
        QFile::remove(path);
    return ok;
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
