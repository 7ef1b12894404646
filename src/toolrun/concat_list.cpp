/*
 * Writes a concat demuxer list, one quoted file line per path, and builds the input options that
 * read it.
 */
#include "toolrun/concat_list.h"

#include "platform/own_files.h"

namespace concatlist {

QString line(const QString &path)
{
    QString escaped = path;
    // Each ' closes the quoting, adds \' and reopens it: it's becomes 'it'\''s'.
    escaped.replace(u'\'', QStringLiteral("'\\''"));
    return QStringLiteral("file '") + escaped + u'\'';
}

QString text(const QStringList &paths)
{
    QString out;
    for (const QString &p : paths)
        out += line(p) + QStringLiteral("\r\n");
    return out;
}

bool write(const QString &listFile, const QStringList &paths)
{
    return ownfiles::replace(listFile, text(paths).toUtf8(), true) == 0;
}

QString input(const QString &listFile, bool safe0)
{
    return (safe0 ? QStringLiteral("-safe 0 ") : QString()) + QStringLiteral("-f concat -i \"") +
           listFile + u'"';
}

} // namespace concatlist
