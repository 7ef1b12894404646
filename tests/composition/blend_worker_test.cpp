// The worker program itself, started as the batch starts it: its refusal
// of a broken line, its stop through the settings store, its picture form,
// and its tool living and dying in the worker's own process group.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QThread>

#include "composition/blend_series.h"
#include "imaging/picture_io.h"
#include "platform/process_registry.h"
#include "platform/run_values.h"
#include "platform/settings.h"
#include "support/fake_tool.h"
#include "support/media_fixtures.h"
#include "support/process_checks.h"
#include "support/small_disk.h"
#include "toolrun/tool_start.h"

using namespace blendseries;

namespace {

// The worker is looked up in the folder of the running test program, with workerProgram deciding
// its name there.
QString workerPath()
{
    return workerProgram(QCoreApplication::applicationDirPath());
}

// Gives the worker's exit code, or -1 when it cannot start, has not finished within timeoutMs (one
// minute by default) or crashes, so -1 never matches the codes 0, 1 and 2 that the tests expect. A
// worker still running at the timeout is killed as the QProcess goes out of scope.
int runWorker(const QString &line, int timeoutMs = 60000)
{
    QProcess p;
    p.start(workerPath(), {line});
    if (!p.waitForStarted() || !p.waitForFinished(timeoutMs))
        return -1;
    // A crash still has an exit code, so it is mapped to -1 rather than read.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A work folder with `frames` small extracted frames (`side` pixels
// square) and a picture; the worker line of slot `slot` for it.
WorkerLine smallJob(const QString &work, int slot, int frames, int side = 16)
{
    // The frames go under Src, named by frameName from 1 up to frames, which is why frameCount
    // below is set to the same count.
    QDir().mkpath(work + QStringLiteral("/Src"));
    QImage img(side, side, QImage::Format_RGB32);
    img.fill(Qt::blue);
    for (int i = 1; i <= frames; ++i)
        pictureio::savePicture(img, work + QStringLiteral("/Src/") + frameName(i), pictureio::Bmp, 0);
    fixtures::makePicture(work + QStringLiteral("/pic.png"), 8, 8, Qt::red);
    WorkerLine l;
    l.slot = slot;
    l.mainVideo = work + QStringLiteral("/main.mp4");
    l.picture = work + QStringLiteral("/pic.png");
    l.output = work + QStringLiteral("/out.mp4");
    l.workDir = work;
    l.app = settings::kApp;
    l.tool = slotToolName(slot);
    l.widthCell = QStringLiteral("16");
    l.heightCell = QStringLiteral("16");
    l.durationCell = QStringLiteral("1");
    l.row = 1;
    l.when = QDateTime::currentDateTime();
    l.opacity = QStringLiteral("100");
    l.startText = QStringLiteral("0");
    l.endText = QStringLiteral("1");
    l.quality = QStringLiteral("22");
    l.mode = 0;
    l.frameCount = frames;
    return l;
}

} // namespace

TEST(BlendWorker, LineWithATabInAPathIsReportedFailed)
{
    const QString work = fixtures::freshDir(QStringLiteral("worker-tab"));
    WorkerLine l = smallJob(work, 4, 3);
    l.output = work + QStringLiteral("/a\tb.mp4");
    // The status is seeded with an old value first, so the check below shows that the worker wrote
    // its own status and did not just leave the key as it was.
    runvalues::set(slotStatusKey(4), QStringLiteral("旧"));
    // Exit code 2 marks a line the worker refuses, apart from the 1 of a job that fails while it
    // runs.
    EXPECT_EQ(runWorker(workerLine(l)), 2);
    EXPECT_EQ(runvalues::get(slotStatusKey(4)), QStringLiteral("失败；任务参数无效"));
    EXPECT_FALSE(QFileInfo::exists(l.output));
}

// A work disk that fills while the job blends its frames: the worker, with
// nobody to ask for room, ends the job, and its last status says why
// though the failed write has given its room back.
TEST(BlendWorker, AWorkDiskThatFillsEndsTheJobWithItsReason)
{
    const QString work = fixtures::freshDir(QStringLiteral("worker-full"));
    // A 4 MiB file system is mounted on the work folder. The test is skipped where mounting is not
    // allowed.
    SmallDisk disk(work, 4 * 1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "no right to mount a file system here";
    // The 200-pixel frames are written before the disk is filled, so the sources fit. Only 300 KiB
    // is then left, which the blending outgrows.
    const WorkerLine l = smallJob(work, 5, 20, 200);
    ASSERT_TRUE(disk.fillLeaving(300 * 1024));
    runvalues::set(slotStatusKey(5), QStringLiteral("旧"));
    EXPECT_EQ(runWorker(workerLine(l)), 1);
    const QString status = runvalues::get(slotStatusKey(5));
    // Only the start and the end of the status are fixed. The text between them varies with the
    // failed write.
    EXPECT_TRUE(status.startsWith(QStringLiteral("失败；正片叠底失败 ")) &&
                status.endsWith(QStringLiteral("；工作目录空间已满")))
        << status.toStdString();
    EXPECT_FALSE(QFileInfo::exists(l.output));
}

TEST(BlendWorker, StopValueEndsTheJob)
{
    const QString work = fixtures::freshDir(QStringLiteral("worker-stop"));
    const WorkerLine l = smallJob(work, 5, 3);
    // The stop value is set before the worker starts and reset straight after it exits. The store
    // is shared, so leaving it at 1 would also stop the workers of later tests.
    runvalues::set(QStringLiteral("Abrt"), QStringLiteral("1"));
    EXPECT_EQ(runWorker(workerLine(l)), 1);
    runvalues::set(QStringLiteral("Abrt"), QStringLiteral("0"));
    EXPECT_EQ(runvalues::get(slotStatusKey(5)), kStopped);
    EXPECT_FALSE(QFileInfo::exists(l.output));
    EXPECT_FALSE(QFileInfo::exists(slotAviFile(work, 5)));
}

TEST(BlendWorker, PictureFormWritesTheSemiTransparentPicture)
{
    const QString dir = fixtures::freshDir(QStringLiteral("worker-opacity"));
    ASSERT_TRUE(fixtures::makePicture(dir + QStringLiteral("/p.jpg"), 100, 50, Qt::green));
    const QString target = dir + QStringLiteral("/For2.png");
    // With opacity 40, alpha is 40% of 255, which is 102. The 100x50 picture fits the 64x48 box at
    // its 2:1 shape, which gives 64x32.
    EXPECT_EQ(runWorker(opacityLine(dir + QStringLiteral("/p.jpg"), target, QStringLiteral("40"),
                                    QStringLiteral("64"), QStringLiteral("48"), true, false)),
              0);
    const QImage img = pictureio::readPicture(target);
    ASSERT_EQ(img.size(), QSize(64, 32));
    EXPECT_EQ(img.pixelColor(10, 10).alpha(), 102);
    // A picture that cannot be read: nothing written, a failing exit.
    EXPECT_EQ(runWorker(opacityLine(dir + QStringLiteral("/none.png"), target, QStringLiteral("40"),
                                    QStringLiteral("64"), QStringLiteral("48"), true, false)),
              1);
    // The target written by the first run is gone after the failing run, so a failure also removes
    // an older picture.
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST(BlendWorker, ItsToolRunsInTheWorkersGroupAndEndsWithIt)
{
    const QString work = fixtures::freshDir(QStringLiteral("worker-group"));
    // The fake tool hangs, so the encode never ends and the worker stays alive until it is ended.
    fakes::FakeTool tool(work, QStringLiteral("hang"));
    ASSERT_TRUE(stageVideoTool(work, slotToolName(6)));
    runvalues::set(QStringLiteral("Abrt"), QStringLiteral("0"));
    const WorkerLine l = smallJob(work, 6, 3);
    QPointer<QProcess> worker =
        procs::start(workerImageName(6), workerPath(), {workerLine(l)}, QCoreApplication::applicationDirPath(), false);
    ASSERT_TRUE(worker);
    const qint64 pid = worker->processId();
    // Polls every 20 ms, for up to 20 s, until the group holds two processes and the status has
    // reached the encode stage.
    QDeadlineTimer limit(20000);
    while ((proccheck::groupMembers(pid).size() < 2 || !runvalues::get(slotStatusKey(6)).startsWith(kEncodeStage)) &&
           !limit.hasExpired())
        QThread::msleep(20);
    EXPECT_EQ(proccheck::groupMembers(pid).size(), 2);
    EXPECT_TRUE(runvalues::get(slotStatusKey(6)).startsWith(kEncodeStage));
    // Ending the worker has to take the hanging tool with it. gone is checked on the worker's pid.
    procs::end(worker);
    EXPECT_TRUE(proccheck::gone(pid));
}
