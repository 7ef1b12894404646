// The encoders behind the saving codes, and the encoder positions.
#include "imaging/picture_io_parts.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace pictureio {

using namespace detail;

namespace {

// Writes `v` little-endian, low byte first, the byte order of every BMP header field.
void put32(uchar *p, quint32 v)
{
    p[0] = uchar(v);
    p[1] = uchar(v >> 8);
    p[2] = uchar(v >> 16);
    p[3] = uchar(v >> 24);
}

void put16(uchar *p, quint16 v)
{
    p[0] = uchar(v);
    p[1] = uchar(v >> 8);
}

QByteArray encodeBmp(const QImage &picture)
{
    // BGR888 keeps the bytes in blue, green, red order, as 24-bit BMP rows store them. Its
    // scanlines are padded to 4 bytes like BMP rows, so a 3-pixel row of 9 bytes takes 12.
    const QImage img = toBgr888(picture);
    if (img.isNull())
        return {};
    const qint64 stride = img.bytesPerLine();
    const qint64 bitsSize = stride * img.height();
    // 54 is the 14-byte file header plus the 40-byte info header. The file size field is 32 bits,
    // so anything larger is refused.
    const qint64 fileSize = 54 + bitsSize;
    if (fileSize > 0xFFFFFFFFLL)
        return {};
    QByteArray out(qsizetype(fileSize), Qt::Uninitialized);
    auto *p = reinterpret_cast<uchar *>(out.data());
    // Zeroing leaves compression (none), resolution and colour counts at 0, the fields not set
    // below.
    std::memset(p, 0, 54);
    p[0] = 'B';
    p[1] = 'M';
    put32(p + 2, quint32(fileSize));
    put32(p + 10, 54);
    put32(p + 14, 40);
    put32(p + 18, quint32(img.width()));
    put32(p + 22, quint32(img.height())); // rows from the bottom up
    put16(p + 26, 1);
    put16(p + 28, 24);
    put32(p + 34, quint32(bitsSize));
    uchar *bits = p + 54;
    // Picture row y is copied to file row height - 1 - y, so the picture's top row lands last.
    for (int y = 0; y < img.height(); ++y)
        std::memcpy(bits + qint64(img.height() - 1 - y) * stride, img.constScanLine(y), size_t(stride));
    return out;
}

int gifWrite(GifFileType *gif, const GifByteType *data, int length)
{
    // The giflib write callback: it appends to the QByteArray handed to EGifOpen and reports every
    // byte as written.
    auto *out = static_cast<QByteArray *>(gif->UserData);
    out->append(reinterpret_cast<const char *>(data), length);
    return length;
}

QByteArray encodeGif(const QImage &picture)
{
    const QImage img = picture.convertToFormat(QImage::Format_ARGB32);
    const int w = img.width(), h = img.height();
    // The GIF screen and image size fields are 16 bits wide.
    if (img.isNull() || w > 0xFFFF || h > 0xFFFF)
        return {};
    const size_t n = size_t(w) * size_t(h);
    std::vector<GifByteType> red(n), green(n), blue(n), index(n);
    bool transparent = false;
    for (int y = 0; y < h; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            red[i] = GifByteType(qRed(line[x]));
            green[i] = GifByteType(qGreen(line[x]));
            blue[i] = GifByteType(qBlue(line[x]));
            // Alpha below 128 counts as transparent; other pixels are written opaque with their
            // colour.
            transparent = transparent || qAlpha(line[x]) < 128;
        }
    }
    // One entry of the 256 stays free for the transparent pixels.
    int colours = transparent ? 255 : 256;
    std::vector<GifColorType> map(256, GifColorType{0, 0, 0});
    // A picture of few colours keeps them exactly; the quantizer works
    // with 5 bits a channel.
    std::unordered_map<quint32, int> exact;
    // Counts distinct colours only until there are more than fit, and up to then each pixel's
    // index is its colour's first-seen position. A picture with at most `colours` colours needs no
    // quantizer. One with more falls through to it, and it rewrites every index and the map.
    for (size_t i = 0; i < n && int(exact.size()) <= colours; ++i) {
        const quint32 rgb = (quint32(red[i]) << 16) | (quint32(green[i]) << 8) | blue[i];
        auto it = exact.find(rgb);
        if (it == exact.end()) {
            const int k = int(exact.size());
            it = exact.emplace(rgb, k).first;
            if (k < colours)
                map[size_t(k)] = GifColorType{red[i], green[i], blue[i]};
        }
        index[i] = GifByteType(it->second);
    }
    // `colours` is passed by address, so the quantizer is asked for 255 entries when index 255
    // must stay free.
    if (int(exact.size()) > colours &&
        GifQuantizeBuffer(unsigned(w), unsigned(h), &colours, red.data(), green.data(), blue.data(),
                          index.data(), map.data()) != GIF_OK)
        return {};
    const int transparentIndex = 255;
    // After quantizing, transparent pixels are pointed at index 255, dropping their colour.
    if (transparent) {
        for (int y = 0; y < h; ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
            for (int x = 0; x < w; ++x)
                if (qAlpha(line[x]) < 128)
                    index[size_t(y) * w + x] = GifByteType(transparentIndex);
        }
    }

