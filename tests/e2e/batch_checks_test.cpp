// The start button's checks, set-up and finish, without any tool run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QFileInfo>
#include <QSignalBlocker>
#include <memory>

#include "app/fpub.h"
#include "platform/run_values.h"
#include "platform/settings.h"
#include "platform/ui_services.h"
#include "support/media_fixtures.h"
#include "support/pair_batch_fixture.h"

namespace {

// Each test gets a new window with its own work folder. The output path ends in new/folder, which
// does not exist yet, so whether the start created it shows whether the run got past its checks.
class BatchChecks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        w = std::make_unique<FPub>();
        w->WorkDir = fixtures::freshDir(QStringLiteral("checks-work"));
        out = fixtures::freshDir(QStringLiteral("checks-out")) + QStringLiteral("/new/folder");
        w->LOutDir->setText(out);
        // With the update button disabled, the update gate stays quiet; UpdatePendingComesFirst
        // turns it on itself.
        w->CmdUpdate->setEnabled(false);
        const QSignalBlocker b(w->CmbMatch);
        // Job modes 0 to 9 are picked by index, so an empty combo gets ten items. Its signals are
        // blocked so its handler does not rearrange the window while the tests set it up.
        if (w->CmbMatch->count() == 0)
            for (int i = 1; i <= 10; ++i)
                w->CmbMatch->addItem(QString::number(i));
        const QSignalBlocker t(w->CmbThreaads);
        if (w->CmbThreaads->count() == 0)
            for (int i = 1; i <= 30; ++i)
                w->CmbThreaads->addItem(QString::number(i));
        // Index 0 means one slot; SlotsGetTheirOwnToolCopies raises it to three.
        w->CmbThreaads->setCurrentIndex(0);
    }
    void mode(int m)
    {
        const QSignalBlocker b(w->CmbMatch);
        w->CmbMatch->setCurrentIndex(m);
    }
    // Adds one tab-separated row for a file that does not exist. The tests here stop before any
    // tool works on it, so the row only makes the list non-empty.
    void addRow(FlexGrid *g) { g->addItem(QStringLiteral("a\tmp4\t/x/\t320\t240\t2\t")); }

    // Records each message the window shows and answers its questions from a scripted list.
    ScopedScriptedUi sui;
    std::unique_ptr<FPub> w;
    QString out;
};

} // namespace

TEST_F(BatchChecks, MissingInputIsRefusedPerJobMode)
{
    // fore and back say which list gets a row, and picBack sets the still-background option. Mode
    // 2 with that option needs the picture list even when a foreground is present.
    struct Case { int mode; bool fore, back, picBack; QString message; };
    const Case cases[] = {
        {0, false, true, false, QStringLiteral("请先添加前景视频文件入列表！")},
        {0, true, false, false, QStringLiteral("请先添加背景视频文件入列表！")},
        {1, false, false, false, QStringLiteral("请先添加前景视频文件入列表！")},
        {3, true, false, false, QStringLiteral("请先添加背景视频文件入列表！")},
        {8, false, true, false, QStringLiteral("请先添加前景视频文件入列表！")},
        {9, true, false, false, QStringLiteral("请先添加背景视频文件入列表！")},
        {4, false, true, false, QStringLiteral("请先添加前景图片文件入列表！")},
        {5, true, false, false, QStringLiteral("请先添加背景图片文件入列表！")},
        {6, false, true, false, QStringLiteral("请先添加前景文件入列表！")},
        {7, false, false, false, QStringLiteral("请先添加前景文件入列表！")},
        {2, true, false, true, QStringLiteral("请先加载背景图片列表！")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        w->MSFF->clearRows();
        w->MSFB->clearRows();
        if (c.fore)
            addRow(w->MSFF);
        if (c.back)
            addRow(w->MSFB);
        mode(c.mode);
        w->ChPicBack->setChecked(c.picBack);
        w->TEnd->setText(QStringLiteral("10"));
        sui.ui.clear();
        // Abrt is set to a marker first. A start that got past the checks would overwrite it,
        // since JobMode9SetsUpAndFinishes shows it becomes 0.
        runvalues::set(QStringLiteral("Abrt"), QStringLiteral("x"));
        w->CmdDo_Click();
        expectOneCriticalMessage(sui.ui, c.message);
        // Refused: nothing was set up.
        EXPECT_EQ(runvalues::get(QStringLiteral("Abrt")), QStringLiteral("x"));
        EXPECT_FALSE(ownVisible(w->CmdStop));
        EXPECT_TRUE(ownEnabled(w->Frame1));
        EXPECT_TRUE(ownEnabled(w->SSTab1));
        // After the refusal, the threads combo is enabled for mode 8 and disabled for mode 0.
        if (c.mode == 0 || c.mode == 8)
            EXPECT_EQ(ownEnabled(w->CmbThreaads), c.mode == 8);
    }
}

TEST_F(BatchChecks, UpdatePendingComesFirst)
{
    // The update gate comes before the list checks: even with both lists empty, the update message
    // is the only one shown.
    w->CmdUpdate->setEnabled(true);
    w->CmdDo_Click();
    ASSERT_EQ(sui.ui.messages.size(), 1);
    EXPECT_EQ(sui.ui.messages[0].text, QStringLiteral("请先更新再行使用！"));
    EXPECT_EQ(sui.ui.messages[0].icon, MsgIcon::Critical);
}

TEST_F(BatchChecks, BlendWindowOfJobMode8)
{
    addRow(w->MSFF);
    addRow(w->MSFB);
    // The table shows a mode-8 blend from 3 to 6 refused but from 3 to 6.5 accepted. A start with
    // trailing letters is accepted, an end of "x" is refused, and mode 0 never runs this check.
    // Only the first message is compared, because later ones concern the rows' missing files.
    struct Case { int mode; const char *start, *end; bool refused; };
    const Case cases[] = {{8, "3", "6", true},   {8, "3", "6.5", false}, {8, "3abc", "6.5", false},
                          {8, "3", "x", true},   {0, "3", "6", false},   {0, "3", "x", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.start) + " " + c.end);
        mode(c.mode);
        w->TStart->setText(QString::fromUtf8(c.start));
        w->TEnd->setText(QString::fromUtf8(c.end));
        sui.ui.clear();
        w->CmdDo_Click();
        ASSERT_FALSE(sui.ui.messages.isEmpty());
        EXPECT_EQ(sui.ui.messages[0].text == QStringLiteral("正片叠底起止时刻不合法！"), c.refused);
    }
}

