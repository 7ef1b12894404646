#include "platform/run_values.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/folders.h"
#include "platform/own_files.h"
#include "platform/store_files.h"

namespace runvalues {
namespace {

using settings::WriteError;
using settings::WriteResult;
using storefiles::failure;
using storefiles::Fd;
using storefiles::openRetrying;
using storefiles::systemFailure;

// A status is a line of text; anything far larger is no value of ours.
constexpr qint64 kMaxValueBytes = 64 * 1024;
// Names tried for the folder: another user may have taken the first in a
// temp folder all users share.
constexpr int kFolderNames = 8;

bool validKey(const QString &key)
{
    if (key.isEmpty() || key.size() > 64)
        return false;
    for (const QChar c : key)
        if (c.unicode() > 127 || !c.isLetterOrNumber())
            return false;
    return true;
}

// A folder in memory where there is one: $XDG_RUNTIME_DIR when it is a
// folder of the user's, else the shared memory folder every Linux system
// has. Only then the temp folder, whose disk a replacement of a file may
// have to reach.
QByteArray baseFolder()
{
    QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    while (runtime.size() > 1 && runtime.endsWith('/'))
        runtime.chop(1);
    struct stat st {};
    if (runtime.startsWith('/') && ::stat(runtime.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
        st.st_uid == ::geteuid())
        return runtime;
    // Shared by all users: only with the sticky bit, which keeps the
    // others from removing or replacing what is ours there.
    if (::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) &&
        ::access("/dev/shm", W_OK | X_OK) == 0)
        return "/dev/shm";
    return QFile::encodeName(folders::tempDir());
}

enum class Look { Own, Missing, Foreign };

// A folder of ours: the user's, itself no link, closed to everyone else.
Look look(const QByteArray &dir)
{
    struct stat st {};
    if (::lstat(dir.constData(), &st) != 0)
        return errno == ENOENT ? Look::Missing : Look::Foreign;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0 ? Look::Own : Look::Foreign;
}

// Where the folder is or would be made: the first of its names that is
// ours or free. `make` makes it; without it, a free name means that
// nothing has been written yet (nothing: the result's folder is empty).
struct Folder
{
    QByteArray path;
    WriteResult error;
};

QByteArray firstName(const QByteArray &base, const QString &app)
{
    return base + "/tandemix-" +
           QCryptographicHash::hash(settings::filePath(app).toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
}

Folder findFolder(const QString &app, bool make)
{
    const QByteArray base = baseFolder();
    const QByteArray stem = firstName(base, app);
    for (int k = 0; k < kFolderNames; ++k) {
        const QByteArray dir = k == 0 ? stem : stem + '-' + QByteArray::number(k);
        switch (look(dir)) {
        case Look::Own:
            return {dir, {}};
        case Look::Foreign:
            continue;
        case Look::Missing:
            if (!make)
                return {};
            int made = ::mkdir(dir.constData(), 0700);
            if (made != 0 && errno == ENOENT && folders::makePath(QFile::decodeName(base)))
                made = ::mkdir(dir.constData(), 0700);
            const int e = made == 0 ? 0 : errno;
            const Look now = look(dir);
            if (now == Look::Own)
                return {dir, {}};
            if (now == Look::Missing)
                return {{}, systemFailure(e ? e : ENOENT)};
            continue;
        }
    }
    return {{}, failure(WriteError::FolderNotOwn)};
}

WriteResult logged(const QString &key, const WriteResult &r)
{
    if (!r.ok())
        qWarning().noquote() << "running values: not written:" << key << "-" << settings::causeText(r)
                             << (r.systemError ? QString::fromLocal8Bit(std::strerror(r.systemError)) : QString());
    return r;
}

} // namespace

QString folderPath(const QString &app)
{
    const Folder f = findFolder(app, false);
    return QFile::decodeName(f.path.isEmpty() ? firstName(baseFolder(), app) : f.path);
}

settings::Lookup lookup(const QString &key, const QString &app)
{
    settings::Lookup l;
    if (!validKey(key)) {
        l.readable = true;
        return l;
    }
    const Folder f = findFolder(app, false);
    if (f.path.isEmpty()) {
        // No folder yet: nothing written. Only other users' folders in
        // every place: nothing can be known.
        l.readable = f.error.ok();
        return l;
    }
    const Fd fd(openRetrying((f.path + '/' + key.toLatin1()).constData(),
                             O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    if (!fd.valid()) {
        l.readable = errno == ENOENT;
        return l;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxValueBytes)
        return l;
    QByteArray bytes;
    if (storefiles::readAtMost(fd.get(), kMaxValueBytes, st.st_size, bytes) != 0 || bytes.size() > kMaxValueBytes)
        return l;
    l.readable = true;
    l.found = true;
    l.value = QString::fromUtf8(bytes);
    return l;
}

QString get(const QString &key, const QString &defaultValue, const QString &app)
{
    const settings::Lookup l = lookup(key, app);
    return l.found ? l.value : defaultValue;
}

WriteResult set(const QString &key, const QString &value, const QString &app)
{
    if (!validKey(key))
        return logged(key, failure(WriteError::Failed, EINVAL));
    const QByteArray bytes = value.toUtf8();
    if (bytes.size() > kMaxValueBytes)
        return logged(key, failure(WriteError::TooLarge));
    const Folder f = findFolder(app, true);
    if (f.path.isEmpty())
        return logged(key, f.error);
    // A name of this write's own: the writer's process and a count. One of
    // that name was left by a killed process of the same number.
    static std::atomic<quint64> count{0};
    const QByteArray temp = f.path + "/." + key.toLatin1() + '.' + QByteArray::number(qint64(::getpid())) + '.' +
                            QByteArray::number(++count);
    constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
    int raw = openRetrying(temp.constData(), kCreate, 0600);
    if (raw < 0 && errno == EEXIST && ::unlink(temp.constData()) == 0)
        raw = openRetrying(temp.constData(), kCreate, 0600);
    if (raw < 0)
        return logged(key, systemFailure(errno));
    int error = ownfiles::writeAll(raw, bytes.constData(), bytes.size());
    // The value lives as long as the batch: it is not flushed to the disk.
    if (::close(raw) != 0 && !error && errno != EINTR)
        error = errno;
    if (!error && ::rename(temp.constData(), (f.path + '/' + key.toLatin1()).constData()) != 0)
        error = errno;
    if (error) {
        ::unlink(temp.constData());
        return logged(key, systemFailure(error));
    }
    return {};
}

WriteResult remove(const QString &key, const QString &app)
{
    if (!validKey(key))
        return {};
    const Folder f = findFolder(app, false);
    if (f.path.isEmpty())
        return f.error.ok() ? WriteResult() : logged(key, f.error);
    if (::unlink((f.path + '/' + key.toLatin1()).constData()) != 0 && errno != ENOENT)
        return logged(key, systemFailure(errno));
    return {};
}

void removeLeftovers(const QString &app)
{
    const Folder f = findFolder(app, false);
    if (f.path.isEmpty())
        return;
    DIR *dir = ::opendir(f.path.constData());
    if (!dir)
        return;
    while (const dirent *e = ::readdir(dir)) {
        // ".<key>.<process>.<count>"
        const QByteArray name(e->d_name);
        const QList<QByteArray> parts = name.split('.');
        if (parts.size() != 4 || !parts[0].isEmpty())
            continue;
        bool ok = false;
        const qint64 pid = parts[2].toLongLong(&ok);
        if (ok && pid > 0 && pid != qint64(::getpid()) && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            ::unlink((f.path + '/' + name).constData());
    }
    ::closedir(dir);
}

} // namespace runvalues
