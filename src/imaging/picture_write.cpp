// Writing a file beside its final name and renaming it over it, with the
// record of the writes that met a full disk.
#include "imaging/picture_io.h"

#include "platform/own_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>

namespace pictureio {

namespace {

// A test hook: the next `count` writes fail, as DiskFull or as Failed. An empty folder means any
// write can be hit.
struct WriteFault
{
    int count = 0;
    bool diskFull = true;
    QString folder; // only writes into this folder fail (empty: every write)
};

WriteFault &writeFault()
{
    static WriteFault f;
    return f;
}

WriteResult fromErrno(int err)
{
    // ENOSPC (no space left) and EDQUOT (quota exceeded) both count as a full disk; any other
    // error becomes Failed.
    return (err == ENOSPC || err == EDQUOT) ? WriteResult::DiskFull : WriteResult::Failed;
}

} // namespace

void failNextWritesForTesting(int count, bool diskFull, const QString &onlyInFolder)
{
    // The folder is stored cleaned and absolute, so that writeFileOnce can compare it with the
    // cleaned folder of each path.
    writeFault() = {count, diskFull,
                    onlyInFolder.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(onlyInFolder).absoluteFilePath())};
}

namespace {

QMutex &diskFullMutex()
{
    static QMutex m;
    return m;
}

// A single record shared by every thread. It is read and written only under diskFullMutex.
DiskFullWrites &diskFullWrites()
{
    static DiskFullWrites d;
    return d;
}

WriteResult writeFileOnce(const QString &path, const QByteArray &bytes)
{
    if (path.isEmpty())
        return WriteResult::Failed;
    if (writeFault().count > 0 &&
        (writeFault().folder.isEmpty() || QDir::cleanPath(QFileInfo(path).absolutePath()) == writeFault().folder)) {
        // Each matching write uses up one fault: with count 2, the next two writes into that
        // folder fail, and the third goes to disk.
        --writeFault().count;
        return writeFault().diskFull ? WriteResult::DiskFull : WriteResult::Failed;
    }
    const int error = ownfiles::replace(path, bytes);
    return error == 0 ? WriteResult::Ok : fromErrno(error);
}

} // namespace

WriteResult writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    // Only DiskFull is recorded; any other failure is just returned.
    const WriteResult result = writeFileOnce(path, bytes);
    if (result == WriteResult::DiskFull)
        noteDiskFull(path);
    return result;
}

void noteDiskFull(const QString &path)
{
    QMutexLocker lock(&diskFullMutex());
    ++diskFullWrites().count;
    diskFullWrites().lastFolder = QDir::cleanPath(QFileInfo(path).absolutePath());
}

DiskFullWrites diskFullWritesSoFar()
{
    QMutexLocker lock(&diskFullMutex());
    // Returns a copy, so the caller never holds the shared record outside the lock.
    return diskFullWrites();
}

bool sameFile(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QFileInfo fa(a), fb(b);
    // When both files exist, links and ".." resolve to one canonical path; otherwise only the
    // absolute spellings are compared. An empty path never matches anything.
    if (fa.exists() && fb.exists())
        return fa.canonicalFilePath() == fb.canonicalFilePath();
    return fa.absoluteFilePath() == fb.absoluteFilePath();
}

void dropStaleOutput(const QString &output, const QStringList &inputs)
{
    if (output.isEmpty())
        return;
    // When the output is one of the inputs, it is kept, so that a failed step never deletes its
    // own source.
    for (const QString &in : inputs)
        if (sameFile(output, in))
            return;
    if (QFileInfo(output).isFile())
        QFile::remove(output);
}

} // namespace pictureio