TEST_F(BatchChecks, JobMode2AsksForDiskSpace)
{
    mode(2);
    // Answering No leaves the output folder uncreated. In the second round, Yes lets the run go
    // on, and Cancel then declines opening the folder at the finish.
    sui.ui.answers = {MsgResult::No};
    w->CmdDo_Click();
    ASSERT_EQ(sui.ui.messages.size(), 1);
    EXPECT_EQ(sui.ui.messages[0].text, QStringLiteral("请确保输出磁盘具有足够量的储存空间！\r\n准备就绪？"));
    EXPECT_EQ(sui.ui.messages[0].buttons, MsgButtons::YesNo);
    EXPECT_FALSE(QFileInfo::exists(out));

    sui.ui.clear();
    sui.ui.answers = {MsgResult::Yes, MsgResult::Cancel};
    w->CmdDo_Click();
    ASSERT_EQ(sui.ui.messages.size(), 2);
    EXPECT_EQ(sui.ui.messages[1].text, QStringLiteral("处理完毕！\r\n要打开输出目录吗？"));
}

TEST_F(BatchChecks, JobMode9SetsUpAndFinishes)
{
    mode(9);
    addRow(w->MSFF);
    addRow(w->MSFB);
    // A stale status in row 1's column 6 must be cleared when the batch starts.
    w->MSFF->setTextMatrix(1, 6, QStringLiteral("old"));
    runvalues::set(QStringLiteral("Abrt"), QStringLiteral("1"));
    w->CmdDo_Click();
    EXPECT_EQ(runvalues::get(QStringLiteral("Abrt")), QStringLiteral("0"));
    EXPECT_TRUE(QFileInfo(out).isDir());
    EXPECT_EQ(w->MSFF->textMatrix(1, 6), QString());
    ASSERT_EQ(sui.ui.messages.size(), 1);
    EXPECT_EQ(sui.ui.messages[0].text, QStringLiteral("处理完毕！\r\n要打开输出目录吗？"));
    EXPECT_EQ(sui.ui.messages[0].icon, MsgIcon::Information);
    // With no scripted answer left, the finish question counts as accepted, so the output folder
    // is opened once.
    EXPECT_EQ(sui.ui.opened, QStringList{out});
    // Status-bar panel 5 reports zero pairs made and zero elapsed time.
    EXPECT_EQ(w->Stb->panelText(5), QStringLiteral("状态：处理完毕！共处理：0个；共耗时：00:00:00"));
    EXPECT_FALSE(ownVisible(w->CmdStop));
    EXPECT_FALSE(ownEnabled(w->CmdStop));
    EXPECT_FALSE(ownEnabled(w->CmbThreaads));
}

