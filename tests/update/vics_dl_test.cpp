// The downloader: its progress texts, the 300-second rule, aborts from
// inside its own reports, and the files it leaves after each kind of end.
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/utf8_text.h"
#include "support/tiny_http.h"
#include "update/vics_dl.h"
#include "update_fixtures.h"

namespace {

// Records what the downloader writes; a cancel request aborts as the
// download window does.
struct RecordingView : update::DownloadView
{
    // Each setLabel1 text is appended in order, so tests read the newest with last() and earlier
    // ones stay visible.
    QStringList labels;
    QString tag;
    // Starts at -1, outside the 0 to 1 fractions the tests expect, so a report that never wrote
    // the value cannot pass by accident.
    float value = -1;
    int cancelRequests = 0;
    QStringList trace;
    // A QPointer turns null when the downloader is destroyed, so a late cancel request never calls
    // KillVic on a deleted object; tests that want a cancel to abort set it, and the others leave
    // it null.
    QPointer<VicsDL> dl;
    void setLabel1(const QString &text) override { labels << text; }
    void setProgressTag(const QString &text) override { tag = text; }
    void setProgressValue(float v) override { value = v; }
    // The downloader calls this itself when its 300-second rule fires; counting the calls lets
    // tests check the rule fired exactly once.
    void EchoCancelRequest() override
    {
        ++cancelRequests;
        if (dl)
            dl->KillVic();
    }
    void traceText3(const QString &entry) override { trace << entry; }
};

// The events of one downloader, in order.
struct EventLog
{
    QStringList events;
    bool cancelled = false;
    qint32 code = 0;
    QString text;
    // The connections have no context object, so they stay until the downloader is destroyed and
    // record every emission, including those made during a nested abort.
    void watch(VicsDL *dl)
    {
        QObject::connect(dl, &VicsDL::VicDLStart, [this] { events << "start"; });
        QObject::connect(dl, &VicsDL::VicDLDone, [this] { events << "done"; });
        QObject::connect(dl, &VicsDL::VicDLCancelled, [this] { events << "cancelled"; });
        // A crash keeps its code, text and cancel flag; a later crash would overwrite them, so
        // tests read the values of the last one.
        QObject::connect(dl, &VicsDL::VicDLCrash, [this](qint32 c, const QString &t, bool cancel) {
            events << "crash";
            code = c;
            text = t;
            cancelled = cancel;
        });
    }
    // QList::value returns an empty string for an out-of-range index, so an empty log yields ""
    // rather than failing.
    QString last() const { return events.value(events.size() - 1); }
};

// Builds n bytes cycling through 'a' to 'z' (body(28) ends in "ab"), giving deterministic content
// that can be compared byte for byte with the written file.
QByteArray body(int n)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b.append(char('a' + i % 26));
    return b;
}

} // namespace

TEST(VicsDL, ProgressReportsWriteTheWindow)
{
    RecordingView view;
    VicsDL dl(&view);
    QList<std::pair<qint64, qint64>> prog;
    QObject::connect(&dl, &VicsDL::VicDLProg, [&](qint64 in, qint64 total) { prog << std::pair{in, total}; });

    // A report with no total writes the connecting label with 0kb, emits no VicDLProg and starts
    // the TimeOutCur clock.
    dl.OnProgress(0, 0);
    EXPECT_EQ(view.labels.last(), u8("正在检查文件下载相关信息中...连接中0kb"));
    EXPECT_TRUE(prog.isEmpty());
    EXPECT_FALSE(dl.TimeOutCur.isNull());

    // Worked numbers: 1536 of 10240 bytes shows 1.5kb/10kb, fraction 0.15, percent 15. The label
    // keeps two decimals, so 128 bytes shows 0.12kb and 1 byte of 32 shows 0kb/0.03kb, while the
    // tag keeps more digits (0.125, 0.0312) and DownLoadPrg holds the exact percent (12.5, 3.125).
    struct Case
    {
        qint64 in, total;
        const char *label, *tag;
        float value;
        double percent;
    } cases[] = {
        {1536, 10240, "文件正在下载中...1.5kb/10kb", "0.15", 0.15f, 15},
        {128, 1024, "文件正在下载中...0.12kb/1kb", "0.125", 0.125f, 12.5},
        {1, 32, "文件正在下载中...0kb/0.03kb", "0.0312", 0.0312f, 3.125},
    };
    for (const Case &c : cases) {
        dl.OnProgress(c.in, c.total);
        EXPECT_EQ(view.labels.last(), u8(c.label));
        EXPECT_EQ(view.tag, QString::fromUtf8(c.tag));
        EXPECT_FLOAT_EQ(view.value, c.value);
        EXPECT_DOUBLE_EQ(dl.DownLoadPrg, c.percent);
        // Each report with a total is forwarded unchanged as VicDLProg; the zero-total report was
        // not, hence three entries.
        EXPECT_EQ(prog.last(), (std::pair{c.in, c.total}));
    }
    EXPECT_EQ(prog.size(), 3);
    EXPECT_EQ(view.cancelRequests, 0);
}

