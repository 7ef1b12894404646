#include "platform/own_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ownfiles {

namespace {

// The name the temporary beside a file starts from: a name near the file
// system's limit leaves no room for the dot and mkstemp's characters.
QByteArray stemOf(const QString &fileName)
{
    const QByteArray name = QFile::encodeName(fileName);
    return name.size() > 200 ? QByteArrayLiteral("tandemix") : name;
}

int modeFor(const QByteArray &finalName, int mode)
{
    if (mode >= 0)
        return mode & 07777;
    struct stat st;
    if (::lstat(finalName.constData(), &st) == 0 && S_ISREG(st.st_mode))
        return int(st.st_mode & 07777);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return int(0666 & ~mask);
}

// Closes a file createBeside() made and renames it over `path`, unless
// `error` already tells of a failure; the file goes on any failure.
int finish(int fd, int error, const QByteArray &tempName, const QString &path)
{
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        ::unlink(tempName.constData());
        return error;
    }
    return renameOver(tempName, path);
}

} // namespace

int writeAll(int fd, const char *data, qint64 left)
{
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(std::min<qint64>(left, 1 << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // A write that takes nothing: no room left.
        if (n == 0)
            return ENOSPC;
        data += n;
        left -= n;
    }
    return 0;
}

int createBeside(const QString &path, QByteArray &tempName, int mode)
{
    if (path.isEmpty()) {
        errno = ENOENT;
        return -1;
    }
    const QFileInfo info(path);
    const QByteArray finalName = QFile::encodeName(info.absoluteFilePath());
    struct stat st;
    // lstat: a link to a folder is a name like any other and is replaced.
    if (::lstat(finalName.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return -1;
    }
    tempName = QFile::encodeName(info.absolutePath()) + "/." + stemOf(info.fileName()) + ".XXXXXX";
    // mkstemp makes the name with O_EXCL: a link planted under it fails it.
    const int fd = ::mkostemp(tempName.data(), O_CLOEXEC);
    if (fd < 0)
        return -1;
    ::fchmod(fd, mode_t(modeFor(finalName, mode)));
    return fd;
}

int renameOver(const QByteArray &tempName, const QString &path)
{
    if (::rename(tempName.constData(), QFile::encodeName(QFileInfo(path).absoluteFilePath()).constData()) == 0)
        return 0;
    const int error = errno;
    ::unlink(tempName.constData());
    return error;
}

int replace(const QString &path, const QByteArray &bytes, bool durable)
{
    QByteArray temp;
    const int fd = createBeside(path, temp);
    if (fd < 0)
        return errno;
    int error = writeAll(fd, bytes.constData(), bytes.size());
    if (error == 0 && durable && ::fsync(fd) != 0)
        error = errno;
    return finish(fd, error, temp, path);
}

int copyInto(const QString &source, const QString &target, int mode)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return ENOENT;
    QByteArray temp;
    const int fd = createBeside(target, temp, mode);
    if (fd < 0)
        return errno;
    int error = 0;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(chunk.data(), chunk.size());
        if (n < 0)
            error = EIO;
        if (n <= 0)
            break;
        error = writeAll(fd, chunk.constData(), n);
        if (error != 0)
            break;
    }
    return finish(fd, error, temp, target);
}

int createNew(const QString &path, int mode)
{
    return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  mode_t(mode));
}

bool dropLink(const QString &path)
{
    if (path.isEmpty() || QDir::isRelativePath(path))
        return false;
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::lstat(name.constData(), &st) != 0)
        return false;
    const bool link = S_ISLNK(st.st_mode) || (S_ISREG(st.st_mode) && st.st_nlink > 1);
    return link && ::unlink(name.constData()) == 0;
}

void removeWithTemporaries(const QString &path)
{
    const QFileInfo info(path);
    QFile::remove(path);
    // mkstemp's six characters behind the name.
    const QRegularExpression temporary(QStringLiteral("^\\.") +
                                       QRegularExpression::escape(QFile::decodeName(stemOf(info.fileName()))) +
                                       QStringLiteral("\\.[A-Za-z0-9]{6}$"));
    const QDir folder = info.absoluteDir();
    for (const QString &f : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (temporary.match(f).hasMatch())
            QFile::remove(folder.filePath(f));
}

} // namespace ownfiles
