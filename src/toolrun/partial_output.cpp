#include "toolrun/partial_output.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace partialout {

namespace {

const QString kPrefix = QStringLiteral(".tandemix-part-");
constexpr int kHexDigits = 16;

// Writes what the system still holds of a file (or a folder's entries) to
// the disk, so that a power cut after the rename cannot leave an empty or
// half-written file under the final name.
void flush(const QString &path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

QString partPath(const QString &finalPath)
{
    const QFileInfo fi(finalPath);
    const QString name = fi.fileName();
    const QString folder = finalPath.left(finalPath.size() - name.size());
    const QByteArray hash =
        QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(kHexDigits);
    const QString suffix = fi.suffix();
    return folder + kPrefix + QString::fromLatin1(hash) + (suffix.isEmpty() ? QString() : u'.' + suffix);
}

bool isPartName(const QString &fileName)
{
    // Our hidden name, or the temporary written beside it (one
    // more leading dot); after the hex digits only the end or a dot.
    static const QRegularExpression ours(QStringLiteral("^\\.?\\.tandemix-part-[0-9a-f]{%1}(\\..*)?$").arg(kHexDigits),
                                         QRegularExpression::DotMatchesEverythingOption);
    return ours.match(fileName).hasMatch();
}

bool commit(const QString &partPath, const QString &finalPath)
{
    const QFileInfo part(partPath);
    if (!part.isFile() || part.isSymLink()) {
        drop(partPath);
        return false;
    }
    flush(partPath, 0);
    if (std::rename(QFile::encodeName(partPath).constData(), QFile::encodeName(finalPath).constData()) != 0) {
        drop(partPath);
        return false;
    }
    flush(QFileInfo(finalPath).absolutePath(), O_DIRECTORY);
    return true;
}

void drop(const QString &partPath)
{
    const QFileInfo fi(partPath);
    if (isPartName(fi.fileName()) && (fi.isFile() || fi.isSymLink()))
        QFile::remove(partPath);
}

QStringList sweep(const QString &folder, const QSet<QString> &keep)
{
    QStringList removed;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return removed;
    const QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList({kPrefix + u'*', u'.' + kPrefix + u'*'},
                          QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &fi : entries) {
        if (fi.isDir() && !fi.isSymLink())
            continue;
        if (keep.contains(QDir::cleanPath(fi.absoluteFilePath())))
            continue;
        if (isPartName(fi.fileName()) && QFile::remove(fi.absoluteFilePath()))
            removed << fi.fileName();
    }
    return removed;
}

} // namespace partialout