// The clock is checked only on reports without a total: 299 s passes, 301 s requests one cancel,
// and a total at 301 s suppresses the check.
TEST(VicsDL, NoTotalForMoreThan300SecondsAbortsAtTheNextReport)
{
    const QDateTime now = QDateTime::currentDateTime();
    struct Case
    {
        const char *name;
        qint64 secondsBack; // -1: clock not started
        qint64 total;
        int cancels;
    } cases[] = {
        {"first report starts the clock", -1, 0, 0},
        {"299 s", 299, 0, 0},
        {"301 s", 301, 0, 1},
        {"301 s, report with a total", 301, 100, 0},
    };
    for (const Case &c : cases) {
        RecordingView view;
        VicsDL dl(&view);
        // Backdating the clock lets one report see the elapsed time without waiting.
        if (c.secondsBack >= 0)
            dl.TimeOutCur = now.addSecs(-c.secondsBack);
        const QDateTime before = dl.TimeOutCur;
        dl.OnProgress(10, c.total);
        EXPECT_EQ(view.cancelRequests, c.cancels) << c.name;
        // A running clock is never restarted by a report, while an unset one is set to the
        // report's time, which is at least now, taken before the call.
        if (c.secondsBack >= 0)
            EXPECT_EQ(dl.TimeOutCur, before) << c.name;
        else
            EXPECT_GE(dl.TimeOutCur, now) << c.name;
    }
}

TEST(VicsDL, KillWithoutADownloadIsTracedAndStillReported)
{
    RecordingView view;
    VicsDL dl(&view);
    EventLog log;
    log.watch(&dl);
    // With nothing running, KillVic only traces and still emits VicDLCancelled; no crash follows.
    dl.KillVic();
    EXPECT_EQ(view.trace, QStringList{"Binding Error Ignored"});
    EXPECT_EQ(log.events, QStringList{"cancelled"});
    // DeleteVicCache returns 0 and writes its own label even though nothing was downloaded.
    EXPECT_EQ(dl.DeleteVicCache("https://x/y"), 0);
    EXPECT_EQ(view.labels.last(), u8("正在检查文件下载相关信息中...删除缓存文件"));
}

TEST(VicsDL, DownloadsIntoTheFileOnlyWhenComplete)
{
    TinyHttp http;
    http.type = "application/octet-stream";
    http.body = body(5000);
    QTemporaryDir dir;
    const QString file = dir.path() + "/Tandemix.rar";
    RecordingView view;
    VicsDL dl(&view);
    EventLog log;
    log.watch(&dl);
    // The optional holds true on success, false on failure, and is empty when the start is
    // refused.
    const auto result = dl.StartTheStinkinDownLoad(http.base() + "/downs/Tandemix.rar", file);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(*result);
    EXPECT_EQ(updfix::readFile(file), http.body);
    // Only the target is left: the partial file used during the transfer is gone after completion.
    EXPECT_EQ(updfix::names(dir.path()), "Tandemix.rar");
    EXPECT_EQ(log.events, QStringList({"start", "done"}));
    // GetPriority is traced once per download, OnDataAvailable at least once per data arrival.
    EXPECT_EQ(view.trace.count("GetPriority."), 1);
    EXPECT_GE(view.trace.count("OnDataAvailable."), 1);
    EXPECT_EQ(http.paths, QList<QByteArray>{"/downs/Tandemix.rar"});
    // The last report says the whole file arrived.
    EXPECT_EQ(view.tag, "1");
}

