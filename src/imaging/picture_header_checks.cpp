// The header judgement: what a picture's header claims, weighed against
// the ceiling and the file's bytes before any decoder takes pixel memory.
#include "imaging/picture_io_parts.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace pictureio {

using namespace detail;

namespace detail {

namespace {

// The bytes of a file or buffer one at a time, read a window at a time, so
// that a walk over stray bytes or many small segments costs few reads.
class ByteCursor
{
public:
    ByteCursor(const ReadAt &at, qint64 total) : m_at(at), m_total(total) {}
    // The byte at `offset`; -1 past the end.
    int operator[](qint64 offset)
    {
        if (offset < 0 || offset >= m_total)
            return -1;
        if (offset < m_start || offset >= m_start + m_window.size()) {
            m_window = m_at(offset, kWindow);
            m_start = offset;
            if (m_window.isEmpty())
                return -1;
        }
        return uchar(m_window[qsizetype(offset - m_start)]);
    }

private:
    static constexpr qint64 kWindow = 4096;
    const ReadAt &m_at;
    qint64 m_total;
    QByteArray m_window;
    qint64 m_start = 0;
};

// The frame types the installed libjpeg decodes: baseline, extended and
// progressive, Huffman- or arithmetic-coded. It refuses the others
// (lossless, hierarchical, the reserved JPG) at their marker, before it
// reads a size from them.
bool decodedFrame(uchar m)
{
    return m == 0xC0 || m == 0xC1 || m == 0xC2 || m == 0xC9 || m == 0xCA;
}

} // namespace

JpegHeader jpegHeader(const ReadAt &at, qint64 total)
{
    JpegHeader h;
    ByteCursor b(at, total);
    // libjpeg takes no byte before the start marker.
    if (b[0] != 0xFF || b[1] != 0xD8)
        return h;
    h.end = JpegHeader::End::Refused;
    qint64 i = 2;
    for (;;) {
        // The way libjpeg finds the next marker: whatever comes before an
        // FF is skipped (with a warning only), so are FF fill bytes, and an
        // FF followed by 00 is data, not a marker, and skipped too. A walk
        // that took such bytes for a segment with a length would land
        // where the decoder reads nothing, on a frame header inside a
        // comment, say.
        int c = 0;
        do {
            while ((c = b[i++]) >= 0 && c != 0xFF) {
            }
            while (c == 0xFF)
                c = b[i++];
        } while (c == 0);
        // Where the bytes end, the decoder's source hands it an end marker:
        // no picture before the first scan.
        if (c < 0) {
            h.end = JpegHeader::End::Ended;
            return h;
        }
        const uchar m = uchar(c);
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) // markers without a segment
            continue;
        const int high = b[i], low = b[i + 1];
        if (high < 0 || low < 0) {
            h.end = JpegHeader::End::Ended;
            return h;
        }
        const qint64 length = (high << 8) | low;
        if (m == 0xFE || (m >= 0xE0 && m <= 0xEF) || m == 0xDC) {
            // A comment, an application segment or a line count: skipped
            // by its length; one below 2 skips nothing past the length.
            i += std::max<qint64>(length, 2);
            continue;
        }
        // Every other segment is read as its length says, and refused when
        // the length cannot even hold itself.
        if (length < 2)
            return h;
        if (m == 0xC4 || m == 0xCC || m == 0xDB || m == 0xDD) { // tables, restart interval
            i += length;
            continue;
        }
        if (decodedFrame(m) && h.frameMarker == 0) {
            h.frameMarker = m;
            h.frame = i + 2;
            h.frameLength = length;
            i += length;
            continue;
        }
        if (m == 0xDA && h.frameMarker != 0) {
            h.end = JpegHeader::End::Scan;
            h.scanData = i + length;
            return h;
        }
        // A second frame, a scan before the frame, the end marker or a
        // second start marker before the first scan, and the markers it
        // does not know.
        return h;
    }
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
    if (size >= 2 && p[0] == 0xFF && p[1] == 0xD8) {
        // Its header ends before its first scan, or the end marker does
        // not follow the scan somewhere (a marker cannot occur inside the
        // scan's data, and a thumbnail's own end marker lies in a segment
        // before the scan).
        const JpegHeader h = jpegHeader(memoryReader(bytes), size);
        if (h.end == JpegHeader::End::Scan)
            return bytes.indexOf(QByteArrayView("\xFF\xD9", 2), h.scanData) < 0;
        return h.end == JpegHeader::End::Ended;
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

// The frame header the decoder reads: its marker and the segment's bytes
// after its length. False when the decoder reads none (no JPEG, or its
// header refused or ended before one).
bool jpegFrameHeader(const ReadAt &at, qint64 total, uchar &marker, QByteArray &frame)
{
    const JpegHeader h = jpegHeader(at, total);
    if (h.frameMarker == 0)
        return false;
    marker = h.frameMarker;
    frame = at(h.frame, h.frameLength - 2);
    return true;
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

namespace {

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
    uchar m = 0;
    QByteArray f;
    if (!jpegFrameHeader(at, total, m, f) || f.size() < 6)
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

} // namespace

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

} // namespace detail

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

} // namespace pictureio