    QByteArray out;
    int error = 0;
    GifFileType *gif = EGifOpen(&out, gifWrite, &error);
    if (!gif)
        return {};
    // Switches to GIF89a, which is needed for the graphics control extension that carries the
    // transparent index.
    EGifSetGifVersion(gif, true);
    ColorMapObject *cmap = GifMakeMapObject(256, map.data());
    // Writes a global map of all 256 entries; 8 is the colour resolution and 0 the background
    // index.
    bool ok = cmap && EGifPutScreenDesc(gif, w, h, 8, 0, cmap) == GIF_OK;
    if (ok && transparent) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.UserInputFlag = false;
        gcb.DelayTime = 0;
        gcb.TransparentColor = transparentIndex;
        GifByteType ext[4];
        // The control block packs into the 4-byte extension written next.
        EGifGCBToExtension(&gcb, ext);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK;
    }
    // One image covering the whole screen, with no local map and no interlacing.
    ok = ok && EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < h; ++y)
        ok = EGifPutLine(gif, index.data() + size_t(y) * w, w) == GIF_OK;
    if (cmap)
        GifFreeMapObject(cmap);
    // The file is closed even after a failure, which frees giflib's state, and a failed close
    // fails the whole encode.
    if (EGifCloseFile(gif, &error) != GIF_OK)
        ok = false;
    return ok ? out : QByteArray();
}

} // namespace

namespace detail {

QByteArray encodeWithQt(const QImage &picture, const char *format, int quality, int compression)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // A negative quality or compression leaves the writer's own default.
    if (quality >= 0)
        writer.setQuality(quality);
    if (compression >= 0)
        writer.setCompression(compression);
    // A failed write gives an empty array, which the callers treat as no picture.
    if (!writer.write(picture))
        return {};
    return out;
}

} // namespace detail

QImage toBgr888(const QImage &picture)
{
    if (picture.isNull() || picture.format() == QImage::Format_BGR888)
        return picture;
    if (picture.hasAlphaChannel()) {
        // Stored colours: the alpha channel is dropped, not blended.
        QImage straight = picture.convertToFormat(QImage::Format_ARGB32);
        // Converting to straight ARGB32 first means a premultiplied picture yields unpremultiplied
        // colours before its alpha is dropped.
        return straight.convertToFormat(QImage::Format_RGB32).convertToFormat(QImage::Format_BGR888);
    }
    return picture.convertToFormat(QImage::Format_BGR888);
}

QByteArray encodePicture(const QImage &picture, int code, int quality)
{
    if (picture.isNull())
        return {};
    switch (code) {
    case Bmp:
        return encodeBmp(picture);
    case Jpeg:
        // JPEG has no alpha, so a picture with one is made opaque RGB32 first; quality is clamped
        // to 0..100.
        return encodeWithQt(picture.hasAlphaChannel() ? picture.convertToFormat(QImage::Format_RGB32)
                                                      : picture,
                            "jpeg", std::clamp(quality, 0, 100), -1);
    case Png:
        return encodeWithQt(picture, "png", -1, -1);
    case Gif:
        return encodeGif(picture);
    case Tiff:
        // Compression 1 is LZW in the TIFF writer; three 8-bit samples.
        return encodeWithQt(picture.convertToFormat(QImage::Format_RGB888), "tiff", -1, 1);
    default:
        // An unknown code gives an empty array, which savePicture turns into a failure.
        return {};
    }
}

WriteResult savePicture(const QImage &picture, const QString &path, int code, int quality)
{
    const QByteArray bytes = encodePicture(picture, code, quality);
    // Nothing is written to disk when encoding failed.
    if (bytes.isEmpty())
        return WriteResult::Failed;
    return writeFileAtomically(path, bytes);
}

int pictureCodeForName(const QString &path)
{
    const QString name = QFileInfo(path).fileName().toLower();
    // Matches anywhere in the lowercased file name, in this order. So "photo.jpeg" gives JPEG,
    // "scan.tiff" gives TIFF, and a name matching none falls back to PNG.
    if (name.contains(QLatin1String(".jp")))
        return Jpeg;
    if (name.contains(QLatin1String(".bmp")))
        return Bmp;
    if (name.contains(QLatin1String(".gif")))
        return Gif;
    if (name.contains(QLatin1String(".tif")))
        return Tiff;
    return Png;
}

QStringList encoderMimeTypes()
{
    QStringList list;
    for (const QByteArray &m : QImageWriter::supportedMimeTypes())
        list << QString::fromLatin1(m);
    // GIF pictures are written with giflib; Qt has no GIF writer.
    if (!list.contains(QStringLiteral("image/gif")))
        list << QStringLiteral("image/gif");
    return list;
}

int encoderPosition(const QString &mime, QByteArray *format)
{
    // Finds the 1-based position of `mime` in encoderMimeTypes, compared without case, or -1 when
    // it is absent.
    const QStringList list = encoderMimeTypes();
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].compare(mime, Qt::CaseInsensitive) != 0)
            continue;
        if (format) {
            // Uses the writer's format name for the type. Where Qt has none, as for the appended
            // GIF type, it takes the subtype after the slash, "gif".
            const QList<QByteArray> names = QImageWriter::imageFormatsForMimeType(list[i].toLatin1());
            *format = names.isEmpty() ? list[i].section(u'/', 1).toLatin1() : names.first();
        }
        return i + 1;
    }
    return -1;
}

QString utf16Text(const char16_t *address)
{
    // A null address gives an empty QString instead of being read.
    return address ? QString::fromUtf16(address) : QString();
}

} // namespace pictureio
