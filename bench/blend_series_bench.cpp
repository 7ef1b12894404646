// What the blend series makes in a minute, and what the batch itself costs.
//
// One 1080p main video of 10 s with sound and 4 pictures, job mode 8 with
// 1, 2 and 4 slots through the main window. For every slot count it prints
// the outputs per minute and the speed-up over one slot, and the ratio of
// the batch's wall time over the same tool runs and blends started n at a
// time from a plain loop (goal <= 1.10); during the 4-slot batch it also
// measures the program's own processor time over the wall time while at
// least 3 workers run (goal < 0.25).
//
// Other work on the machine only ever adds time: each slot count runs
// `rounds` times, the batch and the plain loop taking turns, and the
// fastest of each is compared (the medians are printed too).
//
//   blend_series_bench [slot counts, default "1,2,4"] [rounds, default 3]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sys/resource.h>

#include "app/fpub.h"
#include "composition/blend_series.h"
#include "imaging/picture_files.h"
#include "imaging/picture_opacity.h"
#include "platform/process_registry.h"
#include "platform/settings.h"
#include "platform/tokenizer.h"
#include "platform/ui_services.h"
#include "support/media_fixtures.h"
#include "support/private_home.h"
#include "support/window_setup.h"
#include "toolrun/tool_start.h"

#include "series_window.h"

using namespace blendseries;

namespace {

constexpr int kW = 1920, kH = 1080;
constexpr double kSeconds = 10;
constexpr int kPictures = 4;

double ownCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Inputs
{
    QString main;
    QStringList pictures;
};

struct BatchResult
{
    double seconds = 0;
    int outputs = 0;
    // Own processor time and wall time while at least 3 workers ran.
    double cpuWhileThree = 0, wallWhileThree = 0;
};

// Each call builds a fresh window, fills its lists, runs the whole batch through CmdDo_Click and
// times it. QTimer ticks are delivered only by the event loop, so the processor samples are taken
// only while CmdDo_Click processes events.
BatchResult runBatch(const Inputs &in, int slotCount, const QString &work, const QString &out)
{
    // Emptying and recreating the output folder gives every round the same starting state.
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    SeriesWindow window(work, out, slotCount);
    FPub *w = window.w.get();
    w->ChKeep->setChecked(true);
    w->ChOverFull->setChecked(true);
    // The main video row gets its 1920x1080 size and "10" as its duration text; the picture rows
    // get 1280x720 and an empty duration.
    winsetup::addMediaRow(w->MSFB, in.main, kW, kH, QString::number(kSeconds));
    for (const QString &p : in.pictures)
        winsetup::addMediaRow(w->MSFF, p, 1280, 720, QString());

    BatchResult r;
    QElapsedTimer sampleClock;
    double lastCpu = 0;
    QTimer sampler;
    // On each tick, the processor time and wall time since the previous tick are added only if at
    // least 3 worker images are running at that moment. For example, with cpu 0.52 s now and 0.50
    // s before, about 0.02 s of processor time and 0.1 s of wall time are added.
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const double cpu = ownCpuSeconds();
        const double wall = sampleClock.nsecsElapsed() / 1e9;
        // Restarting the clock makes each tick measure its own interval.
        sampleClock.restart();
        int running = 0;
        for (int n = 1; n <= slotCount; ++n)
            running += procs::count(workerImageName(n));
        if (running >= 3) {
            r.cpuWhileThree += cpu - lastCpu;
            r.wallWhileThree += wall;
        }
        // This is updated on every tick, counted or not, so the next difference covers only the
        // next interval.
        lastCpu = cpu;
    });
    QElapsedTimer t;
    t.start();
    // The baselines are taken just before the batch, so the window setup is left out of the first
    // interval.
    sampleClock.start();
    lastCpu = ownCpuSeconds();
    sampler.start(100);
    w->CmdDo_Click();
    sampler.stop();
    r.seconds = t.nsecsElapsed() / 1e9;
    // The output count comes from the window, not from the output folder.
    r.outputs = w->BatchOutputCount;
    return r;
}

// Runs a tool command text with the staged tool and waits for it.
ToolRunEnd runTool(const QString &work, const QString &image, const QString &args)
{
    // This blocks with no time limit, and the tool's output is thrown away.
    QProcess p;
    p.setWorkingDirectory(work);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(stagedToolPath(work, image), splitCommandText(args));
    p.waitForFinished(-1);
    ToolRunEnd end;
    end.started = true;
    end.noteExit(p.exitCode(), p.exitStatus() == QProcess::NormalExit);
    return end;
}

