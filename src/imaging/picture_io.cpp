#include "imaging/picture_io.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <unordered_map>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pictureio {

namespace {

quint32 le32(const uchar *p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}
quint16 le16(const uchar *p)
{
    return quint16(p[0] | (p[1] << 8));
}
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

// Whether the bytes are a JPEG or an uncompressed BMP that ends before its
// picture does (a copy or a download cut short). The readers take such a
// file and fill what is missing with grey or black, so a cut photo would be
// laid as if it were whole. Anything these few checks cannot follow is left
// to the reader.
bool cutShort(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const qint64 size = bytes.size();
    if (size >= 4 && p[0] == 0xFF && p[1] == 0xD8) {
        // The segments before the first scan, each with its length; after
        // it the end marker must follow somewhere (a marker cannot occur
        // inside the scan's data, and a thumbnail's own end marker lies in
        // a segment before the scan).
        qint64 i = 2;
        while (i + 4 <= size) {
            if (p[i] != 0xFF)
                return false;
            const uchar m = p[i + 1];
            if (m == 0xFF) {
                ++i;
                continue;
            }
            if (m == 0xD9)
                return false;
            if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
                i += 2;
                continue;
            }
            const qint64 length = (qint64(p[i + 2]) << 8) | p[i + 3];
            if (length < 2)
                return false;
            if (m == 0xDA)
                return bytes.indexOf(QByteArrayView("\xFF\xD9", 2), i + 2 + length) < 0;
            i += 2 + length;
        }
        return true;
    }
    if (size >= 54 && p[0] == 'B' && p[1] == 'M') {
        const quint32 offset = le32(p + 10);
        const quint32 header = le32(p + 14);
        const qint32 width = qint32(le32(p + 18));
        const qint32 height = qint32(le32(p + 22));
        const int bits = le16(p + 28);
        // Uncompressed only: the rows' size follows from the header.
        if (header < 40 || width < 1 || width > 1000000 || height == 0 || height == INT32_MIN ||
            le32(p + 30) != 0 || (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32))
            return false;
        const qint64 rows = height < 0 ? -qint64(height) : qint64(height);
        const qint64 stride = (qint64(width) * bits + 31) / 32 * 4;
        return rows <= 1000000 && qint64(offset) + stride * rows > size;
    }
    return false;
}

// ---------------------------------------------------------------------------
// What a picture's header claims, judged before any pixel memory is taken.
//
// A decoder takes the memory for the whole picture as soon as it has read
// the header, and a broken stream is only noticed afterwards (a JPEG whose
// scan data is missing is even read as a grey picture). So the header's
// size is weighed first: against the ceiling, and, where the format allows
// a sound bound, against the bytes the file has. A bound may only refuse
// what no real file can be: each one below is the least a format's coder
// can spend on a picture of that size.
// ---------------------------------------------------------------------------

// `n` bytes at `offset` of the file or buffer being judged; fewer (none)
// past its end.
using ReadAt = std::function<QByteArray(qint64 offset, qint64 n)>;

quint32 be32(const QByteArray &b, int at)
{
    const auto *p = reinterpret_cast<const uchar *>(b.constData()) + at;
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}
quint16 be16(const QByteArray &b, int at)
{
    const auto *p = reinterpret_cast<const uchar *>(b.constData()) + at;
    return quint16((p[0] << 8) | p[1]);
}
quint32 le32(const QByteArray &b, int at)
{
    return le32(reinterpret_cast<const uchar *>(b.constData()) + at);
}
quint16 le16(const QByteArray &b, int at)
{
    return le16(reinterpret_cast<const uchar *>(b.constData()) + at);
}

// One picture a header announces (a GIF's screen and its first frame, each
// icon of an ICO file are several).
struct Claim
{
    qint64 width = 0, height = 0;
    // The fewest bytes a real file of this picture has; 0 where the format
    // allows no sound bound.
    qint64 minBytes = 0;
    // Saturated: the product of two 32-bit sides (a PNG's) does not fit in
    // 64 bits.
    qint64 pixels() const
    {
        if (width < 1 || height < 1)
            return 0;
        return width > std::numeric_limits<qint64>::max() / height ? std::numeric_limits<qint64>::max()
                                                                   : width * height;
    }
    bool overCeiling() const { return pixels() > kMaxPicturePixels; }
};
using Claims = std::vector<Claim>;

