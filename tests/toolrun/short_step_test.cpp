// The shared runner of short tool steps: its own process's end, a limit, a
// stop, and nothing left running afterwards.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QProcess>

#include <csignal>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/process_registry.h"
#include "support/fake_tool.h"
#include "support/media_fixtures.h"
#include "toolrun/short_step.h"
#include "toolrun/tool_start.h"

namespace {

// Prepares a fresh folder holding a FakeTool of the given mode, plus the staged video tool under
// the name the steps run. The tests built on it pass "hang" and expect the step never to finish by
// itself.
struct Staged
{
    explicit Staged(const QString &mode)
        : dir(fixtures::freshDir(QStringLiteral("short-step"))), fake(dir, mode)
    {
        stageVideoTool(dir, QStringLiteral("RorIredi.exe"));
    }
    QString dir;
    fakes::FakeTool fake;
};

} // namespace

TEST(ShortStep, WaitsForItsOwnEnd)
{
    // The real tool writes a frame; the step ends when that process ends,
    // while another process of the same name keeps running.
    const QString dir = fixtures::freshDir(QStringLiteral("short-real"));
    ASSERT_TRUE(stageVideoTool(dir, QStringLiteral("RorIredi.exe")));
    // A second registered process under the same name sleeps for 30 s. The step must wait for its
    // own process only and leave this one running.
    QPointer<QProcess> other = procs::start(QStringLiteral("RorIredi.exe"), QStringLiteral("/bin/sleep"),
                                            {QStringLiteral("30")}, dir, false);
    ASSERT_TRUE(other);
    const QString png = dir + QStringLiteral("/f.png");
    int ticks = 0;
    ShortStepWait wait;
    wait.limitMs = 30000;
    wait.tick = [&] { ++ticks; };
    wait.tickMs = 10;
    // The lavfi colour source writes a single 64x48 frame, so the real tool ends quickly with exit
    // code 0.
    const ShortStepEnd end = runShortStep(
        dir, QStringLiteral("RorIredi.exe"),
        QStringLiteral("-f lavfi -i \"color=c=red:s=64x48:d=1\" -frames:v 1 -y \"") + png + u'"', wait);
    EXPECT_TRUE(end.started);
    EXPECT_TRUE(end.finished);
    EXPECT_EQ(end.exitCode, 0);
    EXPECT_FALSE(end.timedOut);
    EXPECT_FALSE(end.stopped);
    EXPECT_TRUE(QFile::exists(png));
    // The QPointer turns null if the process object is deleted, so the check covers both a deleted
    // and a stopped process.
    EXPECT_TRUE(other && other->state() != QProcess::NotRunning);
    // Ends the sleeping process so that later tests start with nothing registered as running.
    procs::killEverything();
}

TEST(ShortStep, ALimitOrAStopEndsTheStepAndItsProcess)
{
    Staged s(QStringLiteral("hang"));
    struct Case { int limitMs; bool stop; };
    // One case has a 500 ms limit and no stop. The other has a limit of 0 and a stop that reads
    // true from its fourth call; that limit does not time the step out, because the stop ends it
    // first.
    for (const Case c : {Case{500, false}, Case{0, true}}) {
        SCOPED_TRACE(c.stop);
        int asked = 0;
        ShortStepWait wait;
        wait.limitMs = c.limitMs;
        wait.tickMs = 20;
        if (c.stop)
            wait.stopRequested = [&] { return ++asked > 3; };
        const ShortStepEnd end = runShortStep(s.dir, QStringLiteral("RorIredi.exe"), QStringLiteral("-i x"), wait);
        EXPECT_TRUE(end.started);
        EXPECT_FALSE(end.finished);
        EXPECT_EQ(end.timedOut, !c.stop);
        EXPECT_EQ(end.stopped, c.stop);
        // An empty running list shows the hung process was killed when the step ended, not left
        // behind.
        EXPECT_TRUE(procs::runningNames().isEmpty()) << procs::runningNames().join(u' ').toStdString();
    }
    // A stop already requested starts the step but does not wait for it.
    ShortStepWait stopped;
    stopped.stopRequested = [] { return true; };
    const ShortStepEnd end = runShortStep(s.dir, QStringLiteral("RorIredi.exe"), QStringLiteral("-i x"), stopped);
    EXPECT_TRUE(end.stopped);
    EXPECT_TRUE(procs::runningNames().isEmpty());
}

