// What a photo's size costs an output of the blend series.
//
// One 1280x720 main video of 5 s with sound and three photos of one size,
// job mode 8 through the main window with default options (neither fit
// option: each photo laid at its own size on the frame's top-left corner),
// for photos of 2, 12 and 48 megapixels side by side, and a 48-megapixel
// one stored on its side as phones store it (EXIF orientation 6: its shown
// corner lies at the end of its stored rows), with 1 and with 3 slots. The
// photos are photo-like JPEGs, a moving test pattern with grain, of about
// the bytes a camera writes and costing what its photos cost to decode.
// For every size it prints the
// time per output (the batch's wall time over its outputs) and its ratio
// to the 2-megapixel time (goal <= 1.3 with one slot), and peak memory:
// of the window process (its VmHWM), of its biggest child (getrusage of
// the children: in practice a run of the video tool), of the worker
// program (an opacity step or a worker, sampled) and of the whole process
// tree (the sum of the resident sizes, sampled from /proc every 25 ms).
//
// Every batch runs in a fresh process of its own, so that each peak is its
// batch's own. Other work on the machine only ever adds time: each batch
// runs `rounds` times, the sizes taking turns, and the fastest counts.
//
//   blend_photo_bench [rounds, default 2] [slot counts, default "1,3"]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>
#include <sys/resource.h>
#include <unistd.h>

#include "app/fpub.h"
#include "composition/blend_series.h"
#include "platform/process_registry.h"
#include "support/media_fixtures.h"
#include "support/private_home.h"
#include "support/window_setup.h"

#include "series_window.h"

namespace {

constexpr int kW = 1280, kH = 720;
constexpr double kSeconds = 5;
constexpr int kPhotos = 3;

// Sizes as shown.
struct PhotoSize
{
    const char *label;
    int width, height;
    int orientation; // 0: stored as shown, without EXIF data
};
constexpr PhotoSize kSizes[] = {{"2 MP", 1632, 1224, 0},
                                {"12 MP", 4000, 3000, 0},
                                {"48 MP", 8000, 6000, 0},
                                {"48 MP turned", 8000, 6000, 6}};
constexpr int kSizeCount = int(std::size(kSizes));

QString mainVideo(const QString &root)
{
    return root + QStringLiteral("/media/main.mp4");
}

QString photo(const QString &root, int size, int k)
{
    return root + QStringLiteral("/media/photo%1-%2.jpg").arg(size).arg(k);
}

// A number of kB from a line of /proc/<pid>/status ("VmRSS:  1234 kB").
long statusKb(const QString &pid, const char *field)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    return 0;
}

// The resident memory of this process and of all its descendants; the
// most a single process of the worker program (an opacity step or a
// worker) held goes to `workerPeakKb`.
long treeResidentKb(long &workerPeakKb)
{
    QHash<QString, QStringList> children;
    QHash<QString, QByteArray> names;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (pid.isEmpty() || !pid[0].isDigit())
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        children[QString::fromLatin1(rest.value(1))] << pid;
        names[pid] = line.mid(line.indexOf('(') + 1, close - line.indexOf('(') - 1);
    }
    long sum = 0;
    QStringList todo{QString::number(::getpid())};
    while (!todo.isEmpty()) {
        const QString pid = todo.takeLast();
        const long kb = statusKb(pid, "VmRSS:");
        sum += kb;
        if (names.value(pid) == "VUDAvazur")
            workerPeakKb = std::max(workerPeakKb, kb);
        todo << children.value(pid);
    }
    return sum;
}

