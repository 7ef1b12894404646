// The download window: its controls, watchdog, pacing and event texts, and
// whole downloads through DownloadWithProgress with the cancel, the
// closing of the window and the 300-second rule.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "app/back_color.h"
#include "app/fpub.h"
#include "app/utf8_text.h"
#include "platform/ui_services.h"
#include "support/tiny_http.h"
#include "update/fpub_download_window.h"
#include "update_fixtures.h"

namespace {

// Counts calls of the program-ending callback that Fixture installs. Each Fixture resets it to 0.
int g_ends = 0;
void countEnd()
{
    ++g_ends;
}

// The download window on screen, if any.
frmDnLoad *openWindow()
{
    // A hidden window counts as closed, so the first visible download window is the one on screen.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<frmDnLoad *>(w); d && !d->isHidden())
            return d;
    return nullptr;
}

QByteArray body(int n)
{
    return QByteArray(n, 'x');
}

// The members are built in declaration order, so dir exists before file takes its path. The local
// server answers with a generic binary type.
struct Fixture
{
    ScopedScriptedUi ui;
    FPub main;
    QTemporaryDir dir;
    TinyHttp http;
    QString file = dir.path() + "/Tandemix.rar";
    Fixture()
    {
        g_ends = 0;
        main.EndProgram = countEnd;
        main.MainCaption = "TandemixV1.0";
        http.type = "application/octet-stream";
    }
    // Flushes objects queued for deleteLater, so one case's window is gone before the next case
    // looks for it.
    ~Fixture() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    bool download() { return DownloadWithProgress(main, http.base() + "/downs/Tandemix.rar", file); }
};

} // namespace

TEST(DownloadWindow, ControlsAsDesigned)
{
    FPub main;
    main.MainCaption = "TandemixV1.0";
    frmDnLoad w(&main);
    EXPECT_EQ(w.windowTitle(), u8("TandemixV1.0  升级文件下载中..."));
    EXPECT_EQ(w.size(), QSize(682, 81));
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(w.Label1->text(), u8("正在检查文件下载相关信息中..."));
    EXPECT_EQ(w.Label1->geometry(), QRect(8, 8, 609, 33));
    EXPECT_EQ(w.ProgressBar1->geometry(), QRect(8, 48, 609, 25));
    EXPECT_EQ(w.CmdCancel->text(), u8("取消"));
    EXPECT_EQ(w.CmdCancel->geometry(), QRect(632, 16, 49, 49));
    EXPECT_FALSE(ownEnabled(w.CmdCancel));
    EXPECT_EQ(backColor(w.CmdCancel), QColor(255, 255, 192));
    EXPECT_EQ(w.CmdDL->text(), u8("下载"));
    EXPECT_FALSE(ownEnabled(w.CmdDL));
    EXPECT_FALSE(ownVisible(w.ChHide));
    EXPECT_EQ(w.Timer1->interval(), 1000);
    EXPECT_TRUE(w.Timer1->isActive());
    EXPECT_EQ(tagOf(w.Timer1), "0");
}

// Each tick adds one to the timer's tag. The 61st tick stops the timer and enables Cancel; 60
// ticks are not enough.
TEST(DownloadWindow, WatchdogStopsAfterItsSixtyFirstTickAndFreesTheCancel)
{
    frmDnLoad w(nullptr);
    for (int i = 0; i < 60; ++i)
        w.Timer1_Timer();
    EXPECT_TRUE(w.Timer1->isActive());
    EXPECT_FALSE(ownEnabled(w.CmdCancel));
    w.Timer1_Timer();
    EXPECT_FALSE(w.Timer1->isActive());
    EXPECT_TRUE(ownEnabled(w.CmdCancel));
    EXPECT_EQ(tagOf(w.Timer1), "61");
}

// Reports at 0 % add one to the counter: 1 of 200 bytes is 0 % in whole numbers. A report of 2 of
// 200 is 1 % and resets it, and bytes above the total or below zero leave it as it was. After 1000
// the count starts again at 0.
TEST(DownloadWindow, PacingCountsReportsStuckAtZeroPercent)
{
    struct Case
    {
        const char *name;
        qint16 before;
        qint64 in, total;
        qint16 after;
    } cases[] = {
        {"1 of 200 bytes is 0 %", 0, 1, 200, 1},
        {"more than the total is ignored", 7, 300, 200, 7},
        {"negative is ignored", 7, -1, 200, 7},
        {"1 % resets", 7, 2, 200, 0},
        {"the 50th waits a little", 49, 0, 200, 50},
        {"the 1000th still counts", 999, 0, 200, 1000},
        {"the 1001st starts again", 1000, 0, 200, 0},
    };
    for (const Case &c : cases) {
        frmDnLoad w(nullptr);
        w.SamePrgCount = c.before;
        w.mydl_VicDLProg(c.in, c.total);
        EXPECT_EQ(w.SamePrgCount, c.after) << c.name;
    }
}

TEST(DownloadWindow, EventTexts)
{
    frmDnLoad w(nullptr);
    // Percent lives in shared download state, so it is set to 0 first, making the 100 set by the
    // done event observable.
    downloadState().Percent = 0;
    w.mydl_VicDLStart();
    EXPECT_EQ(w.Label1->text(), u8("下载动作开始启动中..."));
    EXPECT_EQ(tagOf(w.Label1), w.Label1->text());
    w.mydl_VicDLCancelled();
    EXPECT_EQ(w.Label1->text(), u8("取消下载中.."));
    // The crash text changes only when the third argument is true.
    w.mydl_VicDLCrash(-1, "x", false);
    EXPECT_EQ(w.Label1->text(), u8("取消下载中.."));
    w.mydl_VicDLCrash(-1, "x", true);
    EXPECT_EQ(w.Label1->text(), u8("成功取消下载！"));
    w.mydl_VicDLDone();
    EXPECT_EQ(w.Label1->text(), u8("下载完毕！"));
    EXPECT_EQ(downloadState().Percent, 100);
    EXPECT_TRUE(w.demo().Text3.endsWith("VicDLDone Event Occurred\r\n"));
}

