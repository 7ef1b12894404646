// How much the batch itself costs on top of the tool runs it makes.
//
// Runs a job-mode-0 batch of 5 foregrounds x 2 backgrounds (10 pairs) through
// the main window, then the very same tool argument lists one after another
// from a plain loop, and prints the ratio of the two wall times (goal: at
// most 1.02), and the program's own processor time per pair (its own
// threads, not the tool's; goal: at most 10 ms). The argument lists are
// captured once through a small wrapper around the tool; the timed runs use
// the tool itself.
//
//   batch_overhead [rounds, default 5]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sys/resource.h>

#include "app/fpub.h"
#include "platform/process_registry.h"
#include "platform/ui_services.h"
#include "support/media_fixtures.h"
#include "support/private_home.h"
#include "support/window_setup.h"
#include "toolrun/tool_start.h"

namespace {

QString g_root;

// Processor time of this process itself (all its threads, no children).
double ownCpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}
// The part of it spent in the system (starting processes, files).
double ownSystemMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_stime.tv_sec * 1e3 + u.ru_stime.tv_usec / 1e3;
}
double g_lastBatchCpuMs = 0;
double g_lastBatchSystemMs = 0;

struct Lists
{
    QStringList fores, backs;
};

// One whole batch in a fresh window; returns its wall time in seconds.
double runBatch(const Lists &lists, const QString &work, const QString &out)
{
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    ScopedScriptedUi ui;
    ui.ui.answers = {MsgResult::Cancel};
    auto w = std::make_unique<FPub>();
    if (!winsetup::stageWindow(*w, work, out))
        std::fprintf(stderr, "cannot stage the tool\n");
    w->CmdUpdate->setEnabled(false);
    winsetup::fillIfEmpty(w->CmbMatch, winsetup::numbers(1, 10), 0);
    winsetup::fillIfEmpty(w->CmbPos, winsetup::numbers(0, 9), 5);
    winsetup::fillIfEmpty(w->CmbTouM, {QStringLiteral(" 0")}, 0);
    winsetup::fillIfEmpty(w->CmbThreaads, winsetup::numbers(1, 30), 0);
    w->TFSize->setText(QStringLiteral("50"));
    w->TSize2->setText(QStringLiteral("50"));
    w->ThreadsArg.clear();
    w->CrfArg.clear();
    w->ChBat->setChecked(true);
    for (const QString &f : lists.fores)
        winsetup::addMediaRow(w->MSFF, f, 320, 240, QStringLiteral("2"));
    for (const QString &b : lists.backs)
        winsetup::addMediaRow(w->MSFB, b, 640, 360, QStringLiteral("2"));
    QElapsedTimer t;
    const double cpu = ownCpuMs();
    const double system = ownSystemMs();
    t.start();
    w->CmdDo_Click();
    const double s = t.nsecsElapsed() / 1e9;
    g_lastBatchCpuMs = ownCpuMs() - cpu;
    g_lastBatchSystemMs = ownSystemMs() - system;
    int ok = 0;
    for (int r = 1; r < w->MSFF->rows(); ++r)
        ok += w->MSFF->textMatrix(r, 6).startsWith(QStringLiteral("Ok！"));
    if (ok != lists.fores.size())
        std::fprintf(stderr, "warning: %d of %lld rows of the last round are Ok\n", ok,
                     static_cast<long long>(lists.fores.size()));
    return s;
}

// The captured runs: one argument list per line, arguments separated by
// the unit separator.
QList<QStringList> readCapture(const QString &file)
{
    QList<QStringList> runs;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return runs;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (!line.isEmpty())
            runs << QString::fromUtf8(line).split(QChar(0x1F));
    return runs;
}