// Huffman-coded JPEG (baseline, extended, progressive, lossless): every
// 8 x 8 block of a component costs at least one bit (a Huffman code is 1
// to 16 bits long, and every block's DC difference is coded, in its first
// DC scan for a progressive file), so a file has at least the blocks of
// its largest component / 8 bytes: width x height / 512 when one component
// is at full resolution, as in every common sampling. An arithmetic-coded
// JPEG has no such floor: its coder spends a small fraction of a bit on a
// likely decision, so a flat picture takes next to nothing; the ceiling
// alone judges it.
bool jpegClaim(const ReadAt &at, qint64 total, Claims &claims)
{
    if (at(0, 3) != QByteArrayView("\xFF\xD8\xFF", 3))
        return false;
    qint64 i = 2;
    // Real files have a few dozen segments before their frame header;
    // anything that goes on longer is left to the reader's own size.
    for (int segments = 0; segments < 10000 && i + 4 <= total; ++segments) {
        const QByteArray head = at(i, 4);
        if (head.size() < 4 || uchar(head[0]) != 0xFF)
            return false;
        const uchar m = uchar(head[1]);
        if (m == 0xFF) { // fill byte
            ++i;
            continue;
        }
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
            i += 2;
            continue;
        }
        if (m == 0xD9 || m == 0xDA) // no frame header before the end or the scan
            return false;
        const qint64 length = be16(head, 2);
        if (length < 2)
            return false;
        const bool frame = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
        if (frame) {
            const QByteArray f = at(i + 4, length - 2);
            if (f.size() < 6)
                return false;
            Claim c;
            c.height = be16(f, 1);
            c.width = be16(f, 3);
            if (c.width < 1 || c.height < 1) // a height given later (DNL): the decoder refuses it
                return false;
            const bool arithmetic = m >= 0xC9;
            // The components' sampling factors (a nibble each, 1 to 4).
            const int count = uchar(f[5]);
            int hMax = 1, vMax = 1;
            for (int k = 0; k < count && 6 + 3 * k + 1 < f.size(); ++k) {
                const uchar hv = uchar(f[6 + 3 * k + 1]);
                hMax = std::max(hMax, hv >> 4);
                vMax = std::max(vMax, hv & 0x0F);
            }
            qint64 blocks = 0;
            for (int k = 0; k < count && 6 + 3 * k + 1 < f.size(); ++k) {
                const uchar hv = uchar(f[6 + 3 * k + 1]);
                const qint64 across = (c.width * std::max(1, hv >> 4) + hMax - 1) / hMax;
                const qint64 down = (c.height * std::max(1, hv & 0x0F) + vMax - 1) / vMax;
                blocks = std::max(blocks, ((across + 7) / 8) * ((down + 7) / 8));
            }
            if (!arithmetic && !c.overCeiling())
                c.minBytes = blocks / 8;
            claims.push_back(c);
            return true;
        }
        i += 2 + length;
    }
    return false;
}

// PNG: the rows a decoder inflates are at least height x (1 + width x bits
// a pixel / 8) bytes (the filter byte of each row; an interlaced picture's
// passes have more rows and no fewer bits), and deflate cannot beat about
// 1032:1 (a 258-byte match costs at least a 1-bit length and a 1-bit
// distance code), so the file's bytes x 1032 must reach them.
constexpr qint64 kDeflateBestRatio = 1032;

// The bytes a PNG's chunks span as their lengths say, from the signature
// to the end chunk: each chunk is its length, its type, its data and a
// CRC. A chunk that claims more bytes than the file has left is no chunk
// of a real file, and a decoder takes the memory a chunk claims before it
// finds the bytes missing (a text chunk of 2^31-1 bytes in an 87-byte file
// took 2 GB): the span then reaches past the file's end. The headers are
// read a small window at a time, so that neither a file of many chunks
// nor one of a few large ones is read whole.
qint64 pngChunksSpan(const ReadAt &at, qint64 total)
{
    constexpr qint64 kWindow = 512;
    QByteArray window;
    qint64 windowAt = 0;
    qint64 i = 8;
    while (i + 8 <= total) {
        if (i + 8 > windowAt + window.size()) {
            window = at(i, kWindow);
            windowAt = i;
            if (window.size() < 8)
                break;
        }
        const int o = int(i - windowAt);
        const qint64 end = i + 12 + be32(window, o);
        if (end > total || std::memcmp(window.constData() + o + 4, "IEND", 4) == 0)
            return end;
        i = end;
    }
    return i;
}