TEST(DownloadWindow, DownloadsWithProgressAndClosesItself)
{
    Fixture f;
    f.http.body = body(300000);
    // The server stops at 100000 bytes, so onPause runs while the window is open and the download
    // is half done.
    f.http.pauseAt = 100000;
    QString labelSeen;
    bool cancelEnabled = false;
    f.http.onPause = [&] {
        frmDnLoad *w = openWindow();
        ASSERT_NE(w, nullptr);
        cancelEnabled = ownEnabled(w->CmdCancel) && !ownEnabled(w->CmdDL);
        // What a report left in the window, read once the report is done.
        QObject::connect(w->mydl, &VicsDL::VicDLProg, w, [&, w] {
            labelSeen = w->Label1->text();
        }, Qt::QueuedConnection);
        // Resuming after 300 ms gives the window time to receive progress reports during the
        // pause.
        QTimer::singleShot(300, &f.http, [&] { f.http.resume(); });
    };
    EXPECT_TRUE(f.download());
    EXPECT_TRUE(cancelEnabled);
    EXPECT_TRUE(labelSeen.startsWith(u8("文件正在下载中..."))) << labelSeen.toStdString();
    EXPECT_EQ(updfix::readFile(f.file), f.http.body);
    EXPECT_EQ(openWindow(), nullptr);
    EXPECT_EQ(g_ends, 0);
    EXPECT_TRUE(f.ui.ui.messages.isEmpty());
}

TEST(DownloadWindow, AFailedDownloadReturnsFalseAndLeavesNothing)
{
    Fixture f;
    f.http.body = body(50000);
    // The server drops the connection at 20000 of 50000 bytes. Neither the target nor any partial
    // file may remain.
    f.http.cutAt = 20000;
    EXPECT_FALSE(f.download());
    EXPECT_EQ(updfix::names(f.dir.path()), "");
    EXPECT_EQ(g_ends, 0);
}

TEST(DownloadWindow, TheThreeHundredSecondRuleCancelsAndTheProgramGoesOn)
{
    Fixture f;
    // Without a length header there is no percentage. Moving TimeOutCur back 301 seconds trips the
    // 300-second rule.
    f.http.withLength = false;
    f.http.body = body(100000);
    f.http.pauseAt = 1000;
    QString label;
    f.http.onPause = [&] {
        frmDnLoad *w = openWindow();
        ASSERT_TRUE(w && w->mydl);
        w->mydl->TimeOutCur = QDateTime::currentDateTime().addSecs(-301);
        QObject::connect(w->mydl, &VicsDL::VicDLCrash, w, [&, w] { label = w->Label1->text(); });
        // All but the last byte is sent, so the download cannot finish before the rule cancels it.
        QTimer::singleShot(300, &f.http, [&] { f.http.resume(f.http.body.size() - 1); });
    };
    EXPECT_FALSE(f.download());
    EXPECT_EQ(label, u8("成功取消下载！"));
    EXPECT_EQ(updfix::names(f.dir.path()), "");
    EXPECT_EQ(g_ends, 0);
    EXPECT_TRUE(f.ui.ui.messages.isEmpty());
}

TEST(DownloadWindow, CancelAsksAndEndsTheProgramOnlyOnOk)
{
    struct Case
    {
        const char *name;
        bool byClosing;
        MsgResult answer;
        bool arrives;
    } cases[] = {
        {"cancel, OK", false, MsgResult::Ok, false},
        {"cancel, Cancel", false, MsgResult::Cancel, true},
        {"closing, OK", true, MsgResult::Ok, false},
        {"closing, Cancel", true, MsgResult::Cancel, true},
    };
    // Cancel and closing the window each ask the same question. OK ends the program once and
    // leaves no file, while Cancel lets the download arrive.
    for (const Case &c : cases) {
        Fixture f;
        f.ui.ui.answers.push_back(c.answer);
        f.http.body = body(300000);
        f.http.pauseAt = 100000;
        bool partialBefore = false;
        f.http.onPause = [&] {
            frmDnLoad *w = openWindow();
            ASSERT_NE(w, nullptr);
            // The download writes to the partial name first, and that file must exist
            // mid-download.
            partialBefore = QFileInfo::exists(VicsDL::partialName(f.file));
            if (c.byClosing)
                w->close();
            else
                w->CmdCancel->click();
            f.http.resume();
        };
        EXPECT_EQ(f.download(), c.arrives) << c.name;
        EXPECT_TRUE(partialBefore) << c.name;
        ASSERT_EQ(f.ui.ui.messages.size(), 1) << c.name;
        const ScriptedUi::Shown &q = f.ui.ui.messages[0];
        EXPECT_EQ(q.text, u8("取消下载？"));
        EXPECT_EQ(q.buttons, MsgButtons::OkCancel);
        EXPECT_EQ(q.icon, MsgIcon::Exclamation);
        EXPECT_EQ(q.defaultButton, MsgDefault::Second);
        EXPECT_EQ(q.title, u8("消息"));
        EXPECT_EQ(f.main.MsgAnswer, int(c.answer)) << c.name;
        EXPECT_EQ(g_ends, c.arrives ? 0 : 1) << c.name;
        EXPECT_EQ(updfix::names(f.dir.path()), c.arrives ? "Tandemix.rar" : "") << c.name;
    }
}
