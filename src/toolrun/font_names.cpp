/*
 * Reads a font file's family name by walking its binary tables with bounds-checked big-endian
 * reads. GetFontFamilyName maps the file, or reads it whole when mapping fails, and wraps the
 * bytes in Bytes. For a collection it tries each face offset in turn. familyOfFace finds the name
 * table in a face's table directory and returns the first record with name id 1 that decodes,
 * through decodeRecord, to non-blank text.
 */
#include "toolrun/font_names.h"

#include <QFile>
#include <QStringDecoder>
#include <QtEndian>

#include "platform/folders.h"

// Reverses the byte order of the value with qbswap; SwapInt does the same for 16 bits.
void SwapLong(quint32 &value)
{
    value = qbswap(value);
}

void SwapInt(quint16 &value)
{
    value = qbswap(value);
}

namespace {

// A read-only view of the file with checked big-endian reads: every read
// says whether it was inside the file.
class Bytes
{
public:
    Bytes(const uchar *data, qint64 size) : m_data(data), m_size(size) {}

    bool has(qint64 offset, qint64 length) const
    {
        // The check is written as length <= size - offset so that it cannot overflow; for a
        // 100-byte file, has(98, 2) holds and has(99, 2) fails.
        return offset >= 0 && length >= 0 && offset <= m_size && length <= m_size - offset;
    }
    bool u16(qint64 offset, quint16 &v) const
    {
        if (!has(offset, 2))
            return false;
        v = qFromBigEndian<quint16>(m_data + offset);
        return true;
    }
    bool u32(qint64 offset, quint32 &v) const
    {
        if (!has(offset, 4))
            return false;
        v = qFromBigEndian<quint32>(m_data + offset);
        return true;
    }
    QByteArrayView view(qint64 offset, qint64 length) const
    {
        return has(offset, length) ? QByteArrayView(m_data + offset, length) : QByteArrayView();
    }

private:
    const uchar *m_data;
    qint64 m_size;
};

// Packs four characters into the 32-bit value that a tag has when read big-endian from the file,
// with the first character in the top byte.
constexpr quint32 tag(const char (&t)[5])
{
    return (quint32(uchar(t[0])) << 24) | (quint32(uchar(t[1])) << 16) |
           (quint32(uchar(t[2])) << 8) | quint32(uchar(t[3]));
}

// Falls back to Latin-1 when the platform has no Mac Roman codec or the decode reports an error,
// so some text always comes back.
QString macRoman(QByteArrayView raw)
{
    QStringDecoder d("macintosh");
    if (d.isValid()) {
        const QString s = d.decode(raw);
        if (!d.hasError())
            return s;
    }
    return QString::fromLatin1(raw);
}

QString decodeRecord(quint16 platform, quint16 encoding, QByteArrayView raw)
{
    switch (platform) {
    case 0: // Unicode
    case 3: // Windows: UTF-16BE for every encoding in use (symbol, UCS-2, UCS-4)
        // UTF-16 needs whole two-byte units, so an odd length gives no name and the search moves
        // on.
        if (raw.size() % 2 != 0)
            return {};
        return QStringDecoder(QStringDecoder::Utf16BE).decode(raw);
    case 1: // Macintosh
        // Only Mac encoding 0 is read; any other Mac encoding gives an empty name, and the next
        // record is tried.
        return encoding == 0 ? macRoman(raw) : QString();
    default:
        return {};
    }
}

// The family name of the face whose offset table starts at `face`.
QString familyOfFace(const Bytes &b, qint64 face)
{
    quint32 version = 0;
    quint16 numTables = 0;
    if (!b.u32(face, version) || !b.u16(face + 4, numTables))
        return {};
    // Only these three version values are accepted; any other value, such as a stray face offset
    // in a collection, gives no name.
    if (version != 0x00010000 && version != tag("OTTO") && version != tag("true"))
        return {};
    for (quint32 t = 0; t < numTables; ++t) {
        // The table directory starts 12 bytes into the face, with 16 bytes per entry: the tag at
        // +0, the offset at +8 and the length at +12.
        const qint64 entry = face + 12 + qint64(t) * 16;
        quint32 entryTag = 0, offset = 0, length = 0;
        if (!b.u32(entry, entryTag) || !b.u32(entry + 8, offset) || !b.u32(entry + 12, length))
            return {};
        if (entryTag != tag("name") || offset == 0)
            continue;
        quint16 count = 0, storage = 0;
        if (!b.u16(offset + 2, count) || !b.u16(offset + 4, storage))
            continue;
        // String data begins at the table offset plus its storage field, and each record's string
        // offset counts from there.
        const qint64 strings = qint64(offset) + storage;
        for (quint32 r = 0; r < count; ++r) {
            // Records follow the 6-byte table header at 12 bytes each: platform at +0, encoding at
            // +2, name id at +6, length at +8 and string offset at +10.
            const qint64 rec = qint64(offset) + 6 + qint64(r) * 12;
            quint16 platform = 0, encoding = 0, nameId = 0, len = 0, strOffset = 0;
            // A record that runs past the end of the file stops the search in this table, and the
            // next table entry is tried.
            if (!b.u16(rec, platform) || !b.u16(rec + 2, encoding) || !b.u16(rec + 6, nameId)
                || !b.u16(rec + 8, len) || !b.u16(rec + 10, strOffset))
                break;
            if (nameId != 1 || len == 0)
                continue;
            // view returns empty for a string outside the file, so such a record is skipped.
            const QByteArrayView raw = b.view(strings + strOffset, len);
            if (raw.isEmpty())
                continue;
            const QString name = decodeRecord(platform, encoding, raw).trimmed();
            if (!name.isEmpty())
                return name;
        }
    }
    return {};
}

} // namespace

QString GetFontFamilyName(const QString &path)
{
    // A pipe or a device is no font and would hold the open for ever.
    if (!folders::regularFileSize(path))
        return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const qint64 size = f.size();
    // Fewer than 12 bytes cannot hold a face's header, whose table count alone sits at offset 4.
    if (size < 12)
        return {};
    // Mapping reads only the pages the tables touch (CJK collections are
    // tens of megabytes).
    QByteArray copy;
    // The mapping stays valid while f is open, which lasts to the return; in the fall-back, copy
    // owns the bytes that Bytes points into.
    const uchar *data = f.map(0, size);
    if (!data) {
        copy = f.readAll();
        if (copy.size() != size)
            return {};
        data = reinterpret_cast<const uchar *>(copy.constData());
    }
    const Bytes b(data, size);

    quint32 version = 0;
    // The size is at least 12 here, so this read always succeeds.
    b.u32(0, version);
    if (version == tag("ttcf")) {
        quint32 faces = 0;
        if (!b.u32(8, faces))
            return {};
        for (quint32 i = 0; i < faces; ++i) {
            quint32 face = 0;
            // Face offsets follow the 12-byte collection header at four bytes each; an offset past
            // the end of the file stops the search.
            if (!b.u32(12 + qint64(i) * 4, face))
                return {};
            const QString name = familyOfFace(b, face);
            if (!name.isEmpty())
                return name;
        }
        return {};
    }
    return familyOfFace(b, 0);
}
