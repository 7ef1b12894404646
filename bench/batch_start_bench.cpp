// How long a press of the start button takes to reach the first tool run,
// and how often the settings store is replaced on the way: a job mode 0
// batch of one pair, and a job mode 8 batch with 30 slots. Everything
// before the first tool run happens on the window's thread, so it is time
// the window does not answer.
//
// The tool is a small script that notes when it was started and then waits
// until it is let go: the store's replacements are counted (by watching its
// folder) up to that moment exactly. The script's own start (a shell and
// `date`) adds a few milliseconds to every figure alike.
//
//   batch_start_bench [rounds, default 7]
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

#include "app/fpub.h"
#include "platform/process_registry.h"
#include "platform/settings.h"
#include "platform/ui_services.h"
#include "support/media_fixtures.h"
#include "support/private_home.h"
#include "support/store_watch.h"
#include "support/window_setup.h"

#include "series_window.h"

namespace {

QString g_root;

qint64 realtimeNs()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

QString startedFile()
{
    return g_root + QStringLiteral("/started.txt");
}

QString goFile()
{
    return g_root + QStringLiteral("/go");
}

// Notes its start (only the first one counts), waits for the go, then fails
// as a tool that cannot read its input would.
void writeTool(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QStringLiteral("#!/bin/sh\n"
                           "date +%s%N >> '%1'\n"
                           "while [ ! -e '%2' ]; do sleep 0.01; done\n"
                           "echo 'tool let go' >&2\n"
                           "exit 1\n")
                .arg(startedFile(), goFile())
                .toUtf8());
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

struct Reading
{
    double ms = -1;
    int replacements = -1;
};

// Presses the start button of a ready window and reads how long the first
// tool run took to start and how often the store was replaced by then.
Reading press(FPub &w)
{
    QFile::remove(startedFile());
    QFile::remove(goFile());
    Reading r;
    StoreWatch watch(settings::kApp);
    const qint64 t0 = realtimeNs();
    winsetup::actOnceDuring([&] { w.CmdDo_Click(); }, [] { return QFileInfo(startedFile()).size() > 0; },
                            [&] {
                                r.replacements = watch.replacements();
                                QFile f(startedFile());
                                if (f.open(QIODevice::ReadOnly))
                                    r.ms = (f.readLine().trimmed().toLongLong() - t0) / 1e6;
                                QFile go(goFile());
                                go.open(QIODevice::WriteOnly);
                            },
                            1);
    QFile go(goFile());
    go.open(QIODevice::WriteOnly);
    procs::killEverything();
    return r;
}

Reading pairBatch(const QString &fore, const QString &back, const QString &work, const QString &out)
{
    ScopedScriptedUi ui;
    ui.ui.answers = {MsgResult::Cancel};
    auto w = std::make_unique<FPub>();
    winsetup::preparePairBatch(*w, work, out);
    winsetup::addMediaRow(w->MSFF, fore, 160, 120, QStringLiteral("1"));
    winsetup::addMediaRow(w->MSFB, back, 160, 120, QStringLiteral("1"));
    return press(*w);
}

Reading seriesBatch(const QString &picture, const QString &main, const QString &work, const QString &out)
{
    SeriesWindow window(work, out, 30);
    winsetup::addMediaRow(window.w->MSFB, main, 160, 120, QStringLiteral("1"));
    winsetup::addMediaRow(window.w->MSFF, picture, 64, 48, QString());
    return press(*window.w);
}

void report(const char *what, QList<Reading> readings)
{
    std::sort(readings.begin(), readings.end(), [](const Reading &a, const Reading &b) { return a.ms < b.ms; });
    std::printf("%s: start button to first tool run: fastest %.1f ms, median %.1f ms, slowest %.1f ms; "
                "store replaced %d times before it\n",
                what, readings.first().ms, readings[readings.size() / 2].ms, readings.last().ms,
                readings[readings.size() / 2].replacements);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/tandemix-bench-XXXXXX"));
    g_root = home.path();
    privatehome::use(g_root, {QStringLiteral("clips"), QStringLiteral("work"), QStringLiteral("out")});
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tandemix"));
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 7;

    const QString fore = g_root + QStringLiteral("/clips/fore.mp4");
    const QString back = g_root + QStringLiteral("/clips/back.mp4");
    fixtures::makeClip(fore, 160, 120, 1, QStringLiteral("red"), 440);
    fixtures::makeClip(back, 160, 120, 1, QStringLiteral("blue"), 220);
    const QString picture = g_root + QStringLiteral("/clips/picture.png");
    QImage(64, 48, QImage::Format_RGB32).save(picture);

    const QString tool = g_root + QStringLiteral("/tool");
    writeTool(tool);
    qputenv("TANDEMIX_FFMPEG", tool.toUtf8());
    const QString work = g_root + QStringLiteral("/work");
    const QString out = g_root + QStringLiteral("/out");

    QList<Reading> pairs, series;
    for (int i = 0; i < rounds; ++i) {
        pairs << pairBatch(fore, back, work, out);
        series << seriesBatch(picture, back, work, out);
        std::printf("round %d: job mode 0 %.1f ms (%d replacements), job mode 8 with 30 slots %.1f ms "
                    "(%d replacements)\n",
                    i + 1, pairs.last().ms, pairs.last().replacements, series.last().ms, series.last().replacements);
        std::fflush(stdout);
    }
    report("job mode 0", pairs);
    report("job mode 8, 30 slots", series);
    return 0;
}
