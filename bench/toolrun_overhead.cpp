// What running the video tool through the piped runner costs over running
// the same command straight from a plain process: the runner reads every
// chunk as it arrives and waits on events only, so the two should take
// about the same time, also when the tool writes a flood of output.
//
//   ./build/toolrun_overhead --benchmark_min_time=1
//
// Compare each Runner/... line with the Direct/... line of the same
// log level; a ratio well above 1 means the runner waits where it should not.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "support/media_fixtures.h"
#include "toolrun/cmd_capture.h"

namespace {

QString g_clip;
QString g_ffmpeg;

QStringList encodeArgs(const char *logLevel)
{
    return {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
            QString::fromLatin1(logLevel),  QStringLiteral("-i"),
            g_clip,                         QStringLiteral("-c:v"),
            QStringLiteral("libx264"),      QStringLiteral("-preset"),
            QStringLiteral("ultrafast"),    QStringLiteral("-f"),
            QStringLiteral("null"),         QStringLiteral("-")};
}

const char *levelOf(const benchmark::State &state)
{
    return state.range(0) ? "debug" : "info";
}

void Direct(benchmark::State &state)
{
    qint64 bytes = 0;
    for (auto _ : state) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(g_ffmpeg, encodeArgs(levelOf(state)));
        while (p.state() != QProcess::NotRunning) {
            p.waitForReadyRead(-1);
            bytes += p.readAll().size();
        }
        bytes += p.readAll().size();
    }
    state.counters["output_bytes"] = double(bytes) / double(state.iterations());
}

void Runner(benchmark::State &state)
{
    qint64 bytes = 0;
    for (auto _ : state) {
        QString latest;
        bool done = false, failed = false;
        CaptureControl control;
        control.pipeDone = &done;
        control.pipeFailed = &failed;
        control.onChunk = [&bytes](const QString &chunk) { bytes += chunk.toUtf8().size(); };
        RunCmdCapture(QStringLiteral("RorIredi.exe"), g_ffmpeg, encodeArgs(levelOf(state)),
                      QString(), latest, control);
        if (!done)
            state.SkipWithError("the run did not end by end of output");
    }
    state.counters["output_bytes"] = double(bytes) / double(state.iterations());
}

BENCHMARK(Direct)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Runner)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    g_clip = dir.path() + QStringLiteral("/clip.mp4");
    if (g_ffmpeg.isEmpty() || !fixtures::makeClip(g_clip, 320, 240, 3.0))
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
