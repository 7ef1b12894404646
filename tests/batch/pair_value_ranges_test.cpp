// Option values that the video tool would refuse are brought into its range
// where the pair composer takes them, so a pair is still made: the chroma
// key's blend (the opacity box over 10) and the colour-balance tones (the
// tone boxes over 10), which the boxes themselves let through.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QSignalBlocker>
#include <memory>

#include "app/fpub.h"
#include "platform/process_registry.h"
#include "platform/ui_services.h"
#include "support/media_fixtures.h"
#include "support/window_setup.h"

namespace {

class PairValueRanges : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString clips = fixtures::freshDir(QStringLiteral("ranges-clips"));
        fore = clips + QStringLiteral("/fore.mp4");
        back = clips + QStringLiteral("/back.mp4");
        fixtures::makeClip(fore, 160, 120, 1, QStringLiteral("red"), 500);
        fixtures::makeClip(back, 320, 240, 1, QStringLiteral("blue"), 300);
        work = fixtures::freshDir(QStringLiteral("ranges-work"));
        out = fixtures::freshDir(QStringLiteral("ranges-out"));
        w = std::make_unique<FPub>();
        ASSERT_TRUE(winsetup::stageWindow(*w, work, out));
        winsetup::fillPairCombos(*w);
        winsetup::fillIfEmpty(w->CmbColorKT, {QStringLiteral("绿色")}, 0);
        winsetup::fillIfEmpty(w->CmbSpeed, {QStringLiteral("不加速")}, 0);
        w->TFSize->setText(QStringLiteral("50"));
        w->TSize2->setText(QStringLiteral("50"));
        w->ChBat->setChecked(true);
        winsetup::addMediaRow(w->MSFF, fore, 160, 120, QStringLiteral("1"));
        winsetup::addMediaRow(w->MSFB, back, 320, 240, QStringLiteral("1"));
    }

    void TearDown() override
    {
        w.reset();
        procs::killEverything();
    }

    bool pairMade() const
    {
        return QFileInfo(out + QStringLiteral("/fore_back.mp4")).size() > 0
               && w->MSFF->textMatrix(1, 6).contains(QStringLiteral("Ok"));
    }

    ScopedScriptedUi ui;
    QString fore, back, work, out;
    std::unique_ptr<FPub> w;
};

} // namespace

TEST_F(PairValueRanges, ChromaKeyBlendAboveOneIsTakenAsOne)
{
    {
        const QSignalBlocker block(w->ChKouTu);
        w->ChKouTu->setChecked(true);
    }
    // The box keeps 0 to 255; the key's blend is a tenth of it, 0 to 1.
    w->TTouM->setText(QStringLiteral("255"));
    w->CmdDo_Click();
    EXPECT_TRUE(pairMade()) << w->MSFF->textMatrix(1, 6).toStdString();
}

TEST_F(PairValueRanges, ColourBalanceTonesStayWithinPlusMinusOne)
{
    for (QCheckBox *box : {w->ChAdjust, w->ChColorBalance, w->ChDark, w->ChMean, w->ChBrigh}) {
        const QSignalBlocker block(box);
        box->setChecked(true);
    }
    // The tone boxes take any text; a tone is a tenth of its number.
    w->TDark->setText(QStringLiteral("15"));
    w->TMean->setText(QStringLiteral("-30"));
    w->TBright->setText(QStringLiteral("10"));
    w->CmdDo_Click();
    EXPECT_TRUE(pairMade()) << w->MSFF->textMatrix(1, 6).toStdString();
}
