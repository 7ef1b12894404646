#pragma once
// Picture files whose headers claim far more than they hold, as a fuzzer
// finds them: a few dozen bytes after a header that announces a picture
// of gigabytes.
#include <QByteArray>
#include <QtGlobal>

namespace hostile {

// A JPEG (baseline, Huffman-coded) whose frame header says width x height:
// its tables, its scan header and its end marker are there, the scan's
// data is not. About 600 bytes; the decoder fills the picture with grey.
// `frameMarker` 0xC9 makes it arithmetic-coded.
QByteArray jpegClaiming(int width, int height, int frameMarker = 0xC0);

// A 69-byte PNG: an 8-bit RGB header of width x height, a few bytes of
// zlib data and the end chunk, every chunk with its right CRC.
QByteArray pngClaiming(quint32 width, quint32 height);

// An 87-byte PNG as a fuzzer found it: a whole 9 x 5 picture whose text
// chunk, before its image data or (`afterData`) after it, claims 2^31-1
// bytes, the rest of the file being all it has.
QByteArray pngWithTextClaiming2GiB(bool afterData);

// An uncompressed BMP of `bits` bits a pixel whose header says width x
// height (a negative height: rows top-down), with 40 bytes of pixels.
QByteArray bmpClaiming(qint32 width, qint32 height, int bits = 24);

// A BMP header of 16384 x 32768 at 32 bits a pixel: exactly 2^31 bytes of
// pixel data.
QByteArray bmpHeaderOf2GiB();
constexpr qint64 k2GiB = qint64(1) << 31;

// Numbers as the headers store them.
QByteArray le16(quint16 v);
QByteArray le32(quint32 v);
QByteArray be32(quint32 v);

// The chunk of a PNG (or MNG) file: length, type, data, CRC.
QByteArray pngChunk(const char *type, const QByteArray &data);

} // namespace hostile
