#include "app/single_instance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform/folders.h"

namespace instance {
namespace {

QString exeOf(qint64 pid)
{
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
}

bool exists(qint64 pid)
{
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Waits until `pid` has ended or `ms` passed. A pidfd becomes readable when
// the process ends, so the wait is an event; kernels without pidfds fall
// back to a check on a short timer.
bool waitGone(qint64 pid, int ms)
{
    if (!exists(pid))
        return true;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    std::unique_ptr<QSocketNotifier> notifier;
    QTimer poll;
#ifdef SYS_pidfd_open
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
#else
    const int fd = -1;
#endif
    if (fd >= 0) {
        notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    } else {
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (!exists(pid))
                loop.quit();
        });
        poll.start(50);
    }
    limit.start(ms);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    notifier.reset();
    if (fd >= 0)
        ::close(fd);
    // A zombie (a copy that is our own child) has ended even though its
    // pid still answers; the pidfd told us so.
    return fd >= 0 ? limit.isActive() || !exists(pid) : !exists(pid);
}

// The processes that `pid` started itself, read from /proc before it goes:
// once it has ended they belong to nobody and would run on.
QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> out;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &name : entries) {
        bool ok = false;
        const qint64 p = name.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(p));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // "pid (name) state ppid ...": the name may hold blanks.
        const qsizetype close = text.lastIndexOf(')');
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (close > 0 && fields.size() > 1 && fields[1].toLongLong() == pid)
            out << p;
    }
    return out;
}

// Ends a process the other copy started, with everything in its process
// group (the program starts each tool and worker as a group of its own).
void endLeftover(qint64 pid)
{
    const QFileInfo proc(QStringLiteral("/proc/%1").arg(pid));
    if (!proc.exists() || proc.ownerId() != ::getuid())
        return;
    if (::getpgid(static_cast<pid_t>(pid)) == static_cast<pid_t>(pid))
        ::kill(-static_cast<pid_t>(pid), SIGKILL);
    ::kill(static_cast<pid_t>(pid), SIGKILL);
}

} // namespace

QString lockPath()
{
    return folders::tempDir() + QStringLiteral("/Tandemix-%1.lock").arg(::getuid());
}

std::unique_ptr<QLockFile> tryTake(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto lock = std::make_unique<QLockFile>(path);
    // Never stale by age: a long batch keeps its lock for days. A lock
    // whose process has died is recognised and taken over.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0))
        return lock;
    return nullptr;
}

qint64 holderPid(const QString &path)
{
    QLockFile probe(path);
    qint64 pid = 0;
    QString host, app;
    if (!probe.getLockInfo(&pid, &host, &app))
        return 0;
    return pid;
}

bool isOtherCopy(qint64 pid)
{
    if (pid <= 0 || pid == ::getpid() || !exists(pid))
        return false;
    const QFileInfo proc(QStringLiteral("/proc/%1").arg(pid));
    if (!proc.exists() || proc.ownerId() != ::getuid())
        return false;
    const QString mine = exeOf(::getpid());
    return !mine.isEmpty() && exeOf(pid) == mine;
}

bool endOtherCopy(qint64 pid, int graceMs)
{
    if (!isOtherCopy(pid))
        return false;
    // Its tools and workers go with it: a copy that is ended by a signal
    // cannot end them itself.
    const QList<qint64> children = childrenOf(pid);
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    bool gone = waitGone(pid, graceMs);
    if (!gone) {
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        gone = waitGone(pid, 2000);
    }
    for (const qint64 child : children)
        endLeftover(child);
    return gone;
}

} // namespace instance
