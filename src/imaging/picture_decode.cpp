// The reader: a picture file's bytes decoded once their header has been
// judged, the recent pictures kept, and what the video tool is given.
#include "imaging/picture_io_parts.h"

#include <QBuffer>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <cstring>
#include <deque>

namespace pictureio {

using namespace detail;

namespace {

// The common case of the blend series: an uncompressed 24-bit BMP, read
// straight into the 24-bit buffer. Anything unusual goes to the generic
// decoder, which also judges broken files.
QImage decodeBmp24(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const qint64 size = bytes.size();
    if (size < 54 || p[0] != 'B' || p[1] != 'M')
        return {};
    const quint32 offset = le32(p + 10);
    const quint32 header = le32(p + 14);
    const qint32 width = qint32(le32(p + 18));
    const qint32 height = qint32(le32(p + 22));
    if (header < 40 || qint64(offset) < 14 + qint64(header) || width < 1 || height == 0 ||
        height == INT32_MIN || le16(p + 26) != 1 || le16(p + 28) != 24 || le32(p + 30) != 0)
        return {};
    const qint64 rows = height < 0 ? -qint64(height) : qint64(height);
    const qint64 stride = (qint64(width) * 3 + 3) & ~qint64(3);
    // Compared before multiplying: the product of two hostile fields
    // does not fit in 64 bits.
    if (stride > qint64(kAllocationLimitMb) * 1024 * 1024 / rows || qint64(offset) + stride * rows > size)
        return {};
    QImage img(width, int(rows), QImage::Format_BGR888);
    if (img.isNull() || img.bytesPerLine() != stride)
        return {};
    const uchar *bits = p + offset;
    for (qint64 y = 0; y < rows; ++y) {
        const qint64 from = height > 0 ? rows - 1 - y : y;
        std::memcpy(img.scanLine(int(y)), bits + from * stride, size_t(stride));
    }
    return img;
}

// Recently decoded pictures with their file bytes: a PNG laid on every
// frame of a series is decoded once.
struct CacheEntry
{
    QByteArray bytes;
    QImage image;
};

constexpr int kCacheEntries = 2;
constexpr qsizetype kCacheMaxPicture = 64 * 1024 * 1024;

QMutex &cacheMutex()
{
    static QMutex m;
    return m;
}

std::deque<CacheEntry> &cache()
{
    static std::deque<CacheEntry> entries;
    return entries;
}

// The reader's work on a file's bytes whose header claims may already have
// been judged from the file itself (`judged`: then they are not read from
// the header again).
QImage decodeJudged(const QByteArray &bytes, Refusal *why, const Claims *judged)
{
    Refusal unused;
    Refusal &refusal = why ? *why : unused;
    refusal = Refusal::None;
    const auto refuse = [&refusal](Refusal r) {
        refusal = r;
        return QImage();
    };
    if (bytes.isEmpty())
        return refuse(Refusal::Unreadable);
    const qint64 total = bytes.size();
    const ReadAt at = memoryReader(bytes);
    Claims claims;
    if (judged)
        claims = *judged;
    // Judged claims were the header's own, or the reader's, which the
    // checks below take alike.
    const bool own = judged || ownClaims(at, total, claims);
    // A cut copy keeps its own reason ("cannot be read"); the byte floors
    // catch the headers no copy of a real file has.
    if (own && anyOverCeiling(claims))
        return refuse(Refusal::TooManyPixels);
    if (cutShort(bytes))
        return refuse(Refusal::Unreadable);
    if (own && anyBeyondBytes(claims, total))
        return refuse(Refusal::Damaged);
    QImage fast = decodeBmp24(bytes);
    if (!fast.isNull())
        return fast;
    {
        QMutexLocker lock(&cacheMutex());
        for (const CacheEntry &e : cache())
            if (e.bytes.size() == bytes.size() && e.bytes == bytes)
                return e.image;
    }
    QByteArray copy = bytes; // shares the data; the buffer only reads it
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    prepareReader(reader);
    if (!own) {
        if (!readerClaims(at, total, reader, claims))
            return refuse(Refusal::Unreadable);
        if (anyOverCeiling(claims))
            return refuse(Refusal::TooManyPixels);
        if (anyBeyondBytes(claims, total))
            return refuse(Refusal::Damaged);
    }
    // The cache below holds the picture as it is shown, so a second read of
    // the same bytes needs no turn either.
    reader.setAutoTransform(true);
    QImage img = reader.read();
    if (img.isNull())
        return refuse(Refusal::Unreadable);
    if (img.sizeInBytes() <= kCacheMaxPicture) {
        QMutexLocker lock(&cacheMutex());
        cache().push_front({bytes, img});
        while (int(cache().size()) > kCacheEntries)
            cache().pop_back();
    }
    return img;
}

} // namespace

QImage decodePicture(const QByteArray &bytes, Refusal *why)
{
    return decodeJudged(bytes, why, nullptr);
}

QImage readPicture(const QString &path, Refusal *why)
{
    if (why)
        *why = Refusal::Unreadable;
    if (path.isEmpty())
        return {};
    // A pipe or a device is no picture file; even opening a named pipe
    // waits for a writer, so it is never opened.
    if (!QFileInfo(path).isFile())
        return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.isSequential())
        return {};
    // The ceiling is judged from the header before the file is read whole:
    // a file that claims a picture beyond it is not worth its bytes (a
    // sparse file can have gigabytes of them).
    Claims claims;
    const bool judged = fileClaims(f, claims);
    if (judged && anyOverCeiling(claims)) {
        if (why)
            *why = Refusal::TooManyPixels;
        return {};
    }
    if (!f.seek(0))
        return {};
    const QByteArray bytes = f.readAll();
    // The claims hold for these bytes unless the file changed in between.
    return decodeJudged(bytes, why, judged && bytes.size() == f.size() ? &claims : nullptr);
}

QImageIOHandler::Transformations pictureOrientation(const QString &path)
{
    if (path.isEmpty())
        return QImageIOHandler::TransformationNone;
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly) || f.isSequential())
        return QImageIOHandler::TransformationNone;
    QImageReader reader(&f);
    reader.setDecideFormatFromContent(true);
    return reader.transformation();
}

QString stillForTool(const QString &path, const QString &copyPath)
{
    bool asItIs = false;
    {
        QFile f(path);
        if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly) || f.isSequential())
            return path;
        QImageReader reader(&f);
        reader.setDecideFormatFromContent(true);
        asItIs = !path.contains(u'%') && reader.format() != "gif" &&
                 reader.transformation() == QImageIOHandler::TransformationNone;
    }
    // The tool would take the memory such a header claims, in its own
    // process: it gets no such picture either.
    const Refusal refusal = headerRefusal(path);
    if (refusal == Refusal::TooManyPixels || refusal == Refusal::Damaged)
        return {};
    if (asItIs)
        return path;
    const QImage upright = readPicture(path);
    if (upright.isNull())
        return {};
    // The fastest zlib level: a 12-megapixel photo is written in well under
    // a second, a quarter of the default level's time at about its size,
    // and still without loss.
    const QByteArray bytes = encodeWithQt(upright, "png", kQuickPngQuality, -1);
    if (bytes.isEmpty() || writeFileAtomically(copyPath, bytes) != WriteResult::Ok)
        return {};
    return copyPath;
}

} // namespace pictureio
