#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "app/fpub.h"
#include "composition/sample_count.h"
#include "composition/tiling_window.h"
#include "platform/ui_services.h"

TEST(SampleCount, OrderedPicksAgainstTheWantedCount)
{
    struct Case
    {
        qint64 wanted, files, perOutput;
        bool enough;
    };
    const Case cases[] = {
        {6, 3, 2, true},   // 3 * 2 = 6
        {7, 3, 2, false},
        {1, 4, 4, true},
        {25, 4, 4, false}, // 4! = 24
        {5, 2, 3, false},  // more per output than files
        {99999, 200, 16, true}, // would overflow if multiplied out
        {0, 0, 4, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(enoughDistinctSamples(c.wanted, c.files, c.perOutput), c.enough)
            << c.wanted << " " << c.files << " " << c.perOutput;
}

TEST(SampleCount, WindowAsksToAllowReuseWhenTooFewFiles)
{
    ScopedScriptedUi ui;
    FPub w;
    w.show();
    for (int i = 0; i < 3; ++i)
        w.MSFF->addItem(QStringLiteral("a%1\tjpg\t/tmp/\t10\t10\t0\t").arg(i));
    {
        QSignalBlocker b1(w.CmbRows), b2(w.CmbCols), b3(w.ChSame);
        // Start-up fills the ranges; this window skips start-up.
        for (QComboBox *c : {w.CmbRows, w.CmbCols})
            if (c->count() == 0)
                for (int n = 1; n <= 16; ++n)
                    c->addItem(QString::number(n));
        w.CmbRows->setCurrentIndex(w.CmbRows->findText(QStringLiteral("2")));
        w.CmbCols->setCurrentIndex(w.CmbCols->findText(QStringLiteral("1")));
        w.ChSame->setChecked(false);
    }
    w.TCouple->setText(QStringLiteral("6"));
    EXPECT_TRUE(w.CheckSampleCount(0));
    EXPECT_TRUE(ui.ui.messages.isEmpty());

    w.TCouple->setText(QStringLiteral("7"));
    EXPECT_FALSE(w.CheckSampleCount(0));
    ASSERT_EQ(ui.ui.messages.size(), 1);
    EXPECT_TRUE(ui.ui.messages[0].text.startsWith(QStringLiteral("文件列表过少")));
    EXPECT_EQ(ui.ui.messages[0].icon, MsgIcon::Critical);
    EXPECT_TRUE(w.ChSame->isChecked());
    // With reuse allowed there is nothing to check.
    EXPECT_TRUE(w.CheckSampleCount(0));

    // A load in progress (NoUp) skips the check, and the mouse going down
    // on the preview button ends that.
    w.ChSame->setChecked(false);
    w.NoUp = true;
    EXPECT_TRUE(w.CheckSampleCount(0));
    w.CmdPre_MouseDown();
    EXPECT_FALSE(w.NoUp);
    EXPECT_FALSE(w.CheckSampleCount(0));
}

namespace {

class TilingSources : public TilingWindow
{
};

} // namespace

TEST_F(TilingSources, ListsThatCannotGiveAnOutputAreRefusedBeforeAnythingRuns)
{
    // In list order the rows of one output must all be there, whether or
    // not reuse is ticked (it ticks itself after the sample check refused
    // once); at random without reuse the files just added (NoUp) must not
    // skip the check. Neither a batch nor a preview may end with nothing
    // made and no word why.
    const QString dir = fixtures::freshDir(QStringLiteral("too-short"));
    QStringList pictures, clips;
    for (int i = 0; i < 3; ++i) {
        pictures << dir + QStringLiteral("/p%1.jpg").arg(i);
        fixtures::makePicture(pictures.last(), 40, 30, Qt::red);
        clips << dir + QStringLiteral("/c%1.mp4").arg(i); // never read: nothing runs
    }
    const QString inOrder3of4 =
        QString::fromUtf8("列表中只有3个文件，不足一个拼版所需的4个！\r\n"
                          "建议增加列表文件数，或者减少行数、列数，或者取消勾选【按顺序依次提取】并勾选【可复用】！");
    const QString inOrder2of3 =
        QString::fromUtf8("列表中只有2个文件，不足一个拼版所需的3个！\r\n"
                          "建议增加列表文件数，或者减少行数、列数，或者取消勾选【按顺序依次提取】并勾选【可复用】！");
    const QString inOrder2of3Join =
        QString::fromUtf8("列表中只有2个文件，不足一个拼版所需的3个！\r\n建议增加列表文件数，或者减少行数、列数！");
    const QString sampleText = QString::fromUtf8("文件列表过少，无法生成足够多的不可复用的样本！\r\n"
                                                 "建议勾选【可复用】选项，或者减少生成数，或者增加列表文件数！");
    struct Case
    {
        const char *name;
        int mode;
        bool toVideo, join, inOrder, reuse, noUp;
        int rows, cols, files;
        QString message;
        bool previewToo;
    };
    const Case cases[] = {
        {"array in order, reuse ticked", 7, false, false, true, true, false, 2, 2, 3, inOrder3of4, true},
        {"array in order, files just added", 7, false, false, true, false, true, 2, 2, 3, inOrder3of4, true},
        {"picture video in order", 7, true, false, true, false, false, 2, 2, 3, inOrder3of4, true},
        {"mosaic in order, reuse ticked", 6, false, false, true, true, false, 1, 3, 2, inOrder2of3, true},
        {"join in order", 6, false, true, true, false, false, 1, 3, 2, inOrder2of3Join, false},
        {"mosaic at random without reuse, files just added", 6, false, false, false, false, true, 1, 3, 2,
         sampleText, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        w->MSFF->clearRows();
        mode(c.mode);
        tiles(c.rows, c.cols);
        w->ChPicsToV->setChecked(c.toVideo);
        w->ChConcat->setChecked(c.join);
        w->ChOrder->setChecked(c.inOrder);
        {
            const QSignalBlocker block(w->ChSame);
            w->ChSame->setChecked(c.reuse);
        }
        for (int i = 0; i < c.files; ++i) {
            if (c.mode == 7)
                add(pictures[i], 40, 30, 0);
            else
                add(clips[i], 320, 240, 2);
        }
        w->TCouple->setText(QStringLiteral("1"));

        // The batch; in list order twice: the first refusal changes
        // nothing that lets the second through to an empty run. The
        // sample check ticks reuse, with which a random batch can run.
        for (int attempt = 0; attempt < (c.inOrder ? 2 : 1); ++attempt) {
            SCOPED_TRACE(attempt);
            w->NoUp = c.noUp;
            sui.ui.clear();
            sui.ui.answers = {MsgResult::Cancel};
            w->CmdDo_Click();
            expectOneCriticalMessage(sui.ui, c.message);
            EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
            EXPECT_FALSE(w->CmdStop->isVisible());
            EXPECT_TRUE(w->CmdDo->isEnabled());
        }
        if (!c.inOrder)
            EXPECT_TRUE(w->ChSame->isChecked());
        if (!c.previewToo)
            continue;
        sui.ui.clear();
        w->CmdPre_MouseDown();
        w->CmdPre->setFocus();
        w->CmdPre_Click();
        expectOneCriticalMessage(sui.ui, c.message);
        EXPECT_FALSE(QFileInfo::exists(w->WorkDir + QStringLiteral("/Pre.jpg")));
        EXPECT_FALSE(QFileInfo::exists(w->WorkDir + QStringLiteral("/Pre.mp4")));
    }
    w->ChPicsToV->setChecked(false);
    w->ChConcat->setChecked(false);
}

TEST_F(TilingSources, AResumedBatchOfListsThatCannotGiveAnOutputSaysWhyAsTheButtonDoes)
{
    // The copy started after the hourly restart presses the start itself,
    // past the button's checks. Its tiling options are those of its job
    // mode (list order, 3 x 2 cells): three pictures cannot fill one
    // output, and the batch must not end in a finish with nothing made and
    // no word why.
    const QString dir = fixtures::freshDir(QStringLiteral("resumed-too-short"));
    mode(7);
    for (int i = 0; i < 3; ++i) {
        const QString p = dir + QStringLiteral("/p%1.jpg").arg(i);
        fixtures::makePicture(p, 40, 30, Qt::red);
        add(p, 40, 30, 0);
    }
    // What the stopped copy leaves for the new one: its options and its
    // lists.
    w->LoadSaveParam(false);
    ASSERT_TRUE(w->SaveResumeLists());

    sui.ui.clear();
    FPub again;
    again.StartArgument = QStringLiteral("1");
    again.Form_Load();
    ASSERT_EQ(again.CmbMatch->currentIndex(), 7);
    ASSERT_EQ(again.MSFF->rows() - 1, 3);
    ASSERT_TRUE(again.ChOrder->isChecked());
    ASSERT_EQ(again.TilingCells(), 6);
    expectOneCriticalMessage(
        sui.ui, u8("列表中只有3个文件，不足一个拼版所需的6个！\r\n"
                   "建议增加列表文件数，或者减少行数、列数，或者取消勾选【按顺序依次提取】并勾选【可复用】！"));
    EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(again.WorkDir).entryList({QStringLiteral("Pre.*")}, QDir::Files).isEmpty());
    EXPECT_FALSE(again.RebootMe);
    EXPECT_FALSE(again.CmdStop->isVisible());
}

TEST_F(TilingSources, AfterARefusedResumedStartTheWindowIsReadyForTheUsersOwnStart)
{
    // The copy started after the hourly restart, in job mode 6 with four
    // clips drawn at random without reuse, cannot give its outputs and
    // says so. The window is then as a batch's end leaves it: the user
    // changes the options (one row of four, in list order, joined), and
    // the start button is there to press and makes the join.
    const QString dir = fixtures::freshDir(QStringLiteral("resumed-refused"));
    mode(6);
    const char *colours[] = {"red", "green", "blue", "yellow"};
    for (int i = 0; i < 4; ++i) {
        const QString p = dir + QStringLiteral("/c%1.mp4").arg(i);
        ASSERT_TRUE(fixtures::makeClip(p, 160, 120, 1, QString::fromLatin1(colours[i]), 300 + 200 * i));
        add(p, 160, 120, 1);
    }
    w->LoadSaveParam(false);
    ASSERT_TRUE(w->SaveResumeLists());

    sui.ui.clear();
    sui.ui.answers = {MsgResult::Cancel};
    FPub again;
    again.StartArgument = QStringLiteral("1");
    again.Form_Load();
    ASSERT_EQ(again.CmbMatch->currentIndex(), 6);
    ASSERT_EQ(again.MSFF->rows() - 1, 4);
    ASSERT_EQ(sui.ui.messages.size(), 1) << sui.ui.texts().join(u'|').toStdString();
    EXPECT_TRUE(sui.ui.messages[0].text.startsWith(u8("文件列表过少，无法生成足够多的不可复用的样本！")))
        << sui.ui.messages[0].text.toStdString();
    EXPECT_FALSE(again.RebootMe);
    EXPECT_FALSE(again.CmdStop->isVisible());
    EXPECT_TRUE(again.CmdDo->isEnabled());
    EXPECT_TRUE(again.CmdPre->isEnabled());
    EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());

    pick(again.CmbRows, 0);
    pick(again.CmbCols, 3);
    again.ChOrder->setChecked(true);
    again.ChConcat->setChecked(true);
    {
        const QSignalBlocker block(again.CmbSize);
        again.CmbSize->setCurrentIndex(0);
    }
    FPub::SetComboText(again.CmbOutSize, QStringLiteral("160x120"));
    again.CmbOutSize_Validate();
    ASSERT_TRUE(again.CmdDo->isEnabled());
    sui.ui.clear();
    sui.ui.answers = {MsgResult::Cancel};
    again.CmdDo_Click();
    EXPECT_EQ(again.BatchOutputCount, 1) << sui.ui.texts().join(u'|').toStdString();
    const QStringList made = QDir(out).entryList({QStringLiteral("*.mp4")}, QDir::Files);
    ASSERT_EQ(made.size(), 1);
    const QString o = out + u'/' + made[0];
    EXPECT_EQ(fixtures::probeWidth(o), 160);
    EXPECT_NEAR(fixtures::probeDuration(o), 4, 0.3);
}

TEST_F(TilingSources, ARandomBatchAfterAnEmptyGroupCountMakesOneOutput)
{
    // Three pictures and 2 x 2 cells in list order give a group count of 0;
    // unticking the order keeps it in the number of outputs. With reuse a
    // random batch can make an output: it makes one, it does not end with
    // nothing made.
    const QString dir = fixtures::freshDir(QStringLiteral("group-count"));
    mode(7);
    tiles(2, 2);
    FPub::SetComboText(w->CmbOutSize, QStringLiteral("200x200"));
    for (int i = 0; i < 3; ++i) {
        const QString p = dir + QStringLiteral("/p%1.jpg").arg(i);
        fixtures::makePicture(p, 40, 30, Qt::red);
        add(p, 40, 30, 0);
    }
    w->ChOrder->setChecked(true);
    w->ChOrder->setChecked(false);
    EXPECT_EQ(w->TCouple->text(), QStringLiteral("0"));
    w->ChSame->setChecked(true);
    sui.ui.answers = {MsgResult::Cancel};
    w->CmdDo_Click();
    EXPECT_EQ(w->TCouple->text(), QStringLiteral("1"));
    EXPECT_EQ(w->BatchOutputCount, 1);
    EXPECT_TRUE(QFileInfo::exists(output(1, QStringLiteral("jpg")))) << sui.ui.texts().join(u'|').toStdString();
}
