// What one read and one write of the settings store cost on a store of the
// size the program keeps: every read opens and parses the whole file, every
// write reads it (a write that changes nothing ends there), locks, reads
// again, replaces the file and flushes it to the disk. Both must stay well
// under a millisecond of processor time (a write's flush waits on the
// disk). A batch start writes its 28 values in one write. The workers'
// statuses, which change twice a second in each of up to 30 slots, are
// running values instead: the last line is one of their writes.
//
//   ./build/settings_store_bench [--benchmark_min_time=1]
//
// The argument of each line is the number of keys in the store.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/run_values.h"
#include "platform/settings.h"
#include "support/private_home.h"

namespace {

const QString kApp = QStringLiteral("TandemixBench");

// The window's options, every slot's status and the stop flag, and then
// short texts of the same kind up to `keys`.
void fillStore(int keys)
{
    QFile::remove(settings::filePath(kApp));
    int n = 0;
    const auto add = [&](const QString &key, const QString &value) {
        if (n++ < keys)
            settings::set(key, value, kApp);
    };
    for (int slot = 1; slot <= 16; ++slot)
        add(QStringLiteral("Thrs%1").arg(slot),
            QStringLiteral("视频生成中...12.5Mb；00:01:%1").arg(slot, 2, 10, QLatin1Char('0')));
    add(QStringLiteral("Abrt"), QStringLiteral("0"));
    add(QStringLiteral("LOutDir"), QStringLiteral("/home/user/视频/输出"));
    for (int i = 0; n < keys; ++i)
        add(QStringLiteral("Option%1").arg(i), QString::number(i * 37 % 1000));
}

void Read(benchmark::State &state)
{
    fillStore(int(state.range(0)));
    const QString key = QStringLiteral("Thrs3");
    for (auto _ : state)
        benchmark::DoNotOptimize(settings::get(key, QString(), kApp));
}

void Write(benchmark::State &state)
{
    fillStore(int(state.range(0)));
    const QString key = QStringLiteral("Thrs3");
    int round = 0;
    for (auto _ : state) {
        const QString text = QStringLiteral("视频生成中...%1Mb；00:00:06").arg(++round % 1000, 3, 10, QLatin1Char('0'));
        settings::set(key, text, kApp);
    }
}

// What a batch start writes: the stop value, the output folder and the
// 26 options, all changed, in one write.
void WriteStart(benchmark::State &state)
{
    fillStore(int(state.range(0)));
    int round = 0;
    for (auto _ : state) {
        settings::Values values{{QStringLiteral("Abrt"), QString::number(++round % 2)},
                                {QStringLiteral("LOutDir"), QStringLiteral("/home/user/视频/输出%1").arg(round)}};
        for (int i = 0; i < 26; ++i)
            values.append({QStringLiteral("Option%1").arg(i), QString::number((i + round) % 1000)});
        settings::setMany(values, kApp);
    }
}

// A slot's status as the workers write it now: one running value, apart
// from the store (platform/run_values.h).
void WriteRunningValue(benchmark::State &state)
{
    int round = 0;
    for (auto _ : state) {
        const QString text = QStringLiteral("视频生成中...%1Mb；00:00:06").arg(++round % 1000, 3, 10, QLatin1Char('0'));
        runvalues::set(QStringLiteral("Thrs3"), text, kApp);
    }
    QDir(runvalues::folderPath(kApp)).removeRecursively();
}

} // namespace

BENCHMARK(Read)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(Write)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(WriteStart)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(WriteRunningValue)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char **argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/tandemix-bench-XXXXXX"));
    privatehome::use(home.path());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
