#include "platform/settings.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QVariantMap>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/own_files.h"
#include "platform/settings_ini.h"
#include "platform/store_files.h"

namespace settings {
namespace {

using storefiles::failure;
using storefiles::Fd;
using storefiles::openRetrying;
using storefiles::systemFailure;

// The store is read only when it is a regular file of a sane size (or not
// there yet): a pipe in its place would hold every read for ever, a link to
// a device would be read until memory runs out. Such a store is treated as
// empty and never written through, and no write may make the store
// itself that large: from then on nothing could be read or written.
constexpr qint64 kMaxStoreBytes = 64 * 1024 * 1024;

// A waiting writer is woken when the lock file is closed, which every
// writer of this program does when it lets go (a killed one too). A holder
// that unlocks without closing, or one on another machine of a network
// home folder, wakes nobody: the lock is tried again this often as well.
constexpr int kLockRecheckMs = 100;

// A key as earlier builds, through QSettings, took one: no slash at either
// end, none doubled.
QString fullKey(const QString &section, const QString &key)
{
    const QString joined = section + u'/' + key;
    QString out;
    out.reserve(joined.size());
    for (const QChar c : joined) {
        if (c == u'/' && (out.isEmpty() || out.back() == u'/'))
            continue;
        out += c;
    }
    if (out.endsWith(u'/'))
        out.chop(1);
    return out;
}

// What a look at the store found. Its mode is the one a replacement takes.
struct Contents
{
    enum State {
        Missing,
        Read,
        // A pipe, a device, a folder, a file too large to read.
        NotAFile,
        // The system refused to open or read it (`error`).
        Failed,
    } state = Missing;
    QByteArray text;
    mode_t mode = 0;
    int error = 0;
};

// The store as it is on disk now. Writers replace it whole, so the file
// opened here never changes under the read and no lock is needed; the
// checks are made on the opened file, so nothing can be swapped in between
// check and read.
Contents readStore(const QByteArray &path)
{
    Contents c;
    const auto failed = [&c](int e) {
        c.state = Contents::Failed;
        c.error = e;
        return c;
    };
    // Not blocking: opening a pipe to read would wait for a writer.
    const Fd fd(openRetrying(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid()) {
        if (errno == ENOENT)
            return c;
        return failed(errno);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return failed(errno);
    c.state = Contents::NotAFile;
    if (!S_ISREG(st.st_mode) || st.st_size > kMaxStoreBytes)
        return c;
    c.mode = st.st_mode & 07777;
    // Read to the end rather than to the size: a hand edit may still be
    // growing the file, which must not pass the limit either.
    QByteArray text;
    if (const int e = storefiles::readAtMost(fd.get(), kMaxStoreBytes, st.st_size, text))
        return failed(e);
    if (text.size() > kMaxStoreBytes)
        return c;
    c.text = text;
    c.state = Contents::Read;
    return c;
}

QVariantMap parsed(const Contents &c)
{
    QVariantMap map;
    if (c.state == Contents::Read)
        settingsini::parse(c.text, map);
    return map;
}

// Puts `text` in place of the file at `target` in one step: a reader sees
// the old file or the new one, never part of one, and after a crash the
// store is one of the two, never empty. A new store gets the usual
// permissions; a replaced one keeps its mode. The new file is written
// beside the target and removes nothing but itself. In the store's own
// folder (`ownFolder`) its name is fixed: only the holder of the write
// lock writes there, so a file of that name was left by a writer that was
// killed, and goes. Anything else in that place (a folder) is not ours to
// remove. Beside a file that a link in the store's place leads to, in a
// folder of the user's, the new file gets a name of its own, made
// exclusively: no file of theirs can be in its way.
WriteResult replaceFile(const QByteArray &target, const QByteArray &text, std::optional<mode_t> keepMode,
                        bool ownFolder)
{
    if (!ownFolder) {
        const int e = ownfiles::replace(QFile::decodeName(target), text, true);
        return e ? systemFailure(e) : WriteResult();
    }
    const QByteArray temp = target + ".new";
    if (::unlink(temp.constData()) != 0 && errno != ENOENT) {
        struct stat st {};
        if (::lstat(temp.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            return failure(WriteError::Blocked, EISDIR);
        return systemFailure(errno);
    }
    // 0666: the umask takes off what it takes off any new file.
    const int raw = openRetrying(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (raw < 0)
        return systemFailure(errno);
    int error = 0;
    {
        const Fd fd(raw);
        if (keepMode && ::fchmod(fd.get(), *keepMode) != 0)
            error = errno;
        if (!error)
            error = ownfiles::writeAll(fd.get(), text.constData(), text.size());
        if (!error && ::fdatasync(fd.get()) != 0)
            error = errno;
    }
    if (!error && ::rename(temp.constData(), target.constData()) != 0)
        error = errno;
    if (error) {
        ::unlink(temp.constData());
        return systemFailure(error);
    }
    return {};
}

// The file a write replaces: the store itself, or the file a link in its
// place leads to, so that the link stays; also when that file is gone (a
// link left dangling): the write makes it where the link points.
std::optional<QByteArray> replacedFile(const QByteArray &path)
{
    if (char *real = ::realpath(path.constData(), nullptr)) {
        const QByteArray resolved(real);
        ::free(real);
        return resolved;
    }
    QByteArray at = path;
    // As many links in a row as the system itself follows.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(at.constData(), &st) != 0)
            return errno == ENOENT ? std::optional<QByteArray>(at) : std::nullopt;
        if (!S_ISLNK(st.st_mode))
            return at;
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t n = ::readlink(at.constData(), target.data(), size_t(target.size()));
        if (n < 0)
            return std::nullopt;
        target.truncate(n);
        if (!target.startsWith('/'))
            target = at.left(at.lastIndexOf('/') + 1) + target;
        at = target;
    }
    errno = ELOOP;
    return std::nullopt;
}

// Makes the folder and those above it; 0 or the system's error.
int makeFolder(const QByteArray &dir)
{
    struct stat st {};
    if (::stat(dir.constData(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT)
        return errno;
    const qsizetype slash = dir.lastIndexOf('/');
    if (slash > 0)
        if (const int e = makeFolder(dir.left(slash)))
            return e;
    if (::mkdir(dir.constData(), 0777) != 0 && errno != EEXIST)
        return errno;
    return 0;
}

// The writers' turn: an exclusive flock on a file beside the store. The
// file stays: removing it would let two writers lock two different files
// of one name. While the lock is held the file names its holder's process,
// as the lock files of earlier builds did, so that whoever looks (a person,
// a test, a writer deciding whether to wait on) can tell; it is empty for
// a moment after the lock is taken and before it is let go, so the lock
// itself is what tells whether it is held.
//
// The lock file is never opened through a link (a link there would have
// this write create or empty the file it leads to), and a file with a
// second name elsewhere is locked but never written: it may be a file of
// the user's.
class WriteLock
{
public:
    explicit WriteLock(const QByteArray &path)
    {
        constexpr int kOpen = O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
        m_fd = openRetrying(path.constData(), O_RDWR | O_CREAT | kOpen, 0666);
        if (m_fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
            // Another user's lock file, or one on a read-only disk: a lock
            // needs no more than a descriptor to read.
            const int refused = errno;
            m_fd = openRetrying(path.constData(), O_RDONLY | kOpen);
            if (m_fd < 0) {
                m_result = errno == ENOENT ? systemFailure(refused) : openFailure(path, errno);
                return;
            }
            m_named = false;
        } else if (m_fd < 0) {
            m_result = errno == ENOSPC || errno == EDQUOT ? systemFailure(errno) : openFailure(path, errno);
            return;
        }
        struct stat st {};
        if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            m_result = failure(WriteError::CannotLock, S_ISREG(st.st_mode) ? errno : EINVAL);
            return;
        }
        if (st.st_nlink != 1)
            m_named = false;
        if (!take(path))
            return;
        m_held = true;
        if (m_named) {
            // Only a name for onlookers: the lock holds without it.
            const QByteArray holder = QByteArray::number(qint64(::getpid())) + '\n';
            const bool named =
                ::ftruncate(m_fd, 0) == 0 && ::pwrite(m_fd, holder.constData(), size_t(holder.size()), 0) > 0;
            Q_UNUSED(named);
        }
    }
    WriteLock(const WriteLock &) = delete;
    WriteLock &operator=(const WriteLock &) = delete;
    ~WriteLock()
    {
        if (m_held && m_named) {
            const bool unnamed = ::ftruncate(m_fd, 0) == 0;
            Q_UNUSED(unnamed);
        }
        if (m_fd >= 0)
            ::close(m_fd); // lets go of the lock
    }
    bool held() const { return m_held; }
    WriteResult result() const { return m_result; }

private:
    static WriteResult openFailure(const QByteArray &path, int e)
    {
        struct stat st {};
        if (e == ELOOP || (::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode)))
            return failure(WriteError::LockIsLink, ELOOP);
        return failure(WriteError::CannotLock, e);
    }

    // What a waiter sees of the lock's holder: its name in the file, and
    // when and how the file was last written. Every holder writes its name
    // when it takes the lock and empties the file when it lets go, so a
    // change means the lock has changed hands.
    struct Holder
    {
        QByteArray name;
        qint64 changedNs = 0;
        qint64 size = 0;
        bool operator==(const Holder &) const = default;
    };

    Holder holder() const
    {
        Holder h;
        struct stat st {};
        if (::fstat(m_fd, &st) == 0) {
            h.changedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
            h.size = st.st_size;
        }
        char text[32];
        const ssize_t n = ::pread(m_fd, text, sizeof text, 0);
        if (n > 0)
            h.name = QByteArray(text, int(n));
        return h;
    }

    // Whether the process the holder's name gives is paused (stopped by a
    // signal, or at a debugger's stop): it would hold the lock until it is
    // resumed. A name that gives no process of this machine tells nothing.
    static bool paused(const Holder &h)
    {
        bool ok = false;
        const qint64 pid = h.name.trimmed().toLongLong(&ok);
        if (!ok || pid <= 0 || pid == qint64(::getpid()))
            return false;
        const int fd = openRetrying(QByteArray("/proc/" + QByteArray::number(pid) + "/stat").constData(),
                                    O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        char line[512];
        const ssize_t n = ::read(fd, line, sizeof line - 1);
        ::close(fd);
        if (n <= 0)
            return false;
        const QByteArray stat(line, int(n));
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0 || close + 2 >= stat.size())
            return false;
        const char state = stat[close + 2];
        return state == 'T' || state == 't';
    }

    // Takes the lock when it is free, else waits for it to be let go, for
    // at most kLockWaitMs a holder. A lock that changes hands is no stuck
    // one and is waited on, up to kLockTotalWaitMs in all; a holder that
    // is paused is not waited for.
    bool take(const QByteArray &path)
    {
        if (tryLock())
            return true;
        if (!m_result.ok())
            return false;
        // Watched before the next try, so that a release between the two
        // is not missed.
        const Fd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        if (watch.valid())
            ::inotify_add_watch(watch.get(), path.constData(), IN_CLOSE | IN_MODIFY);
        const QDeadlineTimer total(kLockTotalWaitMs);
        QDeadlineTimer turn(kLockWaitMs);
        Holder seen = holder();
        while (true) {
            if (tryLock())
                return true;
            if (!m_result.ok())
                return false;
            const Holder now = holder();
            if (!(now == seen)) {
                seen = now;
                turn.setRemainingTime(kLockWaitMs);
            }
            if (paused(now)) {
                m_result = failure(WriteError::LockHolderPaused);
                return false;
            }
            if (turn.hasExpired()) {
                m_result = failure(WriteError::LockBusy);
                return false;
            }
            if (total.hasExpired()) {
                m_result = failure(WriteError::LockContended);
                return false;
            }
            const qint64 left = std::min(turn.remainingTime(), total.remainingTime());
            pollfd p{watch.get(), POLLIN, 0};
            ::poll(&p, watch.valid() ? 1 : 0, int(std::min<qint64>(left, kLockRecheckMs)));
            if (watch.valid()) {
                alignas(inotify_event) char events[4096];
                bool written = false;
                ssize_t n;
                while ((n = ::read(watch.get(), events, sizeof events)) > 0)
                    for (ssize_t at = 0; at < n;) {
                        const auto *e = reinterpret_cast<const inotify_event *>(events + at);
                        written = written || (e->mask & IN_MODIFY);
                        at += ssize_t(sizeof(inotify_event)) + e->len;
                    }
                // Taken and let go within one look: the file reads as it
                // did, but the lock has changed hands.
                if (written)
                    turn.setRemainingTime(kLockWaitMs);
            }
        }
    }

    // One attempt; false with no result set when another process holds it.
    bool tryLock()
    {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            m_result = failure(WriteError::CannotLock, errno);
        return false;
    }

    int m_fd = -1;
    bool m_held = false;
    bool m_named = true;
    WriteResult m_result;
};

// Keys to set (with their values) or to remove (without), in one write.
using Changes = QList<std::pair<QString, std::optional<QString>>>;

// Applies the changes to the keys; whether any of them changed.
bool apply(QVariantMap &map, const Changes &changes)
{
    bool changed = false;
    for (const auto &[key, value] : changes) {
        if (!value) {
            changed = map.remove(key) > 0 || changed;
            continue;
        }
        const auto it = map.constFind(key);
        if (it != map.constEnd() && it->typeId() == QMetaType::QString && it->toString() == *value)
            continue;
        map.insert(key, *value);
        changed = true;
    }
    return changed;
}

// The folder a file lies in, with its links followed where they can be.
QByteArray folderOf(const QByteArray &path)
{
    const QByteArray dir = path.left(std::max<qsizetype>(1, path.lastIndexOf('/')));
    if (char *real = ::realpath(dir.constData(), nullptr)) {
        const QByteArray resolved(real);
        ::free(real);
        return resolved;
    }
    return dir;
}

// Writers take turns on a lock beside the store and read it again under
// that lock, so a change made by another process a moment ago is carried
// over, never written back over.
WriteResult writeChanges(const QByteArray &path, const Changes &changes)
{
    // A write that would change nothing takes no lock (and makes no
    // folder): the store is replaced whole, so a read without the lock
    // sees it as it is.
    {
        const Contents before = readStore(path);
        QVariantMap map = parsed(before);
        if ((before.state == Contents::Read || before.state == Contents::Missing) && !apply(map, changes))
            return {};
    }
    if (const int e = makeFolder(path.left(path.lastIndexOf('/'))))
        return systemFailure(e);
    const WriteLock lock(path + ".lock");
    if (!lock.held())
        return lock.result();

    const Contents now = readStore(path);
    if (now.state == Contents::NotAFile)
        return failure(WriteError::NotAFile);
    // Written without what could not be read, the store would lose it.
    if (now.state == Contents::Failed)
        return failure(WriteError::Failed, now.error);
    QVariantMap map = parsed(now);
    if (!apply(map, changes))
        return {};
    const QByteArray text = settingsini::compose(map);
    if (text.size() > kMaxStoreBytes)
        return failure(WriteError::TooLarge);
    const std::optional<QByteArray> target = replacedFile(path);
    if (!target)
        return systemFailure(errno);
    // A store made read-only by its owner stays as it is, as it always has.
    if (now.state == Contents::Read && ::access(target->constData(), W_OK) != 0)
        return systemFailure(errno);
    return replaceFile(*target, text, now.state == Contents::Read ? std::optional<mode_t>(now.mode) : std::nullopt,
                       folderOf(*target) == folderOf(path));
}

WriteResult write(const QString &app, const Changes &changes)
{
    const QString store = filePath(app);
    const WriteResult result = writeChanges(QFile::encodeName(store), changes);
    if (!result.ok()) {
        QStringList keys;
        for (const auto &change : changes)
            keys << change.first;
        qWarning().noquote() << "settings: not written:" << keys.join(u',') << "in" << store << "-"
                             << causeText(result)
                             << (result.systemError ? QString::fromLocal8Bit(std::strerror(result.systemError))
                                                    : QString());
    }
    return result;
}

} // namespace

QString causeText(const WriteResult &result)
{
    switch (result.error) {
    case WriteError::None:
        return QString();
    case WriteError::DiskFull:
        return QStringLiteral("磁盘空间已满");
    case WriteError::ReadOnly:
        return QStringLiteral("文件或其所在的文件夹是只读的");
    case WriteError::CannotLock:
        return QStringLiteral("无法锁定（锁文件无法创建或加锁）");
    case WriteError::LockBusy:
        return QStringLiteral("被其他进程长时间锁定");
    case WriteError::LockHolderPaused:
        return QStringLiteral("被一个已暂停的进程锁定");
    case WriteError::LockContended:
        return QStringLiteral("其他进程连续写入，等待超时");
    case WriteError::LockIsLink:
        return QStringLiteral("锁文件的位置是一个链接");
    case WriteError::FolderNotOwn:
        return QStringLiteral("文件夹不属于当前用户，或他人可写");
    case WriteError::TooLarge:
        return QStringLiteral("写入后将超过64MB的上限");
    case WriteError::NotAFile:
        return QStringLiteral("不是普通文件，或超过64MB");
    case WriteError::Blocked:
        return QStringLiteral("其旁边的临时文件位置被文件夹占用");
    case WriteError::Failed:
        break;
    }
    return result.systemError ? QStringLiteral("系统错误：") + QString::fromLocal8Bit(std::strerror(result.systemError))
                              : QStringLiteral("未知错误");
}

QString filePath(const QString &app)
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + u'/' + app + u'/' + app + QStringLiteral(".ini");
}

Lookup lookup(const QString &key, const QString &app, const QString &section)
{
    const Contents c = readStore(QFile::encodeName(filePath(app)));
    Lookup l;
    l.readable = c.state == Contents::Read || c.state == Contents::Missing;
    if (!l.readable)
        return l;
    const QVariant v = parsed(c).value(fullKey(section, key));
    l.found = v.isValid();
    l.value = v.toString();
    return l;
}

QString get(const QString &key, const QString &defaultValue, const QString &app, const QString &section)
{
    const Lookup l = lookup(key, app, section);
    return l.found ? l.value : defaultValue;
}

bool contains(const QString &key, const QString &app, const QString &section)
{
    return lookup(key, app, section).found;
}

WriteResult setMany(const Values &values, const QString &app, const QString &section)
{
    Changes changes;
    for (const auto &[key, value] : values)
        changes.append({fullKey(section, key), value});
    return write(app, changes);
}

WriteResult set(const QString &key, const QString &value, const QString &app, const QString &section)
{
    return write(app, {{fullKey(section, key), value}});
}

WriteResult remove(const QString &key, const QString &app, const QString &section)
{
    return write(app, {{fullKey(section, key), std::nullopt}});
}

} // namespace settings
