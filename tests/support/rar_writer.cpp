/*
 * Builds version-4 RAR archives byte by byte. put16 and put32 write little-endian values, and
 * block wraps a header body with its type, flags, size and 16-bit header CRC. stored chains the
 * marker, the archive header, one file header plus raw data per entry, and the end block; crc32
 * serves both the header CRCs and the data CRCs.
 */
#include "support/rar_writer.h"

#include <QtEndian>
#include <array>

namespace rar {
namespace {

void put16(QByteArray &b, quint16 v)
{
    b.append(char(v & 0xff)).append(char(v >> 8));
}

void put32(QByteArray &b, quint32 v)
{
    put16(b, quint16(v & 0xffff));
    put16(b, quint16(v >> 16));
}

// A block: the header CRC (low 16 bits of the CRC-32 of everything after
// it), then type, flags, size and the rest of the header.
QByteArray block(quint8 type, quint16 flags, const QByteArray &rest)
{
    QByteArray h;
    h.append(char(type));
    put16(h, flags);
    // The size counts the CRC (2), the type (1), the flags (2), this field (2) and the rest; an
    // empty rest gives 7.
    put16(h, quint16(2 + 1 + 2 + 2 + rest.size()));
    h += rest;
    QByteArray out;
    // The CRC covers the type through the end of rest, so it is computed before being put in
    // front.
    put16(out, quint16(crc32(h) & 0xffff));
    return out + h;
}

// 2024-01-02 03:04:06 in the DOS form.
constexpr quint32 kDosTime = (quint32(2024 - 1980) << 25) | (1u << 21) | (2u << 16) | (3u << 11)
                             | (4u << 5) | (6u / 2);

constexpr quint16 kLongBlock = 0x8000;
constexpr quint16 kDirectory = 0x00e0;
constexpr quint8 kHostUnix = 3;
constexpr quint8 kStored = 0x30;

} // namespace

quint32 crc32(const QByteArray &data)
{
    // The table is built once, on the first call; the running value starts at all ones and is
    // inverted at the end.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 c = 0xffffffffu;
    for (char ch : data)
        c = table[(c ^ quint8(ch)) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

QByteArray stored(const QList<Entry> &entries)
{
    QByteArray out("Rar!\x1a\x07\x00", 7);
    QByteArray mainRest;
    put16(mainRest, 0); // reserved
    put32(mainRest, 0); // reserved
    out += block(0x73, 0, mainRest);
    for (const Entry &e : entries) {
        // Folders carry no data even when some was given, so their sizes and CRC are those of an
        // empty array.
        const QByteArray data = e.kind == Entry::Folder ? QByteArray() : e.data;
        quint32 mode = e.mode & 07777;
        // Example: mode 020644 keeps all its bits, while 0644 becomes 0100644 for a File, 040644
        // for a Folder and 0120644 for a Link.
        if (e.mode & 0170000)
            mode = e.mode; // a kind of its own (a device, a pipe)
        else if (e.kind == Entry::File)
            mode |= 0100000;
        else if (e.kind == Entry::Folder)
            mode |= 0040000;
        else
            mode |= 0120000;
        QByteArray rest;
        put32(rest, quint32(data.size())); // packed size
        put32(rest, quint32(data.size())); // unpacked size
        rest.append(char(kHostUnix));
        // badCrc XORs a fixed non-zero pattern into the CRC, so the stored value cannot equal the
        // data's.
        put32(rest, crc32(data) ^ (e.badCrc ? 0x5a5a5a5au : 0));
        put32(rest, kDosTime);
        rest.append(char(20)); // version needed: 2.0
        rest.append(char(kStored));
        put16(rest, quint16(e.name.size()));
        put32(rest, mode);
        rest += e.name;
        // Every file header gets the long-block flag; only folders get the directory bits as well.
        const quint16 flags = kLongBlock | (e.kind == Entry::Folder ? kDirectory : 0);
        out += block(0x74, flags, rest);
        out += data;
    }
    out += block(0x7b, 0x4000, QByteArray());
    return out;
}

} // namespace rar