bool pngClaim(const ReadAt &at, qint64 total, Claims &claims)
{
    const QByteArray h = at(0, 29);
    if (h.size() < 29 || !h.startsWith(QByteArrayView("\x89PNG\r\n\x1A\n", 8)) || h.mid(12, 4) != "IHDR")
        return false;
    Claim c;
    c.width = be32(h, 16);
    c.height = be32(h, 20);
    const int depth = uchar(h[24]);
    int channels = 0;
    switch (uchar(h[25])) {
    case 0: channels = 1; break; // grey
    case 2: channels = 3; break; // RGB
    case 3: channels = 1; break; // palette
    case 4: channels = 2; break; // grey and alpha
    case 6: channels = 4; break; // RGBA
    default: return false;
    }
    if (c.width < 1 || c.height < 1 || depth < 1 || depth > 16)
        return false;
    // A side beyond the format's own 2^31-1 is over the ceiling whatever
    // the other one is.
    if (!c.overCeiling()) {
        const qint64 rows = c.height * (1 + c.width * depth * channels / 8);
        c.minBytes = (rows + kDeflateBestRatio - 1) / kDeflateBestRatio;
    }
    c.minBytes = std::max(c.minBytes, pngChunksSpan(at, total));
    claims.push_back(c);
    return true;
}

