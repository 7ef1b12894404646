/*
 * Fits a picture to a video's size, scales every pixel's alpha by a percentage and writes the
 * result as a PNG. fitPicture only computes sizes and a crop, and applyFit performs them.
 * WritePictureWithOpacity chains reading, fitting, conversion to straight ARGB, an alpha lookup
 * table, PNG encoding and the atomic write; each failure removes a stale target except the source
 * itself. hasSeeThroughPixel and opacityAlpha are standalone helpers.
 */
#include "imaging/picture_opacity.h"

#include <algorithm>

#include "imaging/picture_io.h"
#include "platform/numbers.h"

PictureFit fitPicture(int videoWidth, int videoHeight, int pictureWidth, int pictureHeight, bool keep,
                      bool cover)
{
    PictureFit fit;
    // Any size below 1, or neither option, leaves the picture at its own size.
    if ((!keep && !cover) || videoWidth < 1 || videoHeight < 1 || pictureWidth < 1 || pictureHeight < 1) {
        fit.unchanged = true;
        fit.width = pictureWidth;
        fit.height = pictureHeight;
        return fit;
    }
    if (!keep) {
        fit.width = videoWidth;
        fit.height = videoHeight;
        return fit;
    }
    const double ratio = double(pictureWidth) / pictureHeight;
    // Tries the full video width first. Example: a 1000 x 1000 picture on a 1920 x 1080 video
    // gives h = 1920; keep alone finds that too tall and takes 1080 x 1080, while cover keeps 1920
    // x 1920.
    int w = videoWidth;
    int h = int(num::roundEven(w / ratio));
    if (cover ? h < videoHeight : h > videoHeight) {
        h = videoHeight;
        w = int(num::roundEven(ratio * h));
    }
    // Stops a very thin picture's rounded side from becoming 0.
    fit.width = std::max(1, w);
    fit.height = std::max(1, h);
    if (cover) {
        fit.crop = true;
        // Centres the crop: 1920 x 1920 cut to 1080 high gives cropY = 840 / 2 = 420; an odd
        // excess of 3 gives 1.5, rounded to 2.
        fit.cropX = int(num::roundEven((fit.width - videoWidth) / 2.0));
        fit.cropY = int(num::roundEven((fit.height - videoHeight) / 2.0));
        fit.cropWidth = videoWidth;
        fit.cropHeight = videoHeight;
    }
    return fit;
}

QImage applyFit(const QImage &picture, const PictureFit &fit)
{
    if (picture.isNull() || fit.unchanged)
        return picture;
    // A picture already at the fitted size is not resampled.
    QImage scaled = picture.size() == QSize(fit.width, fit.height)
                        ? picture
                        : picture.scaled(fit.width, fit.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (fit.crop)
        scaled = scaled.copy(fit.cropX, fit.cropY, fit.cropWidth, fit.cropHeight);
    return scaled;
}

bool hasSeeThroughPixel(const QImage &picture)
{
    if (picture.isNull() || !picture.hasAlphaChannel())
        return false;
    // Straight ARGB, so alpha is the top byte whatever the source format.
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(line[x]) != 255)
                return true;
    }
    return false;
}

int opacityAlpha(int opacityPercent)
{
    // 50 % gives 127.5, rounded to even as 128.
    return int(num::roundEven(255 * std::clamp(opacityPercent, 0, 100) / 100.0));
}

bool WritePictureWithOpacity(const QString &source, const QString &target, int opacityPercent,
                             int videoWidth, int videoHeight, bool keep, bool cover)
{
    const QImage read = pictureio::readPicture(source);
    if (read.isNull()) {
        // The source is passed as an input, so a failed run never removes the picture it reads,
        // even when target and source are the same file.
        pictureio::dropStaleOutput(target, {source});
        return false;
    }
    const PictureFit fit = fitPicture(videoWidth, videoHeight, read.width(), read.height(), keep, cover);
    // Straight (not premultiplied) alpha, so that a pixel made fully
    // transparent still keeps its colour for the readers that drop alpha.
    QImage picture = applyFit(read, fit).convertToFormat(QImage::Format_ARGB32);
    if (picture.isNull()) {
        pictureio::dropStaleOutput(target, {source});
        return false;
    }
    const int opacity = std::clamp(opacityPercent, 0, 100);
    if (opacity < 100) {
        // One lookup per possible alpha: at 50 %, alpha 255 becomes 128 and alpha 1 becomes 0.
        quint8 alphaOf[256];
        for (int a = 0; a < 256; ++a)
            alphaOf[a] = quint8(num::roundEven(a * opacity / 100.0));
        for (int y = 0; y < picture.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x)
                line[x] = (line[x] & 0x00ffffffu) | (QRgb(alphaOf[qAlpha(line[x])]) << 24);
        }
    }
    const QByteArray png = pictureio::encodePicture(picture, pictureio::Png, 100);
    if (png.isEmpty() || pictureio::writeFileAtomically(target, png) != pictureio::WriteResult::Ok) {
        pictureio::dropStaleOutput(target, {source});
        return false;
    }
    return true;
}
