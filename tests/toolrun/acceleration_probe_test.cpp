#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QTimer>

#include "app/fpub.h"
#include "platform/process_registry.h"
#include "platform/settings.h"
#include "platform/tokenizer.h"
#include "platform/ui_services.h"
#include "support/media_fixtures.h"
#include "support/store_lock_holder.h"
#include "toolrun/tool_start.h"

namespace {

const QString kBusy = QStringLiteral("  硬件加速功能检测中，请耐心等候大约20秒...");

// Stands in for the video tool: writes its arguments, one a line, to a log
// and, for the encoder its mode names, copies a real clip to the output
// (the last argument). "hang-qsv" keeps the Intel run busy and would only
// write its output late.
const char *kFakeTool = R"(#!/bin/sh
for a in "$@"; do printf '%s\n' "$a" >> "$FAKE_LOG"; last="$a"; done
printf '%s\n' '----' >> "$FAKE_LOG"
case "$*" in
  *h264_qsv*) kind=qsv ;;
  *h264_nvenc*) kind=nvenc ;;
esac
if [ "$FAKE_MODE" = "hang-qsv" ] && [ "$kind" = qsv ]; then
  sleep 30
  cp "$FAKE_CLIP" "$last"
  exit 0
fi
sleep 0.1
case "$FAKE_MODE" in
  *"$kind"*) cp "$FAKE_CLIP" "$last" ;;
esac
)";

class AccelerationProbe : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char *k : {"AccIndex", "CanAcc", "Accelerate", "Accs", "ShutAcc"})
            settings::remove(k);
        dir = fixtures::freshDir(QStringLiteral("probe"));
        clip = dir + QStringLiteral("/前景 视频.mp4");
        ASSERT_TRUE(fixtures::makeClip(clip, 160, 120, 2, QStringLiteral("red"), 0));
        log = dir + QStringLiteral("/log.txt");
        const QString tool = dir + QStringLiteral("/fake-ffmpeg.sh");
        QFile f(tool);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kFakeTool);
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        qputenv("TANDEMIX_FFMPEG", tool.toUtf8());
        qputenv("FAKE_LOG", log.toUtf8());
        qputenv("FAKE_CLIP", clip.toUtf8());

        w = std::make_unique<FPub>();
        w->WorkDir = dir + QStringLiteral("/work");
        QDir().mkpath(w->WorkDir);
        ASSERT_TRUE(stageVideoTool(w->WorkDir, QStringLiteral("RorIredi64.exe")));
        w->ThreadsArg = QStringLiteral("-threads 2");
        {
            const QSignalBlocker block(w->CmbSpeed);
            if (w->CmbSpeed->count() == 0)
                w->CmbSpeed->addItems({"不加速", "Intel显卡加速", "nVND显卡加速"});
            w->CmbSpeed->setCurrentIndex(-1);
        }
        w->CmbSpeed->setEnabled(false);
        w->MSFF->addItem(QStringLiteral("前景 视频\tmp4\t") + dir + QStringLiteral("/\t160\t120\t2\t"));
        w->MSFF->setRow(1);
    }
    void TearDown() override
    {
        qunsetenv("TANDEMIX_FFMPEG");
        procs::killAll(QStringLiteral("RorIredi64.exe"));
    }

    // Presses the button and records the caption and enabled state seen
    // while the probe runs.
    void press()
    {
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!w->isEnabled())
                captionsWhileOff << w->windowTitle();
        });
        watch.start(1);
        w->CmdTest_Click();
        watch.stop();
    }

    // The runs the fake tool saw, each as its argument list.
    QList<QStringList> runs() const
    {
        QFile f(log);
        QList<QStringList> out;
        if (!f.open(QIODevice::ReadOnly))
            return out;
        QStringList cur;
        for (const QString &line : QString::fromUtf8(f.readAll()).split(u'\n')) {
            if (line == u"----") {
                out << cur;
                cur.clear();
            } else if (!line.isEmpty() || !cur.isEmpty()) {
                cur << line;
            }
        }
        return out;
    }

    QString intelText() const
    {
        return QStringLiteral("-c:v h264_qsv  -noautorotate   -ss 0 -t 3  -i \"") + clip +
               QStringLiteral("\" -vf \"transpose=1\" -s 720:1280 -r 25 -b:v 10000k -an -q:v 0 "
                              "  -c:v h264_qsv  -y -threads 2 \"") +
               w->WorkDir + QStringLiteral("/Acc.mp4\"");
    }
    QString nvidiaText() const
    {
        return QStringLiteral(" -c:v h264_cuvid   -noautorotate  -ss 0 -t 3  -i \"") + clip +
               QStringLiteral("\"  -vf \"transpose=1\" -s 720:1280 -r 25 -b:v 10000k -an -q:v 0 "
                              " -c:v h264_nvenc  -y -threads 2 \"") +
               w->WorkDir + QStringLiteral("/Acc.mp4\"");
    }

    ScopedScriptedUi scripted;
    std::unique_ptr<FPub> w;
    QString dir, clip, log;
    QStringList captionsWhileOff;
};

} // namespace

