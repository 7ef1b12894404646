/*
 * Carries out the file-to-file picture steps. Each step reads its inputs whole with
 * pictureio::readPicture, checks them and the requested size, and works on them in memory. It then
 * saves through savePictureAsking, directly or by way of saveByName, with DiskFullAsk::Never and
 * its inputs listed. Every failure before saving hands the output and the same inputs to
 * pictureio::dropStaleOutput. PicsOverLayer converts the background to a straight 32-bit format
 * and leaves the pixel work to LayPicture, which blends straight colours in place.
 */
#include "imaging/picture_files.h"

#include "imaging/picture_io.h"
#include "imaging/picture_saving.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kJpegQuality = 90;

bool saveByName(const QImage &img, const QString &path, int jpegQuality, const QStringList &inputs)
{
    const int code = pictureio::pictureCodeForName(path);
    return savePictureAsking(img, path, code, jpegQuality, DiskFullAsk::Never, inputs);
}

} // namespace

bool ZoomPic(const QString &source, const QString &destination, int width, int height)
{
    const QImage src = pictureio::readPicture(source);
    // A size below 1 in either direction fails the step, just as an unreadable source does.
    if (src.isNull() || width < 1 || height < 1) {
        pictureio::dropStaleOutput(destination, {source});
        return false;
    }
    const QImage scaled = src.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return saveByName(scaled, destination, kJpegQuality, {source});
}

bool BmpToJpg(const QString &source, const QString &destination, int quality, int flag)
{
    Q_UNUSED(flag);
    const QImage src = pictureio::readPicture(source);
    if (src.isNull()) {
        pictureio::dropStaleOutput(destination, {source});
        return false;
    }
    return savePictureAsking(src, destination, pictureio::Jpeg, quality, DiskFullAsk::Never, {source});
}

bool DrawPicZone(const QString &source, const QString &destination, int x, int y, int width, int height,
                 int quality)
{
    const QImage src = pictureio::readPicture(source);
    if (src.isNull() || width < 1 || height < 1) {
        pictureio::dropStaleOutput(destination, {source});
        return false;
    }
    // Transparency is needed only where the source has alpha or the cut reaches past it; a cut
    // wholly inside an opaque source uses RGB32.
    QImage part(width, height, src.hasAlphaChannel() || !src.rect().contains(QRect(x, y, width, height))
                                   ? QImage::Format_ARGB32_Premultiplied
                                   : QImage::Format_RGB32);
    // A null image here means the requested size could not be allocated.
    if (part.isNull()) {
        pictureio::dropStaleOutput(destination, {source});
        return false;
    }
    // Filling with transparent leaves uncovered parts transparent in ARGB and black in RGB32.
    part.fill(Qt::transparent);
    {
        QPainter p(&part);
        // Source mode copies the source pixels, alpha included, instead of blending them over the
        // fill.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        // Drawing at (-x, -y) puts the source's point (x, y) at the part's top-left.
        p.drawImage(QPoint(-x, -y), src);
    }
    // The painter ended with its scope, so the part is finished before it is saved.
    return saveByName(part, destination, quality, {source});
}

bool PicsOverLayer(const QString &background, const QString &overlay, const QString &output, int x, int y,
                   int a, int b)
{
    Q_UNUSED(a);
    const QStringList inputs{background, overlay};
    const QImage backRead = pictureio::readPicture(background);
    const QImage overRead = pictureio::readPicture(overlay);
    if (backRead.isNull() || overRead.isNull()) {
        pictureio::dropStaleOutput(output, inputs);
        return false;
    }
    QImage back = backRead.convertToFormat(backRead.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                      : QImage::Format_RGB32);
    LayPicture(back, overRead, x, y, b);
    return saveByName(back, output, kJpegQuality, inputs);
}

void LayPicture(QImage &background, const QImage &overlay, int x, int y, int b)
{
    QImage &back = background;
    if (back.format() != QImage::Format_RGB32 && back.format() != QImage::Format_ARGB32)
        back = back.convertToFormat(back.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const QImage over = overlay.format() == QImage::Format_ARGB32 || overlay.format() == QImage::Format_RGB32
                            ? overlay
                            : overlay.convertToFormat(overlay.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                                : QImage::Format_RGB32);
    // `share` is b percent as a factor; at 0 or below nothing is laid.
    const double share = b / 100.0;
    const QRect area = back.rect().intersected(QRect(x, y, over.width(), over.height()));
    if (share <= 0)
        return;
    const bool backAlpha = back.hasAlphaChannel();
    // The intersection keeps row - y and col - x inside the overlay.
    for (int row = area.top(); row <= area.bottom(); ++row) {
        auto *d = reinterpret_cast<QRgb *>(back.scanLine(row));
        const auto *s = reinterpret_cast<const QRgb *>(over.constScanLine(row - y));
        for (int col = area.left(); col <= area.right(); ++col) {
            const QRgb o = s[col - x];
            // An overlay without alpha reads 255 here, so its opacity is `share` alone.
            const double op = std::clamp(qAlpha(o) / 255.0 * share, 0.0, 1.0);
            if (op <= 0)
                continue;
            if (op >= 1) {
                // An opaque pixel simply replaces what lies under it.
                d[col] = o | 0xFF000000u;
                continue;
            }
            const QRgb u = d[col];
            const double ua = backAlpha ? qAlpha(u) / 255.0 : 1.0;
            // Straight-alpha "over": the result alpha plus colours weighted by each layer's share.
            // Half opacity on an opaque background gives outA = 1, so a red of 200 over 100
            // becomes 150. outA is never 0 here because op is above 0.
            const double outA = op + ua * (1 - op);
            auto mix = [&](int oc, int uc) {
                return int(std::lround((oc * op + uc * ua * (1 - op)) / outA));
            };
            d[col] = qRgba(mix(qRed(o), qRed(u)), mix(qGreen(o), qGreen(u)), mix(qBlue(o), qBlue(u)),
                           int(std::lround(outA * 255)));
        }
    }
}