double runLoop(const QList<QStringList> &runs, const QString &tool, const QString &work, const QString &out)
{
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    QElapsedTimer t;
    t.start();
    for (const QStringList &args : runs) {
        QProcess p;
        p.setWorkingDirectory(work);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(tool, args);
        p.waitForFinished(-1);
        p.readAll();
    }
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/tandemix-bench-XXXXXX"));
    g_root = home.path();
    privatehome::use(g_root, {QStringLiteral("clips"), QStringLiteral("work"), QStringLiteral("out")});
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tandemix"));
    const int reps = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        std::fprintf(stderr, "ffmpeg not found\n");
        return 2;
    }
    Lists lists;
    const char *colours[] = {"red", "green", "yellow", "white", "purple"};
    for (int i = 0; i < 5; ++i) {
        const QString p = g_root + QStringLiteral("/clips/f%1.mp4").arg(i + 1);
        fixtures::makeClip(p, 320, 240, 2, QString::fromLatin1(colours[i]), 400 + 100 * i);
        lists.fores << p;
    }
    for (int i = 0; i < 2; ++i) {
        const QString p = g_root + QStringLiteral("/clips/b%1.mp4").arg(i + 1);
        fixtures::makeClip(p, 640, 360, 2, i ? QStringLiteral("blue") : QStringLiteral("black"), 200 + 50 * i);
        lists.backs << p;
    }
    const QString work = g_root + QStringLiteral("/work");
    const QString out = g_root + QStringLiteral("/out");

    // Capture the argument lists through a wrapper that logs and runs the tool.
    const QString capture = g_root + QStringLiteral("/capture.txt");
    const QString wrapper = g_root + QStringLiteral("/capture-tool");
    const QString times = g_root + QStringLiteral("/times.txt");
    {
        QFile f(wrapper);
        f.open(QIODevice::WriteOnly);
        // Logs the arguments, runs the tool and logs when it started and ended.
        f.write(QStringLiteral("#!/bin/sh\n"
                               "{ first=1; for a in \"$@\"; do if [ $first = 1 ]; then first=0; else printf '\\037'; fi; "
                               "printf '%s' \"$a\"; done; printf '\\n'; } >> '%1'\n"
                               "start=$(date +%s%N)\n"
                               "'%2' \"$@\"\n"
                               "rc=$?\n"
                               "echo \"$start $(date +%s%N)\" >> '%3'\n"
                               "exit $rc\n")
                    .arg(capture, ffmpeg, times)
                    .toUtf8());
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    qputenv("TANDEMIX_FFMPEG", wrapper.toUtf8());
    QFile::remove(work + QStringLiteral("/RorIredi.exe"));
    QFile::remove(work + QStringLiteral("/RorIredi64.exe"));
    const double captured = runBatch(lists, work, out);
    const QList<QStringList> runs = readCapture(capture);
    std::printf("pairs: 10, tool runs per batch: %lld\n", static_cast<long long>(runs.size()));
    // The batch's own time in that run: its wall time less the time the tool
    // runs took (less robust to a busy machine's noise than the ratio below
    // is sensitive to it).
    {
        double inTool = 0;
        QFile tf(times);
        if (tf.open(QIODevice::ReadOnly))
            for (const QByteArray &line : tf.readAll().split('\n')) {
                const QList<QByteArray> p = line.split(' ');
                if (p.size() == 2)
                    inTool += (p[1].toDouble() - p[0].toDouble()) / 1e9;
            }
        std::printf("capture run: %.3f s in all, %.3f s in the tool, %.1f ms of the batch's own per run\n",
                    captured, inTool, (captured - inTool) * 1000 / std::max<qsizetype>(1, runs.size()));
    }

    qputenv("TANDEMIX_FFMPEG", ffmpeg.toUtf8());
    QFile::remove(work + QStringLiteral("/RorIredi.exe"));
    QFile::remove(work + QStringLiteral("/RorIredi64.exe"));
    QList<double> batchTimes, loopTimes, cpuPerPair;
    for (int i = 0; i < reps; ++i) {
        batchTimes << runBatch(lists, work, out);
        cpuPerPair << g_lastBatchCpuMs / 10;
        loopTimes << runLoop(runs, ffmpeg, work, out);
        std::printf("round %d: batch %.3f s, plain loop %.3f s, program's own CPU %.1f ms per pair "
                    "(%.1f ms of it in the system)\n",
                    i + 1, batchTimes.last(), loopTimes.last(), cpuPerPair.last(), g_lastBatchSystemMs / 10);
    }
    std::sort(cpuPerPair.begin(), cpuPerPair.end());
    std::sort(batchTimes.begin(), batchTimes.end());
    std::sort(loopTimes.begin(), loopTimes.end());
    // Other work on the machine only ever adds time, so the fastest rounds
    // tell the cost best; the medians are printed as well.
    const double b = batchTimes[batchTimes.size() / 2];
    const double l = loopTimes[loopTimes.size() / 2];
    std::printf("median batch %.3f s, median plain loop %.3f s, ratio of medians %.3f\n", b, l, b / l);
    std::printf("fastest batch %.3f s, fastest plain loop %.3f s, ratio %.3f (goal <= 1.02)\n",
                batchTimes.first(), loopTimes.first(), batchTimes.first() / loopTimes.first());
    std::printf("program's own CPU per pair: median %.1f ms, least %.1f ms (goal <= 10)\n",
                cpuPerPair[cpuPerPair.size() / 2], cpuPerPair.first());
    procs::killEverything();
    return 0;
}
