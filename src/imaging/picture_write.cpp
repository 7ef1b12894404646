// Writing a file beside its final name and renaming it over it, with the
// record of the writes that met a full disk.
#include "imaging/picture_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pictureio {

namespace {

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
    return (err == ENOSPC || err == EDQUOT) ? WriteResult::DiskFull : WriteResult::Failed;
}

} // namespace

int createBeside(const QString &path, QByteArray &tempName, QByteArray &finalName)
{
    QFileInfo info(path);
    // Replace the file a link points to, not the link.
    if (info.isSymLink() && !info.symLinkTarget().isEmpty())
        info = QFileInfo(info.symLinkTarget());
    if (path.isEmpty() || info.isDir()) {
        errno = EISDIR;
        return -1;
    }
    finalName = QFile::encodeName(info.absoluteFilePath());
    QByteArray name = QFile::encodeName(info.fileName());
    if (name.size() > 200)
        name = "tandemix";
    tempName = QFile::encodeName(info.absolutePath()) + "/." + name + ".XXXXXX";
    const int fd = mkstemp(tempName.data());
    if (fd < 0)
        return -1;
    mode_t mode;
    struct stat st;
    if (::stat(finalName.constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    return fd;
}

void removeWithTemporaries(const QString &path)
{
    const QFileInfo info(path);
    QFile::remove(path);
    const QByteArray name = QFile::encodeName(info.fileName());
    const QString stem = name.size() > 200 ? QStringLiteral("tandemix") : info.fileName();
    // mkstemp's six characters behind the name.
    const QRegularExpression temporary(QStringLiteral("^\\.") + QRegularExpression::escape(stem) +
                                       QStringLiteral("\\.[A-Za-z0-9]{6}$"));
    const QDir folder = info.absoluteDir();
    for (const QString &f : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (temporary.match(f).hasMatch())
            QFile::remove(folder.filePath(f));
}

void failNextWritesForTesting(int count, bool diskFull, const QString &onlyInFolder)
{
    writeFault() = {count, diskFull,
                    onlyInFolder.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(onlyInFolder).absoluteFilePath())};
}

namespace {

QMutex &diskFullMutex()
{
    static QMutex m;
    return m;
}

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
        --writeFault().count;
        return writeFault().diskFull ? WriteResult::DiskFull : WriteResult::Failed;
    }
    QByteArray temp, target;
    const int fd = createBeside(path, temp, target);
    if (fd < 0)
        return fromErrno(errno);

    int error = 0;
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(std::min<qint64>(left, 1 << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        data += n;
        left -= n;
    }
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temp.constData(), target.constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp.constData());
        return fromErrno(error);
    }
    return WriteResult::Ok;
}

} // namespace

WriteResult writeFileAtomically(const QString &path, const QByteArray &bytes)
{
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
    return diskFullWrites();
}

bool sameFile(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QFileInfo fa(a), fb(b);
    if (fa.exists() && fb.exists())
        return fa.canonicalFilePath() == fb.canonicalFilePath();
    return fa.absoluteFilePath() == fb.absoluteFilePath();
}

void dropStaleOutput(const QString &output, const QStringList &inputs)
{
    if (output.isEmpty())
        return;
    for (const QString &in : inputs)
        if (sameFile(output, in))
            return;
    if (QFileInfo(output).isFile())
        QFile::remove(output);
}

} // namespace pictureio
