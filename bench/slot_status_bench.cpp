// How many status writes a second 30 worker slots sustain together, each
// worker process writing its own slot's status as fast as it can, with
// every flush of the settings file's disk taking 1 ms (a fast disk) and
// 500 ms (a USB stick, a network home folder, a busy disk):
// - "settings file": each write through the settings store, as the
//   workers once wrote their statuses (one lock for all writers, a flush
//   per write);
// - "running values": each write through the store the workers write
//   their statuses to (platform/run_values.h).
// A worker writes twice a second at most, so 30 slots need 60 writes a
// second; the window's clear of a slot needs its turn within the store's
// wait as well. Also printed: the longest a single write took, and the
// writes that failed.
//
//   ./build/slot_status_bench [seconds per run, default 4]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "composition/blend_series.h"
#include "platform/run_values.h"
#include "platform/settings.h"
#include "support/private_home.h"
#include "support/slow_disk.h"

namespace {

constexpr int kSlots = 30;

struct Tally
{
    long written = 0;
    long failed = 0;
    qint64 longestMs = 0;
};

enum class Store { SettingsFile, RunningValues };

// One worker: its slot's status, again and again, until `seconds` are over.
Tally work(Store store, int slot, double seconds)
{
    Tally t;
    QElapsedTimer clock;
    clock.start();
    const QString key = blendseries::slotStatusKey(slot);
    for (long k = 0; clock.elapsed() < qint64(seconds * 1000); ++k) {
        const QString text = QStringLiteral("视频生成中...%1Mb；00:00:%2").arg(k % 1000).arg(slot);
        QElapsedTimer one;
        one.start();
        const bool ok = store == Store::SettingsFile ? settings::set(key, text).ok() : runvalues::set(key, text).ok();
        t.longestMs = std::max(t.longestMs, one.elapsed());
        (ok ? t.written : t.failed) += 1;
    }
    return t;
}

Tally run(Store store, double seconds)
{
    std::vector<pid_t> workers;
    std::vector<int> reports;
    for (int slot = 1; slot <= kSlots; ++slot) {
        int p[2];
        if (::pipe(p) != 0)
            std::exit(1);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(p[0]);
            const Tally t = work(store, slot, seconds);
            const bool sent = ::write(p[1], &t, sizeof t) == ssize_t(sizeof t);
            ::_exit(sent ? 0 : 1);
        }
        ::close(p[1]);
        workers.push_back(pid);
        reports.push_back(p[0]);
    }
    Tally all;
    for (size_t k = 0; k < workers.size(); ++k) {
        Tally t;
        if (::read(reports[k], &t, sizeof t) == ssize_t(sizeof t)) {
            all.written += t.written;
            all.failed += t.failed;
            all.longestMs = std::max(all.longestMs, t.longestMs);
        }
        ::close(reports[k]);
        ::waitpid(workers[k], nullptr, 0);
    }
    return all;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/tandemix-bench-XXXXXX"));
    privatehome::use(home.path());
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 4.0;
    std::printf("%d slots, %.0f s a run\n", kSlots, seconds);
    std::printf("%-16s %10s %14s %16s %8s\n", "store", "flush", "writes/s", "longest write", "failed");
    for (const int flushMs : {1, 500}) {
        const SlowDisk disk(flushMs, flushMs);
        for (const Store store : {Store::SettingsFile, Store::RunningValues}) {
            const Tally t = run(store, seconds);
            std::printf("%-16s %7d ms %14.1f %13lld ms %8ld\n",
                        store == Store::SettingsFile ? "settings file" : "running values", flushMs,
                        double(t.written) / seconds, static_cast<long long>(t.longestMs), t.failed);
            std::fflush(stdout);
        }
    }
    // The running values' folder lies outside the private home, in memory.
    QDir(runvalues::folderPath()).removeRecursively();
    return 0;
}
