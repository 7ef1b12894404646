/*
 * Starts bash children under chosen image names through the procs registry and checks what it
 * reports and ends: case-blind counts, lookups in start order, killing the oldest, one child or
 * all, and ending whole process groups even when members ignore SIGTERM. The proccheck helpers
 * look at pids and groups from outside the registry. The death test re-runs this binary, lets it
 * exit abruptly, and checks that its child did not survive. The last test checks which descriptors
 * started and detached children inherit.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "platform/process_registry.h"
#include "support/process_checks.h"

namespace {

// The child is registered under image while the program actually run is bash -c script, so names
// such as RorIredi.exe need no such executable.
QProcess *startBash(const QString &image, const QString &script)
{
    return procs::start(image, QStringLiteral("/bin/bash"), {QStringLiteral("-c"), script},
                        QString(), false);
}

} // namespace

TEST(ProcessRegistry, NamesCountsAndTheOldestFirst)
{
    QProcess *a = startBash(QStringLiteral("RorIredi.exe"), QStringLiteral("exec sleep 1000"));
    QProcess *b = startBash(QStringLiteral("RorIredi.exe"), QStringLiteral("exec sleep 1000"));
    QProcess *c = startBash(QStringLiteral("RorIredi64.exe"), QStringLiteral("exec sleep 1000"));
    ASSERT_TRUE(a && b && c);
    const qint64 pa = a->processId(), pb = b->processId(), pc = c->processId();

    // Case is ignored: rorIREDI.exe matches the two RorIredi.exe children but not RorIredi64.exe.
    EXPECT_EQ(procs::count(QStringLiteral("rorIREDI.exe")), 2);
    // Matches come back in start order, a before b, which is why killFirst below ends a and leaves
    // b.
    EXPECT_EQ(procs::running(QStringLiteral("RorIredi.exe")), (QList<QProcess *>{a, b}));
    QStringList names = procs::runningNames();
    names.sort();
    EXPECT_EQ(names, (QStringList{"RorIredi.exe", "RorIredi.exe", "RorIredi64.exe"}));

    EXPECT_TRUE(procs::killFirst(QStringLiteral("RorIredi.exe")));
    EXPECT_FALSE(proccheck::alive(pa));
    EXPECT_TRUE(proccheck::alive(pb));
    EXPECT_TRUE(procs::end(c));
    EXPECT_FALSE(proccheck::alive(pc));
    // Only b is still registered under that name, so exactly one child is killed.
    EXPECT_EQ(procs::killAll(QStringLiteral("RorIredi.exe")), 1);
    EXPECT_FALSE(proccheck::alive(pb));
    EXPECT_TRUE(procs::runningNames().isEmpty());
    // With nothing left under the name, killFirst reports false.
    EXPECT_FALSE(procs::killFirst(QStringLiteral("RorIredi.exe")));
}

TEST(ProcessRegistry, EndingAChildEndsWhatItStarted)
{
    // A worker-like child that started a tool of its own, and ignores the
    // polite request to end.
    QProcess *p = startBash(QStringLiteral("VUDAvazur1.exe"),
                            QStringLiteral("trap '' TERM; sleep 1000 & sleep 1000 & wait"));
    ASSERT_NE(p, nullptr);
    const qint64 pid = p->processId();
    // Serves as a 300 ms pause: the shell ignores SIGTERM and keeps running, so the wait times out
    // and returns false while bash starts both sleeps.
    ASSERT_TRUE(procs::waitWhileRunning(QStringLiteral("VUDAvazur1.exe"), 300) == false);
    EXPECT_FALSE(proccheck::groupMembers(pid).isEmpty());
    // The shell ignores the polite request, so success here means the registry went past SIGTERM
    // to end it.
    EXPECT_TRUE(procs::killFirst(QStringLiteral("VUDAvazur1.exe"), 200));
    EXPECT_TRUE(proccheck::gone(pid));
}

TEST(ProcessRegistry, NothingOfTheGroupOutlivesItsLeader)
{
    // The leader ends on the polite request; what it started ignores it.
    QProcess *p = startBash(QStringLiteral("RorIredi3.exe"),
                            QStringLiteral("(trap '' TERM; exec sleep 1000) & sleep 1000"));
    ASSERT_NE(p, nullptr);
    const qint64 pid = p->processId();
    ASSERT_FALSE(procs::waitWhileRunning(QStringLiteral("RorIredi3.exe"), 300));
    // At least the leader and the subshell's sleep share the group when the kill starts.
    ASSERT_GE(proccheck::groupMembers(pid).size(), 2);
    EXPECT_TRUE(procs::killFirst(QStringLiteral("RorIredi3.exe")));
    // The leader exits on SIGTERM alone, so this passes only if the subshell that ignores it is
    // ended too.
    EXPECT_TRUE(proccheck::gone(pid));
}

TEST(ProcessRegistry, WaitsForTheEndWithoutSpinning)
{
    QProcess *p = startBash(QStringLiteral("RorIredi2.exe"), QStringLiteral("sleep 0.3"));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(procs::isRunning(QStringLiteral("RorIredi2.exe")));
    // Returns true once the 0.3 s sleep ends, well before the 30 s limit.
    EXPECT_TRUE(procs::waitWhileRunning(QStringLiteral("RorIredi2.exe"), 30000));
    EXPECT_FALSE(procs::isRunning(QStringLiteral("RorIredi2.exe")));
    // A name with no child counts as already ended, even with a zero wait.
    EXPECT_TRUE(procs::waitWhileRunning(QStringLiteral("nothing.exe"), 0));
    // A program that cannot start yields nullptr, and the next check shows it leaves nothing
    // registered under its name.
    EXPECT_EQ(procs::start(QStringLiteral("x.exe"), QStringLiteral("/no/such/program"), {},
                           QString(), false),
              nullptr);
    EXPECT_FALSE(procs::isRunning(QStringLiteral("x.exe")));
}

TEST(ProcessRegistryDeathTest, ChildrenDoNotOutliveTheProgram)
{
    // The program ends abruptly (a crash, a kill, Ctrl+C in its terminal)
    // while a tool runs: the tool must not go on by itself. The dying
    // program is a re-run of this test, which inherits the file name.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char *kVar = "TANDEMIX_ORPHAN_PID_FILE";
    // The parent builds the path from its own pid; the re-run child inherits the variable and
    // keeps it, so both use the same file.
    if (qEnvironmentVariableIsEmpty(kVar))
        qputenv(kVar, (QDir::tempPath() + QStringLiteral("/orphan-%1.pid")
                                              .arg(QCoreApplication::applicationPid()))
                          .toUtf8());
    const QString pidFile = qEnvironmentVariable(kVar);
    QFile::remove(pidFile);
    // The child leaves through _Exit, which skips destructors and atexit handlers, so no registry
    // cleanup runs before it dies.
    EXPECT_EXIT(
        {
            // The test framework's own pipes must not reach the tool, or
            // the framework would wait for the tool instead of this program.
            for (int fd = 3; fd < 1024; ++fd)
                ::fcntl(fd, F_SETFD, FD_CLOEXEC);
            QProcess *p = startBash(QStringLiteral("RorIredi.exe"), QStringLiteral("exec sleep 1000"));
            QFile f(pidFile);
            if (p && f.open(QIODevice::WriteOnly))
                f.write(QByteArray::number(p->processId()));
            f.close();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    qunsetenv(kVar);
    QFile f(pidFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const qint64 pid = f.readAll().toLongLong();
    f.remove();
    ASSERT_GT(pid, 0);
    // Waits up to 3000 ms for the tool to end; if it is still alive it is killed here, so a
    // failure leaves no sleep 1000 running.
    const bool gone = proccheck::gone(pid, 3000);
    if (!gone)
        ::kill(pid_t(pid), SIGKILL);
    EXPECT_TRUE(gone);
}

TEST(ProcessRegistry, ChildrenGetNoneOfTheProgramsOpenFiles)
{
    // A descriptor opened the plain way (inheritable), as libraries do.
    const int fd = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0);
    // A copy at 250 checks a descriptor far above the next free one, not only the lowest numbers.
    const int high = ::dup2(fd, 250);
    ASSERT_EQ(high, 250);
    // ls lists its own /proc/self/fd, so its output names the descriptors the child holds; that
    // output is read back below.
    QProcess *p = procs::start(QStringLiteral("Lister.exe"), QStringLiteral("/bin/ls"),
                               {QStringLiteral("/proc/self/fd")}, QString(), true);
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->waitForFinished(10000));
    const QStringList fds = QString::fromUtf8(p->readAll()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(fds.contains(QStringLiteral("0")));
    EXPECT_TRUE(fds.contains(QStringLiteral("2")));
    EXPECT_FALSE(fds.contains(QStringLiteral("250"))) << fds.join(u' ').toStdString();
    EXPECT_FALSE(fds.contains(QString::number(fd))) << fds.join(u' ').toStdString();

    // A program started to outlive this one (the restarted copy) as well.
    const QString list = QDir::tempPath() + QStringLiteral("/detached-fds-%1.txt").arg(::getpid());
    QFile::remove(list);
    ASSERT_TRUE(procs::startDetachedClean(QStringLiteral("/usr/bin/find"),
                                          {QStringLiteral("/proc/self/fd/"), QStringLiteral("-maxdepth"),
                                           QStringLiteral("1"), QStringLiteral("-fprint"), list},
                                          QDir::tempPath()));
    // The listing is complete once it names the last standard stream.
    QFile listed(list);
    QByteArray detached;
    // Polls every 20 ms for up to 10 s, because the detached find runs on its own and may not have
    // finished the list yet.
    for (QDeadlineTimer limit(10000); !limit.hasExpired() && !detached.contains("/proc/self/fd/2\n");
         QTest::qWait(20)) {
        if (listed.open(QIODevice::ReadOnly)) {
            detached = listed.readAll();
            listed.close();
        }
    }
    EXPECT_TRUE(detached.contains("/proc/self/fd/2"));
    EXPECT_FALSE(detached.contains("/proc/self/fd/250")) << detached.constData();
    QFile::remove(list);
    ::close(high);
    ::close(fd);
}
