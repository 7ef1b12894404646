// What it costs to add files to a media list: the in-process probe of one
// file, a whole folder of 200 clips dropped on the window, and, for scale,
// one ffprobe process per file. The clips are made once with ffmpeg (a few
// tiny variants, copied to 200 names) and kept in the temp folder.
//
//   build/media_list_probe_bench [--benchmark_filter=...]
//
// The counter "ms_per_file" is the figure to read; the goal for the probe
// and for the drop is at most 10 ms per file. "ms_per_row" of the long
// lists should stay the same for 1000 and 4000 rows.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <clocale>

#include "app/fpub.h"
#include "app/media_probe_adapter.h"
#include "platform/ui_services.h"
#include "support/media_fixtures.h"

namespace {

constexpr int kClips = 200;

QString clipFolder()
{
    static const QString dir = [] {
        const QString d = QDir::tempPath() + QStringLiteral("/tandemix-bench-clips");
        QDir().mkpath(d);
        // Four small variants (sizes, lengths, with and without sound).
        struct Variant
        {
            int w, h;
            double s;
            int tone;
        };
        const Variant variants[] = {{160, 120, 1.0, 440}, {320, 240, 2.0, 0},
                                    {176, 144, 1.5, 880}, {240, 160, 3.0, 0}};
        for (int v = 0; v < 4; ++v) {
            const QString src = d + QStringLiteral("/variant%1.mp4").arg(v);
            if (!QFile::exists(src))
                fixtures::makeClip(src, variants[v].w, variants[v].h, variants[v].s,
                                   QStringLiteral("blue"), variants[v].tone, 25);
        }
        QDir().mkpath(d + QStringLiteral("/clips"));
        for (int i = 0; i < kClips; ++i) {
            const QString p = d + QStringLiteral("/clips/clip%1.mp4").arg(i, 3, 10, QChar(u'0'));
            if (!QFile::exists(p))
                QFile::copy(d + QStringLiteral("/variant%1.mp4").arg(i % 4), p);
        }
        return d + QStringLiteral("/clips");
    }();
    return dir;
}

QStringList clipPaths()
{
    QStringList out;
    for (const QString &n : QDir(clipFolder()).entryList(QDir::Files, QDir::Name))
        out << clipFolder() + u'/' + n;
    return out;
}

// Milliseconds of the timed work per file, as a plain number.
void perFile(benchmark::State &state, qint64 files, const QElapsedTimer &clock)
{
    state.SetItemsProcessed(files);
    if (files > 0)
        state.counters["ms_per_file"] = double(clock.nsecsElapsed()) / 1e6 / double(files);
}

// The probe alone: one libmediainfo open per file.
void BM_ProbeOncePerFile(benchmark::State &state)
{
    const QStringList paths = clipPaths();
    qint64 n = 0;
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state) {
        for (const QString &p : paths) {
            const mediaprobe::MediaFacts f = mediaprobe::probeMediaFile(p);
            benchmark::DoNotOptimize(f.duration);
        }
        n += paths.size();
    }
    perFile(state, n, clock);
}
BENCHMARK(BM_ProbeOncePerFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole road of a drop: the folder scan, the extension test, the probe,
// the row, the count label and the event pumping between files.
void BM_DropFolderOf200Clips(benchmark::State &state)
{
    ScopedScriptedUi ui;
    FPub w;
    {
        const QSignalBlocker block(w.CmbMatch);
        w.CmbMatch->setCurrentIndex(0);
    }
    const QString folder = clipFolder();
    qint64 n = 0;
    qint64 nsecs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.MSFF->clearRows();
        state.ResumeTiming();
        QElapsedTimer one;
        one.start();
        w.MSFF_OLEDragDrop({folder});
        nsecs += one.nsecsElapsed();
        n += w.MSFF->rows() - 1;
    }
    if (w.MSFF->rows() - 1 != kClips)
        state.SkipWithError("not every clip was listed");
    state.SetItemsProcessed(n);
    if (n > 0)
        state.counters["ms_per_file"] = double(nsecs) / 1e6 / double(n);
}
BENCHMARK(BM_DropFolderOf200Clips)->Unit(benchmark::kMillisecond)->UseRealTime();

// The list's own share of adding files, without probing: 4000 rows
// appended the way an add or a drop appends them (the row, the current
// row, the view ten rows up). The cost per row must not grow with the
// length of the list.
void BM_AppendRowsToALongList(benchmark::State &state)
{
    const int rows = int(state.range(0));
    qint64 n = 0, nsecs = 0;
    for (auto _ : state) {
        FlexGrid grid(7);
        QElapsedTimer one;
        one.start();
        for (int i = 0; i < rows; ++i) {
            grid.addItem(QStringLiteral("clip%1\tmp4\t/media/\t320\t240\t2").arg(i));
            const int r = grid.rows() - 1;
            grid.setRow(r);
            grid.setColSel(grid.cols() - 1);
            if (r - 10 >= 1)
                grid.setTopRow(r - 10);
        }
        nsecs += one.nsecsElapsed();
        n += rows;
    }
    state.SetItemsProcessed(n);
    if (n > 0)
        state.counters["ms_per_row"] = double(nsecs) / 1e6 / double(n);
}
BENCHMARK(BM_AppendRowsToALongList)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime();

// For scale: a separate ffprobe process per file (20 of the clips).
void BM_FfprobeProcessPerFile(benchmark::State &state)
{
    const QStringList paths = clipPaths().mid(0, 20);
    qint64 n = 0;
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state) {
        for (const QString &p : paths) {
            QProcess proc;
            proc.start(QStringLiteral("ffprobe"),
                       {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                        QStringLiteral("format=duration:stream=width,height"),
                        QStringLiteral("-of"), QStringLiteral("csv=p=0"), p});
            proc.waitForFinished(30000);
            benchmark::DoNotOptimize(proc.readAllStandardOutput());
        }
        n += paths.size();
    }
    perFile(state, n, clock);
}
BENCHMARK(BM_FfprobeProcessPerFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    std::setlocale(LC_CTYPE, "C.UTF-8");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    QApplication app(argc, argv);
    clipFolder();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
