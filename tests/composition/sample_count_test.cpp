#include <gtest/gtest.h>

#include "app/fpub.h"
#include "composition/sample_count.h"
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