// The rows of an uncompressed DIB: stride x rows bytes, every one of them
// in the file. RLE-compressed ones have no floor: an "end of bitmap" code
// (or a delta) leaves any part of the picture unwritten, so four bytes can
// stand for all of it; the ceiling alone judges them.
qint64 dibStride(qint64 width, int bits)
{
    return (width * bits + 31) / 32 * 4;
}
bool plainBits(int bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

bool bmpClaim(const ReadAt &at, Claims &claims)
{
    const QByteArray h = at(0, 34);
    if (h.size() < 26 || h[0] != 'B' || h[1] != 'M')
        return false;
    const quint32 info = le32(h, 14);
    Claim c;
    int bits = 0;
    quint32 compression = 0;
    if (info == 12) { // the old OS/2 header: 16-bit sizes, never compressed
        c.width = le16(h, 18);
        c.height = le16(h, 20);
        bits = le16(h, 24);
    } else if (info >= 40 && h.size() >= 34) {
        c.width = qint32(le32(h, 18));
        const qint32 height = qint32(le32(h, 22));
        c.height = height == INT32_MIN ? 0 : std::abs(qint64(height));
        bits = le16(h, 28);
        compression = le32(h, 30);
    } else {
        return false;
    }
    if (c.width < 1 || c.height < 1)
        return false;
    // 0 plain, 3 and 6 bit fields (OS/2's 64-byte header uses 3 for its
    // own compression).
    const bool plain = compression == 0 || (info != 64 && (compression == 3 || compression == 6));
    if (plain && plainBits(bits) && !c.overCeiling())
        c.minBytes = dibStride(c.width, bits) * c.height;
    claims.push_back(c);
    return true;
}

// The formats judged from our own reading of their headers.
bool ownClaims(const ReadAt &at, qint64 total, Claims &claims)
{
    return jpegClaim(at, total, claims) || pngClaim(at, total, claims) || bmpClaim(at, claims);
}

// The other formats: the size their reader reports from the header, and
// what a few of them allow on top. Of the readers installed, those of
// BMP, ICO/CUR, GIF, JPEG, PNG, PBM/PGM/PPM, TGA, TIFF, WBMP, WebP and XPM
// report a size from the header alone. A format whose reader reports none
// before decoding (MNG, ICNS) is refused: nothing can be judged before the
// decoder takes its memory (a 121-byte MNG took 2.6 GB), and neither is a
// picture format anyone hands this program. So is XBM, whose reader
// decodes the whole picture to report its size.
bool readerClaims(const ReadAt &at, qint64 total, QImageReader &reader, Claims &claims)
{
    const QByteArray format = reader.format();
    if (format.isEmpty() || format == "xbm" || !reader.supportsOption(QImageIOHandler::Size))
        return false;
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return false;
    Claim c;
    c.width = size.width();
    c.height = size.height();
    const qint64 pixels = c.overCeiling() ? 0 : c.pixels();
    const QByteArray h = at(0, 18);
    if (format == "gif" && h.size() >= 10) {
        // The logical screen is what the decoder lays frames on. A frame
        // may cover a corner of it and the rest is background, so its
        // bytes say nothing: the ceiling alone.
        Claim screen;
        screen.width = le16(h, 6);
        screen.height = le16(h, 8);
        claims.push_back(screen);
    } else if ((format == "pbm" || format == "pgm" || format == "ppm") && h.size() >= 2 && h[0] == 'P') {
        // Uncompressed: a bit (P4), a byte (P5) or three (P6) a pixel, and
        // in the text forms at least a character a sample.
        switch (h[1]) {
        case '1':
        case '2':
        case '5': c.minBytes = pixels; break;
        case '3':
        case '6': c.minBytes = 3 * pixels; break;
        case '4': c.minBytes = (c.width + 7) / 8 * c.height; break;
        default: break;
        }
    } else if (format == "xpm") {
        c.minBytes = pixels; // at least a character a pixel
    } else if (format == "wbmp") {
        c.minBytes = (c.width + 7) / 8 * c.height; // a bit a pixel, uncompressed
    } else if ((format == "ico" || format == "cur") && h.size() >= 6) {
        // The directory's sizes are a byte each; an icon stored as a PNG
        // or a DIB has its own header, which is what its decoder believes.
        const int count = le16(h, 4);
        const QByteArray dir = at(6, qint64(count) * 16);
        for (int k = 0; k < count && (k + 1) * 16 <= dir.size(); ++k) {
            const qint64 offset = le32(dir, k * 16 + 12);
            const ReadAt icon = [&at, offset](qint64 o, qint64 n) { return at(offset + o, n); };
            if (pngClaim(icon, total - offset, claims)) {
                // Its floor counts from where it starts in the file.
                claims.back().minBytes += offset;
                continue;
            }
            const QByteArray d = icon(0, 20);
            if (d.size() < 20 || le32(d, 0) < 40)
                continue;
            Claim dib;
            dib.width = qint32(le32(d, 4));
            dib.height = std::abs(qint64(qint32(le32(d, 8)))) / 2; // the picture and its mask
            const int bits = le16(d, 14);
            if (dib.width < 1 || dib.height < 1)
                continue;
            if (le32(d, 16) == 0 && plainBits(bits) && !dib.overCeiling())
                dib.minBytes = dibStride(dib.width, bits) * dib.height;
            claims.push_back(dib);
        }
    }
    // TGA: its reader does not take a file shorter than the pixels its
    // header claims (nor a run-length one) at all. TIFF: strips may be
    // compressed by any of a dozen codecs (JBIG and arithmetic-coded JPEG
    // among them) and even a plain file may leave strips out (a sparse
    // file reads as zeros), so no floor. WebP: its lossy coder is
    // arithmetic and its lossless one has codes of no bits at all, so no
    // floor either. The ceiling judges all three.
    claims.push_back(c);
    return true;
}

bool anyOverCeiling(const Claims &claims)
{
    return std::any_of(claims.begin(), claims.end(), [](const Claim &c) { return c.overCeiling(); });
}
bool anyBeyondBytes(const Claims &claims, qint64 total)
{
    return std::any_of(claims.begin(), claims.end(), [total](const Claim &c) { return total < c.minBytes; });
}

ReadAt memoryReader(const QByteArray &bytes)
{
    return [&bytes](qint64 offset, qint64 n) {
        if (offset < 0 || n <= 0 || offset >= bytes.size())
            return QByteArray();
        return bytes.mid(offset, qsizetype(std::min<qint64>(n, bytes.size() - offset)));
    };
}

// Reads at an offset without moving the file's position, so a reader of
// the same file is not disturbed.
ReadAt fileReader(int fd, qint64 total)
{
    return [fd, total](qint64 offset, qint64 n) {
        if (fd < 0 || offset < 0 || n <= 0 || offset >= total)
            return QByteArray();
        QByteArray b(qsizetype(std::min<qint64>(n, total - offset)), Qt::Uninitialized);
        qint64 got = 0;
        while (got < b.size()) {
            const ssize_t r = ::pread(fd, b.data() + got, size_t(b.size() - got), off_t(offset + got));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                break;
            got += r;
        }
        b.truncate(qsizetype(got));
        return b;
    };
}

void prepareReader(QImageReader &reader)
{
    if (QImageReader::allocationLimit() != kAllocationLimitMb)
        QImageReader::setAllocationLimit(kAllocationLimitMb);
    reader.setDecideFormatFromContent(true);
}

// The claims of an open file's header, read without reading the file
// whole; false when the checks cannot judge it. Leaves the file's position
// anywhere.
bool fileClaims(QFile &f, Claims &claims)
{
    const qint64 total = f.size();
    const ReadAt at = fileReader(f.handle(), total);
    if (ownClaims(at, total, claims))
        return true;
    QImageReader reader(&f);
    prepareReader(reader);
    return readerClaims(at, total, reader, claims);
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

struct WriteFault
{
    int count = 0;
    bool diskFull = true;
    QString folder; // only writes into this folder fail (empty: every write)
};
WriteFault &writeFault()
{
    static WriteFault f;
    return f;
}

WriteResult fromErrno(int err)
{
    return (err == ENOSPC || err == EDQUOT) ? WriteResult::DiskFull : WriteResult::Failed;
}

QByteArray encodeBmp(const QImage &picture)
{
    const QImage img = toBgr888(picture);
    if (img.isNull())
        return {};
    const qint64 stride = img.bytesPerLine();
    const qint64 bitsSize = stride * img.height();
    const qint64 fileSize = 54 + bitsSize;
    if (fileSize > 0xFFFFFFFFLL)
        return {};
    QByteArray out(qsizetype(fileSize), Qt::Uninitialized);
    auto *p = reinterpret_cast<uchar *>(out.data());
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
    for (int y = 0; y < img.height(); ++y)
        std::memcpy(bits + qint64(img.height() - 1 - y) * stride, img.constScanLine(y), size_t(stride));
    return out;
}

QByteArray encodeWithQt(const QImage &picture, const char *format, int quality, int compression)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0)
        writer.setQuality(quality);
    if (compression >= 0)
        writer.setCompression(compression);
    if (!writer.write(picture))
        return {};
    return out;
}

