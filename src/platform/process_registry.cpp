#include "platform/process_registry.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

namespace procs {
namespace {

struct Child
{
    QString image;
    QPointer<QProcess> proc;
};

bool &ownGroups()
{
    static bool own = true;
    return own;
}

QList<Child> &children()
{
    static QList<Child> list;
    return list;
}

bool alive(const QProcess *p)
{
    return p && p->state() != QProcess::NotRunning;
}

void prune()
{
    auto &list = children();
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        if (!alive(list[i].proc))
            list.removeAt(i);
    }
}

void signalGroup(QProcess *p, int sig)
{
    const qint64 pid = p->processId();
    if (pid <= 0)
        return;
    // The child made itself a group leader; fall back to the pid alone if
    // the group is already gone.
    if (::kill(-static_cast<pid_t>(pid), sig) != 0)
        ::kill(static_cast<pid_t>(pid), sig);
}

// Asks all of them first, so they wind down together, and gives them one
// grace together: thirty workers that cannot wind down (paused, say) would
// otherwise hold the window for a grace each before they are killed.
int endAll(const QList<QProcess *> &list, int graceMs)
{
    QList<std::pair<QPointer<QProcess>, qint64>> ending;
    for (QProcess *p : list) {
        ending.append({p, p->processId()});
        signalGroup(p, SIGTERM);
    }
    const auto waitAll = [&ending](int ms) {
        const QDeadlineTimer deadline(ms);
        for (const auto &[p, pid] : ending)
            if (alive(p))
                p->waitForFinished(int(qMax<qint64>(0, deadline.remainingTime())));
    };
    waitAll(graceMs);
    for (const auto &[p, pid] : ending)
        if (alive(p))
            signalGroup(p, SIGKILL);
    waitAll(2000);
    // Whatever they started and left behind in their groups (a process
    // that ignores the polite request) must not outlive them.
    for (const auto &[p, pid] : ending)
        if (pid > 0)
            ::kill(-static_cast<pid_t>(pid), SIGKILL);
    return int(list.size());
}

} // namespace

void markCloseOnExec()
{
    // Everything above the three standard streams goes with the exec: the
    // settings file, the instance lock, the media library's open files and
    // whatever else the program holds open must not live on in a tool.
#ifdef CLOSE_RANGE_CLOEXEC
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
#endif
    rlimit lim{};
    rlim_t top = 4096;
    if (::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
        top = qMin<rlim_t>(lim.rlim_cur, 1 << 20);
    for (int fd = 3; fd < int(top); ++fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC))
            ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

bool startDetachedClean(const QString &program, const QStringList &args, const QString &workDir)
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setWorkingDirectory(workDir);
    // A detached start runs no modifier in the child: the descriptors are
    // marked here instead, which only ever keeps them from later children.
    markCloseOnExec();
    return p.startDetached();
}

void setOwnGroups(bool own)
{
    ownGroups() = own;
}

QProcess *start(const QString &imageName, const QString &program, const QStringList &args,
                const QString &workDir, bool piped)
{
    prune();
    auto *p = new QProcess();
    p->setProgram(program);
    p->setArguments(args);
    if (!workDir.isEmpty())
        p->setWorkingDirectory(workDir);
    if (piped)
        p->setProcessChannelMode(QProcess::MergedChannels);
    else
        p->setStandardOutputFile(QProcess::nullDevice());
    if (!piped)
        p->setStandardErrorFile(QProcess::nullDevice());
    p->setStandardInputFile(QProcess::nullDevice());
    // Its own group keeps a Ctrl+C meant for the program away from it, so
    // it must end with the program instead: a crash or a kill of the
    // program would otherwise leave a tool writing into the user's folders.
    const pid_t parent = ::getpid();
    const bool ownGroup = ownGroups();
    p->setChildProcessModifier([parent, ownGroup] {
        markCloseOnExec();
        if (ownGroup)
            ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
    });
    QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
    p->start();
    if (!p->waitForStarted(10000)) {
        p->deleteLater();
        return nullptr;
    }
    children().append({imageName, p});
    return p;
}

QList<QProcess *> running(const QString &imageName)
{
    prune();
    QList<QProcess *> out;
    for (const Child &c : children()) {
        if (c.image.compare(imageName, Qt::CaseInsensitive) == 0 && alive(c.proc))
            out << c.proc.data();
    }
    return out;
}

bool isRunning(const QString &imageName)
{
    return !running(imageName).isEmpty();
}

bool killFirst(const QString &imageName, int graceMs)
{
    const auto list = running(imageName);
    if (list.isEmpty())
        return false;
    endAll({list.first()}, graceMs);
    return true;
}

bool end(QProcess *process, int graceMs)
{
    if (!alive(process))
        return false;
    endAll({process}, graceMs);
    return true;
}

int count(const QString &imageName)
{
    return int(running(imageName).size());
}

int killAll(const QString &imageName, int graceMs)
{
    return endAll(running(imageName), graceMs);
}

int killEverything(int graceMs)
{
    prune();
    QList<QProcess *> list;
    for (const Child &c : children())
        if (alive(c.proc))
            list << c.proc.data();
    return endAll(list, graceMs);
}

bool waitWhileRunning(const QString &imageName, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
    while (true) {
        const auto list = running(imageName);
        if (list.isEmpty())
            return true;
        if (deadline.hasExpired())
            return false;
        // Wake on the first of them ending, or at the deadline.
        QEventLoop loop;
        for (QProcess *p : list)
            QObject::connect(p, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        if (!deadline.isForever())
            timer.start(int(qMax<qint64>(0, deadline.remainingTime())));
        loop.exec();
    }
}

QStringList runningNames()
{
    prune();
    QStringList names;
    for (const Child &c : children())
        if (alive(c.proc))
            names << c.image;
    return names;
}

} // namespace procs