TEST_F(BatchChecks, StopAskedAndCancelled)
{
    w->CmdStop->setVisible(true);
    w->CmdStop->setEnabled(true);
    sui.ui.answers = {MsgResult::Cancel};
    w->CmdStop_Click();
    EXPECT_FALSE(w->StopRequested);
    EXPECT_TRUE(ownVisible(w->CmdStop));
    ASSERT_EQ(sui.ui.messages.size(), 1);
    EXPECT_EQ(sui.ui.messages[0].text, QStringLiteral("终止当前操作？"));
    EXPECT_EQ(sui.ui.messages[0].buttons, MsgButtons::OkCancel);

    // With the scripted answers used up, this second question is accepted. The stop is recorded,
    // Abrt becomes 1, and the start button is enabled again.
    w->CmdStop_Click();
    EXPECT_TRUE(w->StopRequested);
    EXPECT_FALSE(ownVisible(w->CmdStop));
    EXPECT_FALSE(ownEnabled(w->CmdStop));
    EXPECT_TRUE(ownEnabled(w->CmdDo));
    EXPECT_EQ(runvalues::get(QStringLiteral("Abrt")), QStringLiteral("1"));
}

TEST_F(BatchChecks, SlotsGetTheirOwnToolCopies)
{
    mode(9);
    addRow(w->MSFF);
    addRow(w->MSFB);
    {
        const QSignalBlocker b(w->CmbThreaads);
        // Index 2 means three slots. Each slot must get its own numbered copy, 1 to 3, of both
        // tool files, and no fourth copy may appear.
        w->CmbThreaads->setCurrentIndex(2);
    }
    w->CmdDo_Click();
    for (int n = 1; n <= 3; ++n) {
        EXPECT_TRUE(QFileInfo(w->WorkDir + QStringLiteral("/RorIredi%1.exe").arg(n)).isExecutable()) << n;
        EXPECT_TRUE(QFileInfo(w->WorkDir + QStringLiteral("/RorIredi64%1.exe").arg(n)).isExecutable()) << n;
    }
    EXPECT_FALSE(QFileInfo::exists(w->WorkDir + QStringLiteral("/RorIredi4.exe")));
    ASSERT_EQ(sui.ui.messages.size(), 1);
    EXPECT_EQ(sui.ui.messages[0].text, QStringLiteral("处理完毕！\r\n要打开输出目录吗？"));
}

TEST_F(BatchChecks, TheBoxHoldingTheFocusIsCheckedBeforeTheStart)
{
    // The start pressed by its shortcut leaves the focus in the box: its
    // leaving check still runs first, so no unchecked value reaches a
    // command.
    w->show();
    w->activateWindow();
    // The colour options are switched on so that both boxes' values take part in the start.
    w->SSTab1->setCurrentIndex(5); // the colour page
    w->ChAdjust->setChecked(true);
    w->ChContrast->setChecked(true);
    w->ChSaturation->setChecked(true);
    struct Case { QLineEdit *box; const char *typed, *checked; };
    // After each box's own check, a contrast of 9 must come back as 2 and a saturation of -1 as 0.
    const Case cases[] = {{w->TContrast, "9", "2"}, {w->TSaturation, "-1", "0"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.box->objectName().toStdString());
        c.box->setText(QString::fromUtf8(c.typed));
        c.box->setFocus();
        // Lets the focus change take effect before the test checks that the box holds it.
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), c.box);
        sui.ui.clear();
        w->CmdDo_Click(); // the empty lists refuse the run after the check
        EXPECT_EQ(c.box->text(), QString::fromUtf8(c.checked));
    }
}

TEST_F(BatchChecks, AResumedBatchThatNeverTookItsRowsIsNoLongerResumed)
{
    // A resumed start whose stored job mode has no hourly restart (or whose
    // list came back empty): after its batch, closing the window asks as
    // usual instead of saving resume lists.
    for (int m : {9, 4, 8}) {
        SCOPED_TRACE(m);
        mode(m);
        w->MSFF->clearRows();
        w->MSFB->clearRows();
        // Only mode 9 gets rows. Modes 4 and 8 run with empty lists and so take no rows at all,
        // yet RebootMe must still be cleared after each.
        if (m == 9) {
            addRow(w->MSFF);
            addRow(w->MSFB);
        }
        sui.ui.clear();
        w->RebootMe = true;
        w->CmdDo_Click();
        EXPECT_FALSE(w->RebootMe);
        ASSERT_FALSE(sui.ui.messages.isEmpty());
        EXPECT_EQ(sui.ui.messages.last().text, QStringLiteral("处理完毕！\r\n要打开输出目录吗？"));
    }
}