// The PNG writer's quality for zlib level 1.
constexpr int kQuickPngQuality = 80;

int gifWrite(GifFileType *gif, const GifByteType *data, int length)
{
    auto *out = static_cast<QByteArray *>(gif->UserData);
    out->append(reinterpret_cast<const char *>(data), length);
    return length;
}

QByteArray encodeGif(const QImage &picture)
{
    const QImage img = picture.convertToFormat(QImage::Format_ARGB32);
    const int w = img.width(), h = img.height();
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
            transparent = transparent || qAlpha(line[x]) < 128;
        }
    }
    // One entry of the 256 stays free for the transparent pixels.
    int colours = transparent ? 255 : 256;
    std::vector<GifColorType> map(256, GifColorType{0, 0, 0});
    // A picture of few colours keeps them exactly; the quantizer works
    // with 5 bits a channel.
    std::unordered_map<quint32, int> exact;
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
    if (int(exact.size()) > colours &&
        GifQuantizeBuffer(unsigned(w), unsigned(h), &colours, red.data(), green.data(), blue.data(),
                          index.data(), map.data()) != GIF_OK)
        return {};
    const int transparentIndex = 255;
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
    EGifSetGifVersion(gif, true);
    ColorMapObject *cmap = GifMakeMapObject(256, map.data());
    bool ok = cmap && EGifPutScreenDesc(gif, w, h, 8, 0, cmap) == GIF_OK;
    if (ok && transparent) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.UserInputFlag = false;
        gcb.DelayTime = 0;
        gcb.TransparentColor = transparentIndex;
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK;
    }
    ok = ok && EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < h; ++y)
        ok = EGifPutLine(gif, index.data() + size_t(y) * w, w) == GIF_OK;
    if (cmap)
        GifFreeMapObject(cmap);
    if (EGifCloseFile(gif, &error) != GIF_OK)
        ok = false;
    return ok ? out : QByteArray();
}

} // namespace

