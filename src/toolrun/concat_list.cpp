#include "toolrun/concat_list.h"

#include <QSaveFile>

namespace concatlist {

QString line(const QString &path)
{
    QString escaped = path;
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
    QSaveFile f(listFile);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = text(paths).toUtf8();
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

QString input(const QString &listFile, bool safe0)
{
    return (safe0 ? QStringLiteral("-safe 0 ") : QString()) + QStringLiteral("-f concat -i \"") +
           listFile + u'"';
}

} // namespace concatlist