TEST_F(AccelerationProbe, IntelFailsThenNvidiaPasses)
{
    qputenv("FAKE_MODE", "nvenc");
    press();
    EXPECT_EQ(runs(), (QList<QStringList>{splitCommandText(intelText()),
                                          splitCommandText(nvidiaText())}));
    EXPECT_TRUE(w->HwAccelProbed);
    EXPECT_EQ(w->HwAccelIndex, 2);
    EXPECT_EQ(settings::get("AccIndex"), "2");
    EXPECT_EQ(settings::get("CanAcc"), "1");
    EXPECT_EQ(tagOf(w->CmbSpeed), "2");
    EXPECT_TRUE(ownEnabled(w->CmbSpeed));
    EXPECT_FALSE(ownEnabled(w->CmdTest));
    ASSERT_FALSE(captionsWhileOff.isEmpty());
    EXPECT_EQ(captionsWhileOff.first(), w->tagText() + kBusy);
    EXPECT_EQ(w->windowTitle(), w->tagText());
    EXPECT_TRUE(w->isEnabled());
    EXPECT_TRUE(scripted.ui.messages.isEmpty());

    // A second press changes nothing but the caption.
    w->setWindowTitle("something else");
    press();
    EXPECT_EQ(runs().size(), 2);
    EXPECT_EQ(w->windowTitle(), w->tagText());
    EXPECT_EQ(w->HwAccelIndex, 2);
}

TEST_F(AccelerationProbe, IntelPassesAndNvidiaIsNotTried)
{
    qputenv("FAKE_MODE", "qsv nvenc");
    press();
    EXPECT_EQ(runs(), QList<QStringList>{splitCommandText(intelText())});
    EXPECT_TRUE(w->HwAccelProbed);
    EXPECT_EQ(w->HwAccelIndex, 1);
    EXPECT_EQ(settings::get("AccIndex"), "1");
    EXPECT_EQ(settings::get("CanAcc"), "1");
}

TEST_F(AccelerationProbe, BothFailDespiteAnOldTestFile)
{
    // A good Acc.mp4 from an earlier probe must not pass for this one.
    ASSERT_TRUE(QFile::copy(clip, w->WorkDir + "/Acc.mp4"));
    qputenv("FAKE_MODE", "none");
    w->HwAccelIndex = 0;
    press();
    EXPECT_EQ(runs().size(), 2);
    EXPECT_FALSE(w->HwAccelProbed);
    EXPECT_EQ(settings::get("AccIndex"), "0");
    EXPECT_EQ(settings::get("CanAcc"), "1");
    EXPECT_TRUE(ownEnabled(w->CmdTest));
    EXPECT_FALSE(QFileInfo::exists(w->WorkDir + "/Acc.mp4"));
}

TEST_F(AccelerationProbe, ItsFindingsAreStoredTogetherOrNotAtAll)
{
    // The store turns the probe's write away (another process holds it
    // too long) and would take the next: the flag that the probe was made
    // never lands without the encoder it found, so the next start probes
    // again instead of taking the machine for one without acceleration.
    qputenv("FAKE_MODE", "nvenc");
    StoreLockHolder holder(settings::kApp, StoreLockHolder::Until::AWriterGivesUp);
    ASSERT_TRUE(holder.holding());
    press();
    EXPECT_TRUE(holder.letGo());
    EXPECT_TRUE(w->HwAccelProbed);
    EXPECT_EQ(w->HwAccelIndex, 2);
    EXPECT_FALSE(settings::contains("CanAcc"));
    EXPECT_FALSE(settings::contains("AccIndex"));
}

TEST_F(AccelerationProbe, AnOverlongTestIsEndedBeforeTheNext)
{
    qputenv("FAKE_MODE", "hang-qsv");
    w->AccProbeLimitMs = 300;
    press();
    EXPECT_EQ(runs().size(), 2);
    // The Intel run was ended: nothing of that name runs any more, so its
    // late output cannot appear.
    EXPECT_FALSE(procs::isRunning("RorIredi64.exe"));
    EXPECT_FALSE(w->HwAccelProbed);
    EXPECT_FALSE(QFileInfo::exists(w->WorkDir + "/Acc.mp4"));
}