namespace {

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

Refusal headerRefusal(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return Refusal::Unreadable;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.isSequential())
        return Refusal::Unreadable;
    Claims claims;
    if (!fileClaims(f, claims))
        return Refusal::Unreadable;
    if (anyOverCeiling(claims))
        return Refusal::TooManyPixels;
    if (anyBeyondBytes(claims, f.size()))
        return Refusal::Damaged;
    return Refusal::None;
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

int createBeside(const QString &path, QByteArray &tempName, QByteArray &finalName)
{
    QFileInfo info(path);
    // Replace the file a link points to, not the link.
    if (info.isSymLink() && !info.symLinkTarget().isEmpty())
        info = QFileInfo(info.symLinkTarget());
    if (path.isEmpty() || info.isDir()) {
        errno = EISDIR;
        return -1;
    }
    finalName = QFile::encodeName(info.absoluteFilePath());
    QByteArray name = QFile::encodeName(info.fileName());
    if (name.size() > 200)
        name = "tandemix";
    tempName = QFile::encodeName(info.absolutePath()) + "/." + name + ".XXXXXX";
    const int fd = mkstemp(tempName.data());
    if (fd < 0)
        return -1;
    mode_t mode;
    struct stat st;
    if (::stat(finalName.constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    return fd;
}

void removeWithTemporaries(const QString &path)
{
    const QFileInfo info(path);
    QFile::remove(path);
    const QByteArray name = QFile::encodeName(info.fileName());
    const QString stem = name.size() > 200 ? QStringLiteral("tandemix") : info.fileName();
    // mkstemp's six characters behind the name.
    const QRegularExpression temporary(QStringLiteral("^\\.") + QRegularExpression::escape(stem) +
                                       QStringLiteral("\\.[A-Za-z0-9]{6}$"));
    const QDir folder = info.absoluteDir();
    for (const QString &f : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (temporary.match(f).hasMatch())
            QFile::remove(folder.filePath(f));
}

void failNextWritesForTesting(int count, bool diskFull, const QString &onlyInFolder)
{
    writeFault() = {count, diskFull,
                    onlyInFolder.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(onlyInFolder).absoluteFilePath())};
}

namespace {

QMutex &diskFullMutex()
{
    static QMutex m;
    return m;
}

DiskFullWrites &diskFullWrites()
{
    static DiskFullWrites d;
    return d;
}

WriteResult writeFileOnce(const QString &path, const QByteArray &bytes)
{
    if (path.isEmpty())
        return WriteResult::Failed;
    if (writeFault().count > 0 &&
        (writeFault().folder.isEmpty() || QDir::cleanPath(QFileInfo(path).absolutePath()) == writeFault().folder)) {
        --writeFault().count;
        return writeFault().diskFull ? WriteResult::DiskFull : WriteResult::Failed;
    }
    QByteArray temp, target;
    const int fd = createBeside(path, temp, target);
    if (fd < 0)
        return fromErrno(errno);

    int error = 0;
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(std::min<qint64>(left, 1 << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        data += n;
        left -= n;
    }
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temp.constData(), target.constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp.constData());
        return fromErrno(error);
    }
    return WriteResult::Ok;
}

} // namespace

WriteResult writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    const WriteResult result = writeFileOnce(path, bytes);
    if (result == WriteResult::DiskFull)
        noteDiskFull(path);
    return result;
}

void noteDiskFull(const QString &path)
{
    QMutexLocker lock(&diskFullMutex());
    ++diskFullWrites().count;
    diskFullWrites().lastFolder = QDir::cleanPath(QFileInfo(path).absolutePath());
}

DiskFullWrites diskFullWritesSoFar()
{
    QMutexLocker lock(&diskFullMutex());
    return diskFullWrites();
}

QImage toBgr888(const QImage &picture)
{
    if (picture.isNull() || picture.format() == QImage::Format_BGR888)
        return picture;
    if (picture.hasAlphaChannel()) {
        // Stored colours: the alpha channel is dropped, not blended.
        QImage straight = picture.convertToFormat(QImage::Format_ARGB32);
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
        return {};
    }
}

WriteResult savePicture(const QImage &picture, const QString &path, int code, int quality)
{
    const QByteArray bytes = encodePicture(picture, code, quality);
    if (bytes.isEmpty())
        return WriteResult::Failed;
    return writeFileAtomically(path, bytes);
}

int pictureCodeForName(const QString &path)
{
    const QString name = QFileInfo(path).fileName().toLower();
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

bool sameFile(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QFileInfo fa(a), fb(b);
    if (fa.exists() && fb.exists())
        return fa.canonicalFilePath() == fb.canonicalFilePath();
    return fa.absoluteFilePath() == fb.absoluteFilePath();
}

void dropStaleOutput(const QString &output, const QStringList &inputs)
{
    if (output.isEmpty())
        return;
    for (const QString &in : inputs)
        if (sameFile(output, in))
            return;
    if (QFileInfo(output).isFile())
        QFile::remove(output);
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
    const QStringList list = encoderMimeTypes();
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].compare(mime, Qt::CaseInsensitive) != 0)
            continue;
        if (format) {
            const QList<QByteArray> names = QImageWriter::imageFormatsForMimeType(list[i].toLatin1());
            *format = names.isEmpty() ? list[i].section(u'/', 1).toLatin1() : names.first();
        }
        return i + 1;
    }
    return -1;
}

QString utf16Text(const char16_t *address)
{
    return address ? QString::fromUtf16(address) : QString();
}

} // namespace pictureio