TEST(ShortStep, TheEndTellsAnErrorExitAKillAndWhatTheToolLastPrinted)
{
    // The real tool: a clean step, one whose input is missing (its error
    // line is kept), one killed from outside while it works.
    const QString dir = fixtures::freshDir(QStringLiteral("short-ends"));
    ASSERT_TRUE(stageVideoTool(dir, QStringLiteral("RorIredi.exe")));
    const QString png = dir + QStringLiteral("/f.png");
    ShortStepWait wait;
    wait.limitMs = 30000;
    const ShortStepEnd clean = runShortStep(
        dir, QStringLiteral("RorIredi.exe"),
        QStringLiteral("-f lavfi -i \"color=c=red:s=64x48:d=1\" -frames:v 1 -y \"") + png + u'"', wait);
    // clean() holds for a finished step with exit code 0, and lastOutput keeps what the tool
    // printed.
    EXPECT_TRUE(clean.clean());
    EXPECT_FALSE(clean.lastOutput.isEmpty());

    const ShortStepEnd missing =
        runShortStep(dir, QStringLiteral("RorIredi.exe"), QStringLiteral("-i \"") + dir + QStringLiteral("/none.mp4\" -y \"") + png + u'"', wait);
    EXPECT_TRUE(missing.finished);
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_FALSE(missing.clean());
    EXPECT_TRUE(missing.lastOutput.contains(QStringLiteral("No such file or directory"))) << missing.lastOutput.toStdString();

    // Killed from outside once it runs.
    ShortStepWait killing;
    killing.limitMs = 30000;
    killing.tickMs = 20;
    // Each tick sends SIGKILL to every process registered under the tool's name. -re paces the 20
    // s source in real time, so the tool is still working when the kill arrives.
    killing.tick = [] {
        for (QProcess *p : procs::running(QStringLiteral("RorIredi.exe")))
            ::kill(pid_t(p->processId()), SIGKILL);
    };
    const ShortStepEnd killed = runShortStep(
        dir, QStringLiteral("RorIredi.exe"),
        QStringLiteral("-re -f lavfi -i \"color=c=red:s=64x48:d=20\" -y \"") + dir + QStringLiteral("/k.mp4\""),
        killing);
    // A kill from outside sets killed alone: the step neither timed out nor was stopped, and it is
    // not clean.
    EXPECT_TRUE(killed.killed);
    EXPECT_FALSE(killed.timedOut || killed.stopped);
    EXPECT_FALSE(killed.clean());
    EXPECT_TRUE(procs::runningNames().isEmpty());
}

TEST(ShortStep, AToolThatCannotStartIsReported)
{
    const QString dir = fixtures::freshDir(QStringLiteral("short-none"));
    // No tool of this name is staged, so the step never starts; the wait argument is left to its
    // default.
    const ShortStepEnd end = runShortStep(dir, QStringLiteral("Missing.exe"), QStringLiteral("-i x"));
    EXPECT_FALSE(end.started);
    EXPECT_FALSE(end.finished);
}

TEST(ShortStep, StepsSideBySideAreAllAwaited)
{
    const QString dir = fixtures::freshDir(QStringLiteral("short-together"));
    ASSERT_TRUE(stageVideoTool(dir, QStringLiteral("RorIredi.exe")));
    const QString a = dir + QStringLiteral("/a.png"), b = dir + QStringLiteral("/b.mp4");
    ShortStepWait wait;
    wait.limitMs = 30000;
    // Both steps run at once and each end is awaited. The mpeg4 clip must come out about 2 s long,
    // within 0.2 s.
    const QList<ShortStepEnd> ends = runShortStepsTogether(
        dir, QStringLiteral("RorIredi.exe"),
        {QStringLiteral("-f lavfi -i \"color=c=red:s=64x48:d=1\" -frames:v 1 -y \"") + a + u'"',
         QStringLiteral("-f lavfi -i \"color=c=blue:s=64x48:d=2\" -vcodec mpeg4 -y \"") + b + u'"'},
        wait);
    ASSERT_EQ(ends.size(), 2);
    for (const ShortStepEnd &e : ends) {
        EXPECT_TRUE(e.started);
        EXPECT_TRUE(e.finished);
        EXPECT_EQ(e.exitCode, 0);
    }
    EXPECT_TRUE(QFile::exists(a));
    EXPECT_NEAR(fixtures::probeDuration(b), 2, 0.2);
    EXPECT_TRUE(procs::runningNames().isEmpty());
}