TEST_F(AccelerationProbe, WithoutAForegroundVideoNothingRuns)
{
    // A test encode of three seconds can only pass on a video longer than
    // one second; anything else would be stored as "no acceleration here"
    // for good.
    const QString still = dir + QStringLiteral("/静止 图片.jpg");
    ASSERT_TRUE(fixtures::makePicture(still, 160, 120, Qt::red));
    const QString shortClip = dir + QStringLiteral("/短 片.mp4");
    ASSERT_TRUE(fixtures::makeClip(shortClip, 160, 120, 0.8, QStringLiteral("red"), 0));
    const struct
    {
        const char *what;
        QString row; // "": no row at all
    } cases[] = {
        {"empty list", QString()},
        {"file gone", QStringLiteral("不见了\tmp4\t") + dir + QStringLiteral("/\t160\t120\t2\t")},
        {"a still picture", QStringLiteral("静止 图片\tjpg\t") + dir + QStringLiteral("/\t160\t120\t0\t")},
        {"a clip too short", QStringLiteral("短 片\tmp4\t") + dir + QStringLiteral("/\t160\t120\t0.8\t")},
    };
    qputenv("FAKE_MODE", "qsv nvenc");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        scripted.ui.clear();
        w->MSFF->clearRows();
        if (!c.row.isEmpty()) {
            w->MSFF->addItem(c.row);
            w->MSFF->setRow(1);
        }
        press();
        EXPECT_TRUE(runs().isEmpty());
        EXPECT_FALSE(w->HwAccelProbed);
        EXPECT_FALSE(settings::contains("CanAcc"));
        EXPECT_FALSE(settings::contains("AccIndex"));
        ASSERT_EQ(scripted.ui.texts(), QStringList{"请先添加前景视频文件入列表！"});
        EXPECT_EQ(scripted.ui.messages.first().icon, MsgIcon::Critical);
        EXPECT_EQ(scripted.ui.messages.first().title, kMsgTitle);
        EXPECT_EQ(w->windowTitle(), w->tagText());
        EXPECT_TRUE(w->isEnabled());
        EXPECT_TRUE(ownEnabled(w->CmdTest));
    }
}

TEST_F(AccelerationProbe, StoredSwitchOffMakesItDoNothing)
{
    qputenv("FAKE_MODE", "qsv nvenc");
    settings::set("ShutAcc", "0");
    press();
    EXPECT_TRUE(runs().isEmpty());
    EXPECT_FALSE(settings::contains("CanAcc"));
    EXPECT_TRUE(captionsWhileOff.isEmpty());
    EXPECT_EQ(w->windowTitle(), w->tagText());
}

TEST(FinishCmdLine, FollowsTheAccelerationOptions)
{
    ScopedScriptedUi scripted;
    FPub w;
    {
        const QSignalBlocker block(w.CmbSpeed);
        if (w.CmbSpeed->count() == 0)
            w.CmbSpeed->addItems({"不加速", "Intel显卡加速", "nVND显卡加速"});
        w.CmbSpeed->setCurrentIndex(-1);
    }
    const QString base = QStringLiteral(R"( -i "/a,,b.mp4" -vf ",scale=1:2,," -y "/o.mp4")");
    const QString tidy = QStringLiteral(R"( -i "/a,,b.mp4" -vf "scale=1:2" -y "/o.mp4")");
    struct Case
    {
        bool ticked;
        int index;
        bool allowed;
        bool reencode;
        QString expected;
    };
    const Case cases[] = {
        {false, 1, true, true, tidy},
        {true, 1, false, true, tidy},
        {true, 0, true, true, tidy},
        {true, -1, true, true, tidy},
        {true, 1, true, true,
         QStringLiteral(R"(-c:v h264_qsv   -i "/a,,b.mp4" -vf "scale=1:2" -y -c:v mpeg4 "/o.mp4")")},
        {true, 2, true, false,
         QStringLiteral(R"( -c:v h264_cuvid    -i "/a,,b.mp4" -vf "scale=1:2" -y "/o.mp4")")},
    };
    // A probe found the kind each case chooses (the acceleration options
    // take no other); "nothing chosen" is no choice the rules make, so that
    // case is set without them.
    w.HwAccelProbed = true;
    for (const Case &c : cases) {
        w.HwAccelIndex = c.index > 0 ? c.index : 1;
        w.ChSpeed->setChecked(c.ticked);
        if (c.index < 0) {
            const QSignalBlocker block(w.CmbSpeed);
            w.CmbSpeed->setCurrentIndex(c.index);
        } else {
            w.CmbSpeed->setCurrentIndex(c.index);
        }
        ASSERT_EQ(w.ChSpeed->isChecked(), c.ticked);
        ASSERT_EQ(w.CmbSpeed->currentIndex(), c.index);
        QString cmd = base;
        const QString result = w.FinishCmdLine(cmd, c.reencode, c.allowed);
        EXPECT_EQ(result, c.expected) << c.ticked << c.index << c.allowed << c.reencode;
        EXPECT_EQ(cmd, result);
    }
}
