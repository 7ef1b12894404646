#pragma once
// Reading back the AVI files the writer makes: the RIFF parts, the chunks
// inside them, and frame files to feed it.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <QtEndian>

#include <vector>

#include "imaging/picture_io.h"
#include "imaging/picture_helpers.h"

namespace avi {

struct Chunk
{
    QByteArray id;   // four characters
    QByteArray form; // for RIFF and LIST
    qint64 offset;   // of the chunk header
    quint32 size;    // of the data
};

inline quint32 u32(const QByteArray &b, qint64 at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}
inline quint16 u16(const QByteArray &b, qint64 at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}
inline quint64 u64(const QByteArray &b, qint64 at)
{
    return qFromLittleEndian<quint64>(b.constData() + at);
}

// The chunks between `from` and `to`, one level deep.
inline std::vector<Chunk> chunks(const QByteArray &b, qint64 from, qint64 to)
{
    std::vector<Chunk> out;
    qint64 at = from;
    while (at + 8 <= to) {
        Chunk c{b.mid(at, 4), {}, at, u32(b, at + 4)};
        if (c.id == "RIFF" || c.id == "LIST")
            c.form = b.mid(at + 8, 4);
        out.push_back(c);
        at += 8 + c.size + (c.size & 1);
    }
    return out;
}

// The first chunk with that id (or LIST form) below a chunk, searched
// depth-first.
inline bool find(const QByteArray &b, const Chunk &in, const QByteArray &id, Chunk &found)
{
    const qint64 start = in.offset + 8 + (in.form.isEmpty() ? 0 : 4);
    for (const Chunk &c : chunks(b, start, in.offset + 8 + in.size)) {
        if (c.id == id || c.form == id) {
            found = c;
            return true;
        }
        if (!c.form.isEmpty() && find(b, c, id, found))
            return true;
    }
    return false;
}

// A 24-bit BMP frame of one colour with a marker pixel, in the writer's
// own BMP layout.
inline QByteArray frame(int w, int h, QColor c, int marker = 0)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    img.setPixel(0, 0, qRgb(marker & 0xFF, (marker >> 8) & 0xFF, 7));
    return pictureio::encodePicture(img, pictureio::Bmp, 0);
}

} // namespace avi
