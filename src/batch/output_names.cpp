/*
 * Chooses output paths for a batch and checks file names against what the file system can hold.
 * freeOutputPath asks a caller-supplied predicate and adds a "(n)" counter until a path is free.
 * Both length checks share nameLimit, which asks the nearest existing directory for its
 * name-length maximum.
 */
#include "batch/output_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <climits>
#include <unistd.h>

namespace batch {

QString freeOutputPath(const QString &path, const std::function<bool(const QString &)> &taken)
{
    // With no predicate given, the path is returned unchanged.
    if (!taken || !taken(path))
        return path;
    const QFileInfo fi(path);
    // The folder keeps its trailing separator: "/out/a.b.mp4" gives folder "/out/", base "a.b" and
    // suffix ".mp4", so the first candidate is "/out/a.b(2).mp4".
    const QString folder = path.left(path.size() - fi.fileName().size());
    const QString base = fi.completeBaseName();
    const QString suffix = fi.suffix().isEmpty() ? QString() : u'.' + fi.suffix();
    for (int n = 2;; ++n) {
        const QString candidate = folder + base + u'(' + QString::number(n) + u')' + suffix;
        if (!taken(candidate))
            return candidate;
    }
}

namespace {

long nameLimit(const QString &folder)
{
    QString probe = folder;
    // Climbs until a directory exists, or stops at the root, where absolutePath returns the same
    // text.
    while (!probe.isEmpty() && !QFileInfo(probe).isDir()) {
        const QString up = QFileInfo(probe).absolutePath();
        if (up == probe)
            break;
        probe = up;
    }
    // pathconf returns -1 when it fails or has no limit; any value not above zero falls back to
    // NAME_MAX.
    const long limit = probe.isEmpty() ? -1 : ::pathconf(QFile::encodeName(probe).constData(), _PC_NAME_MAX);
    return limit > 0 ? limit : NAME_MAX;
}

} // namespace

bool fileNameTooLong(const QString &folder, const QString &fileName)
{
    const QByteArray name = QFile::encodeName(fileName);
    const QByteArray whole = QFile::encodeName(QDir(folder).absoluteFilePath(fileName));
    // Both lengths are in bytes of the local file-name encoding; the whole path must stay below
    // PATH_MAX.
    return name.size() > nameLimit(folder) || whole.size() >= PATH_MAX;
}

QString firstNameTooLong(const QString &folder, const QStringList &fileNames)
{
    const long limit = nameLimit(folder);
    const QByteArray base = QFile::encodeName(QDir(folder).absolutePath() + u'/');
    for (const QString &n : fileNames) {
        const QByteArray name = QFile::encodeName(n);
        if (name.size() > limit || base.size() + name.size() >= PATH_MAX)
            return n;
    }
    return {};
}

} // namespace batch
