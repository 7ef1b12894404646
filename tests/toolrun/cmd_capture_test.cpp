#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTimer>

#include "platform/process_registry.h"
#include "support/media_fixtures.h"
#include "support/process_checks.h"
#include "toolrun/cmd_capture.h"

namespace {

const QString kImage = QStringLiteral("RorIredi.exe");

// Runs a small bash program as the tool.
bool capture(const QString &script, QString &output, CaptureControl &control,
             QStringList *chunks = nullptr)
{
    if (chunks)
        control.onChunk = [chunks](const QString &c) { *chunks << c; };
    return RunCmdCapture(kImage, QStringLiteral("/bin/bash"),
                         {QStringLiteral("-c"), script}, QString(), output, control);
}

} // namespace

TEST(RunCmdCapture, KeepsTheLatestChunkAndEndsWithTheTool)
{
    bool done = false, failed = true;
    QString output = QStringLiteral("old");
    QStringList chunks;
    CaptureControl c;
    c.pipeDone = &done;
    c.pipeFailed = &failed;
    // Standard error arrives on the same channel as standard output.
    EXPECT_TRUE(capture(QStringLiteral("echo first; sleep 0.3; echo 中文 second >&2"), output, c,
                        &chunks));
    EXPECT_EQ(c.end, CaptureEnd::Finished);
    EXPECT_TRUE(done);
    EXPECT_FALSE(failed);
    EXPECT_EQ(output, QStringLiteral("中文 second\n"));
    EXPECT_GE(chunks.size(), 2);
    EXPECT_EQ(chunks.first(), QStringLiteral("first\n"));
    EXPECT_TRUE(proccheck::gone(c.pid));
    EXPECT_TRUE(procs::runningNames().isEmpty());
}

TEST(RunCmdCapture, TheRunsEndKeepsItsExitAndTheEndOfItsOutput)
{
    // An exit code other than 0, a tool killed by a signal from outside,
    // and a clean end; the end of everything printed is kept, not only the
    // latest chunk, and no more of it than the tail's length.
    struct Case
    {
        const char *script;
        int exitCode;
        bool killed, clean;
        const char *tailEnd;
    };
    const Case cases[] = {
        {"for i in $(seq 1 3000); do echo line $i; done; echo last error >&2; exit 3", 3, false, false,
         "last error\n"},
        {"echo about to go; sleep 0.2; kill -KILL $$", -1, true, false, "about to go\n"},
        {"echo fine", 0, false, true, "fine\n"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.script);
        QString output;
        CaptureControl c;
        EXPECT_TRUE(capture(QString::fromUtf8(k.script), output, c));
        EXPECT_TRUE(c.run.started);
        EXPECT_TRUE(c.run.finished);
        EXPECT_EQ(c.run.exitCode, k.exitCode);
        EXPECT_EQ(c.run.killed, k.killed);
        EXPECT_EQ(c.run.clean(), k.clean);
        EXPECT_TRUE(c.run.lastOutput.endsWith(QString::fromUtf8(k.tailEnd))) << c.run.lastOutput.right(80).toStdString();
        EXPECT_LE(c.run.lastOutput.size(), ToolRunEnd::kOutputTail);
    }
    // A stop and a silence limit end runs that wrote nothing that counts.
    QString output;
    CaptureControl stopped;
    stopped.stopRequested = [] { return true; };
    capture(QStringLiteral("sleep 5"), output, stopped);
    EXPECT_TRUE(stopped.run.stopped);
    EXPECT_FALSE(stopped.run.clean());
    CaptureControl silent;
    silent.silenceTimeoutSec = 1;
    capture(QStringLiteral("sleep 5"), output, silent);
    EXPECT_TRUE(silent.run.timedOut);
    EXPECT_FALSE(silent.run.clean());
    EXPECT_TRUE(procs::runningNames().isEmpty());
}