// One batch in this process: prints its seconds, outputs and peaks.
int runOneBatch(const QString &root, int sizeIndex, int slotCount)
{
    const QString work = root + QStringLiteral("/work");
    const QString out = root + QStringLiteral("/out");
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    const PhotoSize size = kSizes[std::clamp(sizeIndex, 0, kSizeCount - 1)];
    SeriesWindow window(work, out, slotCount);
    FPub *w = window.w.get();
    w->ChKeep->setChecked(false);
    w->ChOverFull->setChecked(false);
    winsetup::addMediaRow(w->MSFB, mainVideo(root), kW, kH, QString::number(kSeconds));
    for (int k = 1; k <= kPhotos; ++k)
        winsetup::addMediaRow(w->MSFF, photo(root, sizeIndex, k), size.width, size.height, QString());

    std::atomic<bool> running{true};
    std::atomic<long> treePeak{0};
    long workerPeak = 0; // the sampler's own until it is joined
    std::thread sampler([&] {
        while (running) {
            treePeak = std::max(treePeak.load(), treeResidentKb(workerPeak));
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    });
    QElapsedTimer t;
    t.start();
    w->CmdDo_Click();
    const double seconds = t.nsecsElapsed() / 1e9;
    running = false;
    sampler.join();
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    std::printf("RESULT %.3f %d %ld %ld %ld %ld\n", seconds, w->BatchOutputCount,
                statusKb(QStringLiteral("self"), "VmHWM:"), long(children.ru_maxrss), treePeak.load(), workerPeak);
    procs::killEverything();
    return 0;
}

struct Figures
{
    double seconds = 1e9;
    int outputs = 0;
    long windowKb = 0, childKb = 0, treeKb = 0, workerKb = 0;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && QByteArray(argv[1]) == "--batch") {
        const QString root = QString::fromLocal8Bit(argv[2]);
        privatehome::use(root, {QStringLiteral("media"), QStringLiteral("work"), QStringLiteral("out")});
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Tandemix"));
        return runOneBatch(root, atoi(argv[3]), atoi(argv[4]));
    }

    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/tandemix-bench-XXXXXX"));
    const QString root = home.path();
    privatehome::use(root, {QStringLiteral("media"), QStringLiteral("work"), QStringLiteral("out")});
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 2;
    QList<int> slotCounts{1, 3};
    if (argc > 2) {
        slotCounts.clear();
        for (const QString &s : QString::fromLocal8Bit(argv[2]).split(u','))
            slotCounts << std::clamp(s.toInt(), 1, 30);
    }

    makeSeriesMainVideo(mainVideo(root), kW, kH, kSeconds);
    // Photos of a camera's kind: detail and grain everywhere (a flat test
    // picture decodes several times faster than a photo), three different
    // ones of each size.
    for (int i = 0; i < kSizeCount; ++i) {
        const PhotoSize &s = kSizes[i];
        const bool sideways = s.orientation >= 5;
        fixtures::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("testsrc2=s=%1x%2:r=1,noise=alls=25:allf=t+u")
                                 .arg(sideways ? s.height : s.width)
                                 .arg(sideways ? s.width : s.height),
                             QStringLiteral("-frames:v"), QString::number(kPhotos), QStringLiteral("-q:v"),
                             QStringLiteral("3"), QStringLiteral("-start_number"), QStringLiteral("1"),
                             root + QStringLiteral("/media/photo%1-%d.jpg").arg(i)});
        for (int k = 1; k <= kPhotos && s.orientation != 0; ++k) {
            QFile f(photo(root, i, k));
            QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            f.close();
            bytes = fixtures::withExifOrientation(bytes, s.orientation);
            if (!bytes.isEmpty() && f.open(QIODevice::WriteOnly))
                f.write(bytes);
        }
    }
    if (!QFileInfo::exists(mainVideo(root)) || !QFileInfo::exists(photo(root, kSizeCount - 1, kPhotos)) ||
        !QFileInfo::exists(blendseries::workerProgram(QCoreApplication::applicationDirPath()))) {
        std::fprintf(stderr, "no main video, no photos or no worker program\n");
        return 2;
    }
    std::printf("main video %dx%d, %.0f s with sound; %d photos a batch, laid at their own size; %d round(s)\n", kW,
                kH, kSeconds, kPhotos, rounds);
    for (int i = 0; i < kSizeCount; ++i)
        std::printf("  %s photos: %dx%d as shown, %.1f MB each\n", kSizes[i].label, kSizes[i].width,
                    kSizes[i].height, QFileInfo(photo(root, i, 1)).size() / 1e6);
    std::fflush(stdout);

    std::map<std::pair<int, int>, Figures> best; // (slots, size)
    for (int r = 1; r <= rounds; ++r) {
        for (int slotCount : slotCounts) {
            for (int i = 0; i < kSizeCount; ++i) {
                QProcess p;
                p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
                p.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--batch"), root, QString::number(i), QString::number(slotCount)});
                p.waitForFinished(-1);
                const QString line = QString::fromLocal8Bit(p.readAllStandardOutput())
                                         .split(u'\n')
                                         .filter(QStringLiteral("RESULT "))
                                         .value(0);
                const QStringList f = line.split(u' ');
                if (f.size() != 7) {
                    std::printf("  %d slot(s), %s, round %d: no result\n", slotCount, kSizes[i].label, r);
                    continue;
                }
                Figures got{f[1].toDouble(), f[2].toInt(), f[3].toLong(), f[4].toLong(), f[5].toLong(), f[6].toLong()};
                std::printf("  %d slot(s), %s, round %d: %.2f s per output (%d outputs), window %ld MB, "
                            "biggest child %ld MB, worker program %ld MB, tree %ld MB\n",
                            slotCount, kSizes[i].label, r, got.seconds / std::max(1, got.outputs), got.outputs,
                            got.windowKb / 1024, got.childKb / 1024, got.workerKb / 1024, got.treeKb / 1024);
                std::fflush(stdout);
                Figures &b = best[{slotCount, i}];
                if (got.outputs > 0 && got.seconds / got.outputs < b.seconds / std::max(1, b.outputs))
                    b = Figures{got.seconds, got.outputs, b.windowKb, b.childKb, b.treeKb, b.workerKb};
                b.windowKb = std::max(b.windowKb, got.windowKb);
                b.childKb = std::max(b.childKb, got.childKb);
                b.treeKb = std::max(b.treeKb, got.treeKb);
                b.workerKb = std::max(b.workerKb, got.workerKb);
            }
        }
    }
    std::printf("fastest of %d round(s); peaks are the highest of the rounds\n", rounds);
    for (int slotCount : slotCounts) {
        const Figures &two = best[{slotCount, 0}];
        const double base = two.seconds / std::max(1, two.outputs);
        for (int i = 0; i < kSizeCount; ++i) {
            const Figures &b = best[{slotCount, i}];
            const double perOutput = b.seconds / std::max(1, b.outputs);
            std::printf("%d slot(s), %-12s: %.2f s per output, %.2f x the 2 MP time%s; peak memory: window %ld MB, "
                        "biggest child %ld MB, worker program %ld MB, tree %ld MB\n",
                        slotCount, kSizes[i].label, perOutput, perOutput / base,
                        slotCount == 1 && i > 0 ? " (goal <= 1.30)" : "", b.windowKb / 1024, b.childKb / 1024,
                        b.workerKb / 1024, b.treeKb / 1024);
        }
    }
    return 0;
}