TEST(ShortStep, AStopEndsEveryStepSideBySide)
{
    Staged s(QStringLiteral("hang"));
    int asked = 0;
    ShortStepWait wait;
    wait.tickMs = 20;
    // A single stop ends both hung steps: each end reads started and stopped but not finished, and
    // no process remains.
    wait.stopRequested = [&] { return ++asked > 3; };
    const QList<ShortStepEnd> ends = runShortStepsTogether(
        s.dir, QStringLiteral("RorIredi.exe"), {QStringLiteral("-i x"), QStringLiteral("-i y")}, wait);
    ASSERT_EQ(ends.size(), 2);
    for (const ShortStepEnd &e : ends) {
        EXPECT_TRUE(e.started);
        EXPECT_FALSE(e.finished);
        EXPECT_TRUE(e.stopped);
    }
    EXPECT_TRUE(procs::runningNames().isEmpty()) << procs::runningNames().join(u' ').toStdString();
}

TEST(ShortStep, TheToolsOutputIsNeverALinkItWritesThrough)
{
    // The tool opens its output with -y through whatever lies at the name:
    // a symbolic link to a user's photo, a hard link to it, or a link to a
    // name that does not exist yet. The step removes the link first, and
    // the tool makes a file of its own.
    const QString dir = fixtures::freshDir(QStringLiteral("short-output-link"));
    ASSERT_TRUE(stageVideoTool(dir, QStringLiteral("RorIredi.exe")));
    const QString elsewhere = dir + QStringLiteral("/home");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString user = elsewhere + QStringLiteral("/photo.png");
    const QString missing = elsewhere + QStringLiteral("/not-yet.png");
    const QByteArray userBytes = "the user's photo, not ours";
    enum class Plant { SymLink, HardLink, Dangling };
    const std::pair<Plant, const char *> plants[] = {
        {Plant::SymLink, "symbolic link"}, {Plant::HardLink, "hard link"}, {Plant::Dangling, "link to nothing"}};
    for (const auto &[plant, what] : plants) {
        SCOPED_TRACE(what);
        {
            QFile f(user);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(userBytes);
        }
        const QString png = dir + QStringLiteral("/f.png");
        QFile::remove(png);
        // The hard link uses POSIX link(). The other two are symbolic links, one to the user's
        // photo and one to a name not yet created.
        if (plant == Plant::HardLink)
            ASSERT_EQ(::link(QFile::encodeName(user).constData(), QFile::encodeName(png).constData()), 0);
        else
            ASSERT_TRUE(QFile::link(plant == Plant::SymLink ? user : missing, png));

        const ShortStepEnd end = runShortStep(
            dir, QStringLiteral("RorIredi.exe"),
            QStringLiteral("-f lavfi -i \"color=c=red:s=64x48:d=1\" -frames:v 1 -y \"") + png + u'"');

        QFile f(user);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The user's bytes are unchanged and the dangling target was never created, so the tool
        // did not write through any of the links.
        EXPECT_EQ(f.readAll(), userBytes);
        EXPECT_FALSE(QFileInfo::exists(missing));
        EXPECT_TRUE(end.clean());
        struct stat st {};
        // lstat does not follow links, so a regular file with link count 1 shows the output is now
        // a file of its own.
        ASSERT_EQ(::lstat(QFile::encodeName(png).constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_nlink, 1u);
        // The new file loads as a picture, so the tool really wrote its frame there.
        EXPECT_FALSE(QImage(png).isNull());
    }
}