// The same work from a plain loop: the extraction, each picture fitted and
// made semi-transparent by the worker program, and the outputs made in
// this process (one slot) or by worker programs n at a time.
double runPlainLoop(const Inputs &in, int slotCount, const QString &work, const QString &out)
{
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    const QString worker = workerProgram(QCoreApplication::applicationDirPath());
    QElapsedTimer t;
    t.start();
    // The frames folder and the images folders of slots 0 to slotCount are emptied first, so the
    // extraction starts clean and the frame count below sees only this run's BMPs.
    QStringList trees{work + QStringLiteral("/Src"), slotImagesDir(work, 0)};
    for (int n = 1; n <= slotCount; ++n)
        trees << slotImagesDir(work, n);
    for (const QString &d : trees) {
        QDir(d).removeRecursively();
        QDir().mkpath(d);
    }
    QFile::remove(work + QStringLiteral("/Audio.mp3"));
    QProcess audio;
    audio.setWorkingDirectory(work);
    audio.setStandardOutputFile(QProcess::nullDevice());
    audio.setStandardErrorFile(QProcess::nullDevice());
    // The audio extraction runs in the background while the frame extraction blocks. Both are done
    // before the frames are counted.
    audio.start(stagedToolPath(work, QStringLiteral("RorIredi.exe")), splitCommandText(audioExtractArgs(in.main, work)));
    runTool(work, QStringLiteral("RorIredi.exe"), frameExtractArgs(in.main, work));
    audio.waitForFinished(-1);
    // Every line passes this frame count as frameCount.
    const int frames = int(QDir(work + QStringLiteral("/Src")).entryList({QStringLiteral("*.bmp")}, QDir::Files).size());

    // This is indexed by slot number from 1 to slotCount, and entry 0 stays empty.
    std::vector<std::unique_ptr<QProcess>> running(size_t(slotCount) + 1);
    // freeSlot returns the lowest slot that has no process or whose process has ended. When every
    // slot is busy, each entry is non-null, and a local event loop runs until any one of them
    // sends finished. The connections end with that loop.
    auto freeSlot = [&]() -> int {
        while (true) {
            for (int n = 1; n <= slotCount; ++n)
                if (!running[size_t(n)] || running[size_t(n)]->state() == QProcess::NotRunning)
                    return n;
            QEventLoop loop;
            for (int n = 1; n <= slotCount; ++n)
                QObject::connect(running[size_t(n)].get(), &QProcess::finished, &loop, &QEventLoop::quit);
            loop.exec();
        }
    };
    for (int i = 1; i <= in.pictures.size(); ++i) {
        // With one slot, n is 0 and the file names get no prefix. With several slots, a slot's
        // number prefixes its files, so slot 2 uses "2TmpMe3.png" and "2For2.png" and running
        // slots do not overwrite each other.
        const int n = slotCount > 1 ? freeSlot() : 0;
        const QString slotPart = n > 0 ? QString::number(n) : QString();
        const QString prepared = work + u'/' + slotPart + QStringLiteral("TmpMe3.png");
        const QString semi = work + u'/' + slotPart + QStringLiteral("For2.png");
        const PictureFit fit = fitPicture(kW, kH, 1280, 720, true, true);
        ZoomPic(in.pictures[i - 1], prepared, fit.width, fit.height);
        DrawPicZone(prepared, prepared, fit.cropX, fit.cropY, kW, kH, 90);
        QProcess opacity;
        // The opacity step blocks, so the pictures are prepared one after another even with
        // several slots.
        opacity.start(worker, {opacityLine(prepared, semi, QStringLiteral("60"), QString::number(kW),
                                           QString::number(kH), true, true)});
        opacity.waitForFinished(-1);
        WorkerLine l;
        l.slot = n;
        l.mainVideo = in.main;
        l.picture = semi;
        // The outputs are named 1-1.mp4 to 1-4.mp4, one per picture row.
        l.output = out + QStringLiteral("/1-%1.mp4").arg(i);
        l.workDir = work;
        l.frameRate = 25;
        l.app = settings::kApp;
        l.tool = n > 0 ? slotToolName(n) : QStringLiteral("RorIredi.exe");
        l.widthCell = QString::number(kW);
        l.heightCell = QString::number(kH);
        l.durationCell = QString::number(kSeconds);
        l.row = i;
        l.when = QDateTime::currentDateTime();
        l.opacity = QStringLiteral("60");
        // The values 3, 12 and the opacity 60 match what SeriesWindow types into TStart, TEnd and
        // the opacity fields.
        l.startText = QStringLiteral("3");
        l.endText = QStringLiteral("12");
        l.quality = QStringLiteral("22");
        l.mode = 2;
        l.frameCount = frames;
        // With one slot, the output is made in this process, and each tool command runs through
        // runTool with this line's tool. Otherwise the worker is only waited on until it starts,
        // and the loop moves on to the next picture.
        if (slotCount == 1) {
            JobHooks hooks;
            hooks.runTool = [&](const QString &cmd) { return runTool(work, l.tool, cmd); };
            makeOutput(jobForLine(l), hooks);
        } else {
            running[size_t(n)] = std::make_unique<QProcess>();
            running[size_t(n)]->start(worker, {workerLine(l)});
            running[size_t(n)]->waitForStarted();
        }
    }
    // The loop waits for every slot's last process. Entry 0 is null and is skipped.
    for (auto &p : running)
        if (p)
            p->waitForFinished(-1);
    // The time includes the folder clearing and both extractions.
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/tandemix-bench-XXXXXX"));
    const QString root = home.path();
    privatehome::use(root, {QStringLiteral("media"), QStringLiteral("work"), QStringLiteral("out")});
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tandemix"));
    // Each comma-separated count is clamped to 1..30, so a part that is not a number becomes 1.
    QList<int> slotCounts{1, 2, 4};
    if (argc > 1) {
        slotCounts.clear();
        for (const QString &s : QString::fromLocal8Bit(argv[1]).split(u','))
            slotCounts << std::clamp(s.toInt(), 1, 30);
    }

    Inputs in;
    in.main = root + QStringLiteral("/media/main.mp4");
    makeSeriesMainVideo(in.main, kW, kH, kSeconds);
    for (int i = 0; i < kPictures; ++i) {
        const QString p = root + QStringLiteral("/media/pic%1.png").arg(i + 1);
        // The four test pictures differ in hue by 90 degrees each: 0, 90, 180 and 270.
        fixtures::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("testsrc=s=1280x720"), QStringLiteral("-vf"),
                             QStringLiteral("hue=h=%1").arg(90 * i), QStringLiteral("-frames:v"), QStringLiteral("1"),
                             p});
        in.pictures << p;
    }
    // The benchmark exits with code 2 when the main video or the worker program is missing.
    if (!QFileInfo::exists(in.main) || !QFileInfo::exists(workerProgram(QCoreApplication::applicationDirPath()))) {
        std::fprintf(stderr, "no main video or no worker program\n");
        return 2;
    }
    const QString work = root + QStringLiteral("/work");
    const QString out = root + QStringLiteral("/out");
    std::printf("main video %dx%d, %.0f s with sound, %d pictures\n", kW, kH, kSeconds, kPictures);

    // Rounds are at least 1, so an unreadable argument also gives 1.
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    double perMinuteOne = 0;
    for (int slotCount : slotCounts) {
        QList<double> batchTimes, plainTimes;
        int outputs = 0;
        double cpuThree = 0, wallThree = 0;
        // The batch and the plain loop take turns in each round, so load from other work falls on
        // both.
        for (int r = 0; r < rounds; ++r) {
            const BatchResult b = runBatch(in, slotCount, work, out);
            const double plain = runPlainLoop(in, slotCount, work, out);
            batchTimes << b.seconds;
            plainTimes << plain;
            // The output count printed is the last round's.
            outputs = b.outputs;
            cpuThree += b.cpuWhileThree;
            wallThree += b.wallWhileThree;
            std::printf("  %d slot(s), round %d: batch %.1f s (%d outputs), plain loop %.1f s\n", slotCount, r + 1,
                        b.seconds, b.outputs, plain);
            std::fflush(stdout);
        }
        std::sort(batchTimes.begin(), batchTimes.end());
        std::sort(plainTimes.begin(), plainTimes.end());
        // After sorting, the first entry is the fastest. For example, 4 outputs in a best time of
        // 40 s give 6.00 outputs per minute.
        const double best = batchTimes.first();
        const double perMinute = outputs * 60.0 / best;
        // The speed-up baseline is the one-slot figure. If 1 is not the first count given, the
        // first count serves as the baseline until 1 comes: with "4,1", the 4-slot line shows a
        // speed-up of 1.00.
        if (slotCount == 1 || perMinuteOne == 0)
            perMinuteOne = perMinute;
        std::printf("%d slot(s): %d outputs, fastest batch %.1f s = %.2f outputs per minute, speed-up %.2f; "
                    "fastest plain loop %.1f s, batch / plain loop %.3f (goal <= 1.10); medians %.1f / %.1f s = %.3f\n",
                    slotCount, outputs, best, perMinute, perMinute / perMinuteOne, plainTimes.first(),
                    best / plainTimes.first(), batchTimes[batchTimes.size() / 2], plainTimes[plainTimes.size() / 2],
                    batchTimes[batchTimes.size() / 2] / plainTimes[plainTimes.size() / 2]);
        // The processor and wall sums cover all rounds. The line is printed only when some
        // interval had 3 or more workers running.
        if (wallThree > 0)
            std::printf("   while 3 or more workers ran (%.1f s in all): program's own CPU %.3f s, CPU / wall %.4f "
                        "(goal < 0.25)\n",
                        wallThree, cpuThree, cpuThree / wallThree);
        std::fflush(stdout);
    }
    procs::killEverything();
    return 0;
}