TEST(VicsDL, ASecondStartWhileOneRunsDoesNothing)
{
    TinyHttp http;
    http.body = body(4000);
    // The server pauses after 1000 bytes and runs onPause, so the nested start happens while the
    // first download is running.
    http.pauseAt = 1000;
    QTemporaryDir dir;
    VicsDL dl;
    // Starts as true so that an empty optional afterwards proves the nested call returned nothing.
    std::optional<bool> second = true;
    http.onPause = [&] {
        second = dl.StartTheStinkinDownLoad(http.base() + "/other", dir.path() + "/other");
        http.resume();
    };
    EXPECT_EQ(dl.StartTheStinkinDownLoad(http.base() + "/x", dir.path() + "/x"), std::optional<bool>(true));
    EXPECT_FALSE(second.has_value());
    // The refused start sent no request and created no file.
    EXPECT_EQ(http.paths.size(), 1);
    EXPECT_EQ(updfix::names(dir.path()), "x");
}

TEST(VicsDL, AbortReportsTheCancelBeforeTheEnd)
{
    // abort() ends the reply before it returns; the end must still come
    // after the cancel, marked as cancelled, and handlers may let the
    // downloader go.
    TinyHttp http;
    http.body = body(100000);
    http.pauseAt = 30000;
    QTemporaryDir dir;
    const QString file = dir.path() + "/Tandemix.rar";
    // On the heap so the crash handler's deleteLater can free it; the guard shows whether that
    // happened.
    auto *dl = new VicsDL;
    QPointer<VicsDL> guard(dl);
    EventLog log;
    log.watch(dl);
    bool partialGoneAtCancel = false;
    // Checks at cancel time, before the crash is emitted, that the partial file is already
    // removed.
    QObject::connect(dl, &VicsDL::VicDLCancelled, [&] {
        partialGoneAtCancel = !QFileInfo::exists(VicsDL::partialName(file));
    });
    // Using dl as the context ties the connection to the downloader's lifetime.
    QObject::connect(dl, &VicsDL::VicDLCrash, dl, &QObject::deleteLater);
    http.onPause = [&] {
        // The partial file exists mid-transfer, so its absence later is the abort's doing.
        ASSERT_TRUE(QFileInfo::exists(VicsDL::partialName(file)));
        dl->KillVic();
    };
    EXPECT_EQ(dl->StartTheStinkinDownLoad(http.base() + "/x", file), std::optional<bool>(false));
    EXPECT_EQ(log.events, QStringList({"start", "cancelled", "crash"}));
    EXPECT_TRUE(log.cancelled);
    EXPECT_EQ(log.code, update::hr::E_Abort);
    EXPECT_EQ(log.text, u8("未知错误，或用户取消，或者超时！"));
    EXPECT_TRUE(partialGoneAtCancel);
    EXPECT_EQ(updfix::names(dir.path()), "");
    // Flushing deferred deletes shows the deleteLater posted during the abort ran only after the
    // start had returned.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

TEST(VicsDL, AbortFromInsideAProgressReport)
{
    // The cancel button runs nested inside a progress report; the
    // downloader may be let go (deleteLater) by the handler of its end, or
    // even right after the cancel.
    for (const bool dropAtCancel : {false, true}) {
        TinyHttp http;
        http.body = body(200000);
        http.pauseAt = 50000;
        // Qt holds progress back for a moment after the start; later bytes
        // bring the report.
        http.onPause = [&] { QTimer::singleShot(300, &http, [&] { http.resume(); }); };
        QTemporaryDir dir;
        const QString file = dir.path() + "/p.rar";
        RecordingView view;
        auto *dl = new VicsDL(&view);
        const QPointer<VicsDL> guard(dl);
        view.dl = dl;
        EventLog log;
        log.watch(dl);
        int reports = 0;
        // Connected with dl as context so the handler cannot run after the downloader is gone; it
        // kills on the very first report.
        QObject::connect(dl, &VicsDL::VicDLProg, dl, [&] {
            ++reports;
            dl->KillVic();
            // When the downloader is dropped right at the cancel, the crash is not seen, so only
            // start and cancelled are expected.
            if (dropAtCancel)
                dl->deleteLater();
        });
        QObject::connect(dl, &VicsDL::VicDLCrash, dl, &QObject::deleteLater);
        EXPECT_EQ(dl->StartTheStinkinDownLoad(http.base() + "/x", file), std::optional<bool>(false));
        // After the kill no further report reaches the handler.
        EXPECT_EQ(reports, 1);
        if (dropAtCancel) {
            EXPECT_EQ(log.events, QStringList({"start", "cancelled"}));
        } else {
            EXPECT_EQ(log.events, QStringList({"start", "cancelled", "crash"}));
            EXPECT_TRUE(log.cancelled);
        }
        EXPECT_EQ(updfix::names(dir.path()), "");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(guard.isNull());
    }
}

// Each target already holds "earlier"; every failure must leave that file untouched, add no other
// file and emit a crash not marked as cancelled.
TEST(VicsDL, FailuresLeaveNoFile)
{
    struct Case
    {
        const char *name;
        HttpAnswer answer;
        qint64 sizeLimit;
        qint32 code;
    } cases[] = {
        {"not found", {"404 Not Found", "text/html", "<html>"}, -1, update::hr::ObjectNotFound},
        {"server error", {"500 Internal Server Error", "text/html", "<html>"}, -1,
         update::hr::DownloadFailure},
        {"cut body", {.body = body(50000), .cutAt = 20000}, -1, update::hr::DownloadFailure},
        {"stalled", {.body = body(50000), .stallAt = 10000}, -1, update::hr::ConnectionTimeout},
        {"silent", {.silent = true}, -1, update::hr::ConnectionTimeout},
        {"more than published", {.body = body(5000)}, 4999, update::hr::DownloadFailure},
        {"more than published, no length", {.body = body(5000), .withLength = false}, 100,
         update::hr::DownloadFailure},
        {"redirect to plain http", {.status = "302 Found", .headers = {"Location: http://example.org/x"}},
         -1, update::hr::RedirectFailed},
    };
    for (const Case &c : cases) {
        TinyHttp http;
        // Copies the case's answer into the server's HttpAnswer part, keeping the server's own
        // other state.
        static_cast<HttpAnswer &>(http) = c.answer;
        QTemporaryDir dir;
        const QString file = dir.path() + "/Tandemix.rar";
        updfix::writeFile(file, "earlier");
        VicsDL dl;
        // A 300 ms stall limit makes the stalled and silent cases end quickly with
        // ConnectionTimeout.
        dl.StallMs = 300;
        // -1 sets no size limit; 4999 is one byte under the 5000-byte body, and 100 catches an
        // overrun even without a Content-Length.
        dl.SizeLimit = c.sizeLimit;
        EventLog log;
        log.watch(&dl);
        EXPECT_EQ(dl.StartTheStinkinDownLoad(http.base() + "/x", file), std::optional<bool>(false))
            << c.name;
        EXPECT_EQ(log.last(), "crash") << c.name;
        // Prints the code in hex on failure, easier to match against the hr constants.
        EXPECT_EQ(log.code, c.code) << c.name << " " << std::hex << log.code;
        EXPECT_FALSE(log.cancelled) << c.name;
        EXPECT_EQ(updfix::names(dir.path()), "Tandemix.rar") << c.name;
        EXPECT_EQ(updfix::readFile(file), "earlier") << c.name;
    }
}

TEST(VicsDL, FollowsARedirectOnlyToAnAllowedAddress)
{
    TinyHttp http;
    http.status = "302 Found";
    http.headers = {"Location: /real"};
    HttpAnswer real;
    real.body = "the package";
    http.routes.insert("/real", real);
    QTemporaryDir dir;
    VicsDL dl;
    // A relative Location on the same server is followed, so both paths are requested in order.
    EXPECT_EQ(dl.StartTheStinkinDownLoad(http.base() + "/x", dir.path() + "/p"), std::optional<bool>(true));
    EXPECT_EQ(updfix::readFile(dir.path() + "/p"), "the package");
    EXPECT_EQ(http.paths, QList<QByteArray>({"/x", "/real"}));

    // Plain http to another host is not even asked.
    EventLog log;
    log.watch(&dl);
    EXPECT_EQ(dl.StartTheStinkinDownLoad("http://example.org/downs/Tandemix.rar", dir.path() + "/q"),
              std::optional<bool>(false));
    // No event at all: the address is refused before VicDLStart is emitted.
    EXPECT_TRUE(log.events.isEmpty());
    EXPECT_EQ(updfix::names(dir.path()), "p");
}

TEST(VicsDL, ThreeHundredSecondsWithoutATotalCancelTheDownload)
{
    TinyHttp http;
    // Without a Content-Length the reports carry no total, so the 300-second rule applies to them.
    http.withLength = false;
    http.body = body(100000);
    http.pauseAt = 1000;
    http.onPause = [&] { QTimer::singleShot(300, &http, [&] { http.resume(http.body.size() - 1); }); };
    QTemporaryDir dir;
    RecordingView view;
    VicsDL dl(&view);
    view.dl = &dl;
    EventLog log;
    log.watch(&dl);
    // The clock is already 301 s old before the start, so the first report requests a cancel,
    // which RecordingView turns into KillVic through view.dl.
    dl.TimeOutCur = QDateTime::currentDateTime().addSecs(-301);
    EXPECT_EQ(dl.StartTheStinkinDownLoad(http.base() + "/x", dir.path() + "/p"), std::optional<bool>(false));
    EXPECT_EQ(view.cancelRequests, 1);
    EXPECT_EQ(log.events, QStringList({"start", "cancelled", "crash"}));
    EXPECT_TRUE(log.cancelled);
    EXPECT_EQ(updfix::names(dir.path()), "");
}

TEST(VicsDL, TheWindowEndsAtTheWholeFileEvenWhenTheLastReportCameDuringAnother)
{
    // A report handler that keeps the window alive for a while: the rest of
    // the file arrives meanwhile, and its reports find one still running.
    TinyHttp http;
    http.body = body(300000);
    http.pauseAt = 100000;
    int pauses = 0;
    http.onPause = [&] {
        // Qt reports progress only some time after the start: the second
        // part brings a report, the rest comes while it is handled.
        const bool first = ++pauses == 1;
        QTimer::singleShot(first ? 300 : 150, &http, [&, first] { http.resume(first ? 200000 : -1); });
    };
    QTemporaryDir dir;
    RecordingView view;
    VicsDL dl(&view);
    int reports = 0;
    // The first report with bytes still missing spins a nested event loop for 600 ms; the rest of
    // the file arrives meanwhile and its reports run nested inside this one.
    QObject::connect(&dl, &VicsDL::VicDLProg, &dl, [&](qint64 in, qint64 total) {
        if (++reports == 1 && in < total) {
            QEventLoop wait;
            QTimer::singleShot(600, &wait, &QEventLoop::quit);
            wait.exec();
        }
    });
    EXPECT_EQ(dl.StartTheStinkinDownLoad(http.base() + "/x", dir.path() + "/p"), std::optional<bool>(true));
    // The final state must be the whole file, tag "1", value 1 and 100 percent, even though the
    // outer, older report finishes after the nested last one.
    EXPECT_EQ(view.tag, "1");
    EXPECT_FLOAT_EQ(view.value, 1.0f);
    EXPECT_DOUBLE_EQ(dl.DownLoadPrg, 100);
    EXPECT_EQ(updfix::readFile(dir.path() + "/p").size(), 300000);
}
