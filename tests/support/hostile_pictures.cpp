/*
 * Builds malformed picture files in memory from small byte helpers: PNGs are assembled chunk by
 * chunk with correct CRCs, the JPEG starts as a real Qt-encoded picture whose frame header is
 * patched, and BMPs are written field by field in little-endian order.
 */
#include "support/hostile_pictures.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>

namespace hostile {

namespace {

// The CRC-32 that PNG chunks carry, computed bit by bit without a lookup table.
quint32 crc32(const QByteArray &bytes)
{
    quint32 c = 0xFFFFFFFFu;
    for (const char ch : bytes) {
        c ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
}

} // namespace

QByteArray pngChunk(const char *type, const QByteArray &data)
{
    // The CRC is taken over type plus data, as `typed` holds them, while the length counts only
    // the data.
    const QByteArray typed = QByteArray(type) + data;
    return be32(quint32(data.size())) + typed + be32(crc32(typed));
}

QByteArray jpegClaiming(int width, int height, int frameMarker)
{
    QImage tiny(8, 8, QImage::Format_RGB32);
    tiny.fill(Qt::gray);
    QByteArray jpeg;
    QBuffer b(&jpeg);
    b.open(QIODevice::WriteOnly);
    QImageWriter(&b, "jpeg").write(tiny);
    // Offsets below are from the start of each marker: the frame header holds its length at +2,
    // precision at +4, height at +5 and width at +7; the scan header's length at +2 counts itself
    // but not the marker.
    const qsizetype sof = jpeg.indexOf(QByteArrayView("\xFF\xC0", 2));
    const qsizetype sos = jpeg.indexOf(QByteArrayView("\xFF\xDA", 2));
    if (sof < 0 || sos < 0)
        return {};
    jpeg[sof + 1] = char(frameMarker);
    qToBigEndian(quint16(height), jpeg.data() + sof + 5);
    qToBigEndian(quint16(width), jpeg.data() + sof + 7);
    const int scanHeader = qFromBigEndian<quint16>(jpeg.constData() + sos + 2);
    // Cutting right after the scan header drops all entropy-coded data, and the end marker then
    // closes the file.
    return jpeg.left(sos + 2 + scanHeader) + QByteArray("\xFF\xD9", 2);
}

QByteArray pngClaiming(quint32 width, quint32 height)
{
    // 8 bits, RGB, deflate, no interlace.
    const QByteArray header = be32(width) + be32(height) + QByteArray("\x08\x02\x00\x00\x00", 5);
    // zlib's stream of four zero bytes.
    const QByteArray data = QByteArray::fromHex("789c63606060000000040001");
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", data) +
           pngChunk("IEND", {});
}

QByteArray pngWithTextClaiming2GiB(bool afterData)
{
    // 8 bits, RGB, deflate, no interlace.
    const QByteArray header = pngChunk("IHDR", be32(9) + be32(5) + QByteArray("\x08\x02\x00\x00\x00", 5));
    const QByteArray data = pngChunk("IDAT", QByteArray::fromHex("789c6368c00d18e82c0700769a4381"));
    // Its length, type and the first bytes of its text; no CRC.
    const QByteArray text = be32(0x7FFFFFFF) + QByteArray("tEXtk\0short", 11);
    // The text chunk brings its length and 11 bytes but no CRC, so in either order the chunks that
    // follow are the bytes its claimed length reaches into.
    const QByteArray chunks = afterData ? data + text : text + data;
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + header + chunks + pngChunk("IEND", {});
}

QByteArray bmpClaiming(qint32 width, qint32 height, int bits)
{
    const QByteArray info = le32(40) + le32(quint32(width)) + le32(quint32(height)) + le16(1) +
                            le16(quint16(bits)) + le32(0) + le32(0) + le32(2835) + le32(2835) + le32(0) + le32(0);
    const QByteArray pixels(40, '\x7F');
    // Pixels start at offset 54: the 14-byte file header plus the 40-byte info header, which is
    // also where bmpHeaderOf2GiB cuts.
    return QByteArray("BM") + le32(quint32(14 + info.size() + pixels.size())) + le32(0) + le32(54) + info + pixels;
}

QByteArray bmpHeaderOf2GiB()
{
    return bmpClaiming(16384, 32768, 32).left(54);
}

QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray le16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

} // namespace hostile
