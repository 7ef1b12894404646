/*
 * Forks a child that takes an exclusive flock on the store's lock file, writes its pid there and
 * signals the parent through the ready pipe. It then waits on the go pipe and, with
 * AWriterGivesUp, also for a close of the lock file; afterwards it empties and closes the file and
 * exits with a code that letGo reports. The parent keeps the go pipe's write end, and closing it
 * in letGo or the destructor wakes the child.
 */
#include "support/store_lock_holder.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/settings.h"

StoreLockHolder::StoreLockHolder(const QString &app, Until until)
{
    const QByteArray lock = QFile::encodeName(settings::filePath(app) + QStringLiteral(".lock"));
    int ready[2], go[2];
    if (::pipe(ready) != 0 || ::pipe(go) != 0)
        return;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        ::close(go[1]);
        const int fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        // Exit code 2 marks any setup failure; the parent then gets no ready byte and does not
        // count the lock as held.
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
            ::_exit(2);
        char name[32];
        const int n = std::snprintf(name, sizeof name, "%ld\n", long(::getpid()));
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, name, size_t(n), 0) != n)
            ::_exit(2);
        const int watch = ::inotify_init1(IN_CLOEXEC);
        // The watch is made before ready is signalled, so a writer's close after that point cannot
        // be missed.
        if (until == Until::AWriterGivesUp && (watch < 0 || ::inotify_add_watch(watch, lock.constData(), IN_CLOSE) < 0))
            ::_exit(2);
        if (::write(ready[1], "h", 1) != 1)
            ::_exit(2);
        pollfd waits[2] = {{go[0], POLLIN, 0}, {watch, POLLIN, 0}};
        const int nfds = until == Until::AWriterGivesUp ? 2 : 1;
        int got;
        do
            got = ::poll(waits, nfds, 30000);
        while (got < 0 && errno == EINTR);
        const bool writerGaveUp = nfds == 2 && (waits[1].revents & POLLIN);
        if (::ftruncate(fd, 0) != 0)
            ::_exit(2);
        ::close(fd);
        // Exit code 3 tells letGo that no writer gave up before the wait ended.
        if (until == Until::AWriterGivesUp && !writerGaveUp)
            ::_exit(3);
        char b;
        // Stays alive until the parent closes go, so the process exists until letGo reaps it.
        while (::read(go[0], &b, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(go[0]);
    char b = 0;
    // The lock counts as taken only once the child has written its byte, which it does after
    // locking; otherwise the child is reaped here.
    const bool took = pid > 0 && ::read(ready[0], &b, 1) == 1;
    ::close(ready[0]);
    m_go = go[1];
    if (took) {
        m_pid = pid;
    } else if (pid > 0) {
        ::close(m_go);
        m_go = -1;
        ::waitpid(pid, nullptr, 0);
    }
}

StoreLockHolder::~StoreLockHolder()
{
    letGo();
}

bool StoreLockHolder::letGo()
{
    if (m_go >= 0) {
        ::close(m_go);
        m_go = -1;
    }
    if (m_pid <= 0)
        return false;
    int status = 0;
    // waitpid is retried on EINTR so that the status read is the child's real end.
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
