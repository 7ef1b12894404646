#pragma once
// Writes small RAR archives (the version-4 format, every entry stored
// without compression) for the update tests: plain files, folders and
// links, with any name, Unix modes and, on request, a wrong data CRC.
#include <QByteArray>
#include <QList>

namespace rar {

struct Entry
{
    enum Kind { File, Folder, Link };
    QByteArray name;
    // The file's bytes; for a link, the path it points to.
    QByteArray data;
    Kind kind = File;
    // Permission bits; with file-kind bits of its own (020644) the entry is
    // stored as that kind.
    quint32 mode = 0644;
    // Stores a CRC that does not match the data.
    bool badCrc = false;
};

// The whole archive: marker, archive header, one file header and its data
// per entry, end block.
QByteArray stored(const QList<Entry> &entries);

// CRC-32 as RAR (and zlib) compute it.
quint32 crc32(const QByteArray &data);

} // namespace rar