TEST(RunCmdCapture, ReadsEverythingAProlificToolWrites)
{
    // Several megabytes with no pause: the tool must never stall on a full
    // pipe, and every byte must be read.
    bool done = false, failed = false;
    QString output;
    qint64 total = 0;
    CaptureControl c;
    c.pipeDone = &done;
    c.pipeFailed = &failed;
    c.onChunk = [&total](const QString &chunk) { total += chunk.size(); };
    EXPECT_TRUE(RunCmdCapture(kImage, QStringLiteral("/bin/bash"),
                              {QStringLiteral("-c"),
                               QStringLiteral("head -c 4000000 /dev/zero | tr '\\0' 'x'; echo")},
                              QString(), output, c));
    EXPECT_EQ(total, 4000001);
    EXPECT_TRUE(done);
}

TEST(RunCmdCapture, AbortTextSplitAcrossTwoChunks)
{
    bool done = false, failed = false;
    QString output;
    QStringList chunks;
    CaptureControl c;
    c.pipeDone = &done;
    c.pipeFailed = &failed;
    // The tool would hang after the message; the abort must end it.
    EXPECT_FALSE(capture(QStringLiteral("printf 'frame=1 Failed to re'; sleep 0.3; "
                                        "printf 'allocate memory\\n'; exec sleep 1000"),
                         output, c, &chunks));
    EXPECT_EQ(c.end, CaptureEnd::Aborted);
    EXPECT_FALSE(done);
    ASSERT_GE(chunks.size(), 2);
    EXPECT_FALSE(chunks.first().contains(QStringLiteral("Failed to reallocate")));
    EXPECT_TRUE(proccheck::gone(c.pid));
    EXPECT_TRUE(procs::runningNames().isEmpty());
}

TEST(RunCmdCapture, StopEndsTheToolAndItsChildren)
{
    bool done = false, failed = false, stop = false;
    QString output;
    CaptureControl c;
    c.pipeDone = &done;
    c.pipeFailed = &failed;
    c.stopRequested = [&stop] { return stop; };
    // Ask for the stop once the tool has shown signs of life.
    QObject context; // cancels the timer when the test ends
    bool asked = false;
    c.onChunk = [&](const QString &) {
        if (!asked)
            QTimer::singleShot(200, &context, [&stop] { stop = true; });
        asked = true;
    };
    // A tool that never ends by itself and has a child of its own.
    EXPECT_TRUE(capture(QStringLiteral("sleep 1000 & while :; do echo tick; sleep 0.1; done"),
                        output, c));
    EXPECT_EQ(c.end, CaptureEnd::Stopped);
    EXPECT_TRUE(done);
    EXPECT_TRUE(proccheck::gone(c.pid));
    EXPECT_TRUE(procs::runningNames().isEmpty());
}

TEST(RunCmdCapture, SilenceLimitEndsAHungTool)
{
    bool done = false, failed = false;
    QString output;
    CaptureControl c;
    c.pipeDone = &done;
    c.pipeFailed = &failed;
    c.silenceTimeoutSec = 1;
    EXPECT_FALSE(capture(QStringLiteral("echo started; exec sleep 1000"), output, c));
    EXPECT_EQ(c.end, CaptureEnd::TimedOut);
    EXPECT_FALSE(done);
    EXPECT_TRUE(proccheck::gone(c.pid));

    // Output that keeps coming keeps the run alive past the limit.
    CaptureControl busy;
    busy.pipeDone = &done;
    busy.silenceTimeoutSec = 1;
    EXPECT_TRUE(capture(QStringLiteral("for i in 1 2 3 4 5 6; do echo $i; sleep 0.3; done"),
                        output, busy));
    EXPECT_EQ(busy.end, CaptureEnd::Finished);
}

TEST(RunCmdCapture, ToolThatCannotStart)
{
    bool done = false, failed = false;
    QString output = QStringLiteral("old");
    CaptureControl c;
    c.pipeDone = &done;
    c.pipeFailed = &failed;
    EXPECT_FALSE(RunCmdCapture(kImage, fixtures::freshDir(QStringLiteral("nix")) +
                                           QStringLiteral("/no-such-tool"),
                               {}, QString(), output, c));
    EXPECT_EQ(c.end, CaptureEnd::StartFailed);
    EXPECT_TRUE(failed);
    EXPECT_TRUE(output.isEmpty());
}
