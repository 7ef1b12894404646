#pragma once
// What the parts of the picture reader and writer share, for their own
// files only: the header judgement's claims, which the decoder weighs
// before it takes pixel memory, and the encoder the still copy for the
// video tool is written with. Callers use imaging/picture_io.h.
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <functional>
#include <limits>
#include <vector>

#include "imaging/picture_io.h"

namespace pictureio::detail {

inline quint32 le32(const uchar *p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

inline quint16 le16(const uchar *p)
{
    return quint16(p[0] | (p[1] << 8));
}

inline quint32 le32(const QByteArray &b, int at)
{
    return le32(reinterpret_cast<const uchar *>(b.constData()) + at);
}

inline quint16 le16(const QByteArray &b, int at)
{
    return le16(reinterpret_cast<const uchar *>(b.constData()) + at);
}

// `n` bytes at `offset` of the file or buffer being judged; fewer (none)
// past its end.
using ReadAt = std::function<QByteArray(qint64 offset, qint64 n)>;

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

// A JPEG's header as libjpeg reads it, from its start marker to its first
// scan, marker by marker the way the decoder finds them (the one walk of a
// JPEG's segments: the header judgement, the cut check and the shown part
// all take it).
struct JpegHeader
{
    enum class End {
        NoJpeg,  // no start marker in the first two bytes
        Scan,    // at the first scan, after the frame header
        Ended,   // the bytes end before the first scan
        Refused, // at a marker the decoder refuses there
    };
    End end = End::NoJpeg;
    // The frame header the decoder reads (SOF0, 1, 2, 9 or 10; 0 when it
    // reads none): where the bytes after its length start, and its length.
    uchar frameMarker = 0;
    qint64 frame = 0, frameLength = 0;
    // End::Scan: where the first scan's coded data starts.
    qint64 scanData = 0;
};

// The header judgement (picture_header_checks.cpp).
JpegHeader jpegHeader(const ReadAt &at, qint64 total);
bool cutShort(const QByteArray &bytes);
bool jpegFrameHeader(const ReadAt &at, qint64 total, uchar &marker, QByteArray &frame);
bool ownClaims(const ReadAt &at, qint64 total, Claims &claims);
bool readerClaims(const ReadAt &at, qint64 total, QImageReader &reader, Claims &claims);
bool anyOverCeiling(const Claims &claims);
bool anyBeyondBytes(const Claims &claims, qint64 total);
ReadAt memoryReader(const QByteArray &bytes);
void prepareReader(QImageReader &reader);
bool fileClaims(QFile &f, Claims &claims);

// The encoders (picture_encode.cpp).
QByteArray encodeWithQt(const QImage &picture, const char *format, int quality, int compression);

// The PNG writer's quality for zlib level 1.
constexpr int kQuickPngQuality = 80;

} // namespace pictureio::detail
