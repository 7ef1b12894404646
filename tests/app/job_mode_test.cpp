// The job-mode switch: what each job mode sets up, and the readiness of the
// preview and start buttons.
#include "options_window.h"

using namespace optiontest;

namespace {

// One row of the mode table: the expected texts of the two list titles and the two add buttons,
// the tab made current, and the full list of tabs switched on, in the order tabsOn() returns them.
struct ModeCase
{
    int mode;
    const char *forTitle;
    const char *backTitle;
    const char *addFor;
    const char *addBack;
    int tab;
    QList<int> tabsOn;
};

} // namespace

// Adds nothing to OptionsWindow. Every test here calls SetUp() again whenever it needs a new
// window.
class JobModeSwitch : public OptionsWindow
{
};

TEST_F(JobModeSwitch, TitlesCaptionsAndTabsPerMode)
{
    const ModeCase cases[] = {
        {0, "前景视频列表：", "背景视频列表：", "前景视频(&B)...", "背景视频(&B)...", 0, {0, 5, 8}},
        {1, "前景视频列表：", "背景视频列表：", "前景视频(&B)...", "背景视频(&B)...", 0, {0, 5, 8}},
        {2, "前景视频列表：", "背景视频列表：", "前景视频(&F)", "背景图片(&B)...", 1, {0, 1, 5, 8}},
        {3, "前景视频列表：", "背景视频列表：", "前景视频(&B)...", "背景视频(&B)...", 0, {0, 5, 8}},
        // the picture background that modes 4 and 5 tick renames the list
        {4, "前景图片列表：", "背景图片列表：", "前景图片(&F)", "背景图片(&B)...", 1, {0, 1, 5, 8}},
        {5, "前景图片列表：", "背景图片列表：", "前景图片(&F)", "背景图片(&B)...", 1, {0, 1, 5, 8}},
        {6, "视频文件列表：", "背景视频列表：", "前景视频(&F)", "背景视频(&B)...", 2, {0, 2, 5, 8}},
        {7, "图片文件列表：", "背景视频列表：", "前景图片(&F)", "背景图片(&B)...", 2, {0, 2, 5, 8}},
        {8, "融合图片列表：", "主视频列表：", "相册(&B)...", "主视频(&M)...", 4, {0, 4, 5, 8}},
        {9, "前景视频列表：", "背景视频列表：", "前景视频(&B)...", "背景视频(&B)...", 0, {0, 5, 8}},
    };
    for (const ModeCase &c : cases) {
        // A new window for each case, because switching modes one after another carries state
        // over, as WhatLaterModesInherit shows.
        SetUp();
        // Two rows go into each list before the switch, so the later check that both grids hold
        // only the header row proves the switch empties them.
        addRows(w->MSFF, 2);
        addRows(w->MSFB, 2);
        setMode(c.mode);
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(w->LFor->text(), u8(c.forTitle));
        EXPECT_EQ(tagOf(w->LFor), u8(c.forTitle));
        EXPECT_EQ(w->LBack->text(), u8(c.backTitle));
        EXPECT_EQ(tagOf(w->LBack), u8(c.backTitle));
        EXPECT_EQ(w->CmdAddFor->text(), u8(c.addFor));
        EXPECT_EQ(w->CmdAddBack->text(), u8(c.addBack));
        // tab() is the page made current, while tabsOn lists every page that is switched on; pages
        // 0, 5 and 8 are on in every mode of the table.
        EXPECT_EQ(w->SSTab1->tab(), c.tab);
        EXPECT_EQ(tabsOn(), c.tabsOn);
        // every switch empties both lists and leaves nothing to press
        EXPECT_EQ(w->MSFF->rows(), 1);
        EXPECT_EQ(w->MSFB->rows(), 1);
        EXPECT_FALSE(ownEnabled(w->CmdPre));
        EXPECT_FALSE(ownEnabled(w->CmdDo));
        EXPECT_FALSE(w->ChForBase->isChecked());
        EXPECT_FALSE(ownEnabled(w->ChForBase));
        // batch and slots
        EXPECT_EQ(w->ChBat->isChecked(), c.mode != 8);
        EXPECT_EQ(ownEnabled(w->ChBat), c.mode != 8);
        EXPECT_EQ(ownEnabled(w->CmbThreaads), c.mode == 8);
        // the blend list replaces the effect list in the picture modes
        EXPECT_EQ(ownVisible(w->CmbMix), c.mode == 4 || c.mode == 5);
        EXPECT_EQ(ownVisible(w->CmbEffect), !(c.mode == 4 || c.mode == 5));
        EXPECT_EQ(ownEnabled(w->CmbComp), !(c.mode == 4 || c.mode == 5));
        // options only job mode 1 has
        for (QWidget *only1 : std::initializer_list<QWidget *>{w->TSize2, w->UpDown14,
                                                               w->ChDelBack, w->ChBackPic,
                                                               w->ChKouTu})
            EXPECT_EQ(ownEnabled(only1), c.mode == 1) << only1->objectName().toStdString();
    }
}

TEST_F(JobModeSwitch, DefaultsWrittenPerMode)
{
    // Mode 2 writes the sizes 60 and 20 and position 6 with random ticked. It leaves the picture
    // background enabled but unticked, which keeps the background list locked, and it hides PFor.
    setMode(2);
    EXPECT_EQ(w->TTopSize->text(), "60");
    EXPECT_EQ(w->TBtmSize->text(), "20");
    EXPECT_TRUE(ownEnabled(w->UpTop));
    EXPECT_TRUE(ownEnabled(w->PBackColor));
    EXPECT_TRUE(ownEnabled(w->ChPicBack));
    EXPECT_FALSE(w->ChPicBack->isChecked());
    EXPECT_FALSE(ownEnabled(w->MSFB)); // no picture background yet
    EXPECT_EQ(w->CmbPos->currentIndex(), 6);
    EXPECT_TRUE(w->ChRnd->isChecked());
    EXPECT_FALSE(ownVisible(w->PFor));

    for (int mode : {4, 5}) {
        SetUp();
        // The bottom text is ticked first so the last check can tell the two modes apart. Mode 4
        // ends with both texts ticked, while mode 5 unticks both, including the top text that
        // starts ticked.
        w->ChBtmTxt->setChecked(true);
        setMode(mode);
        SCOPED_TRACE(mode);
        // Both picture modes zero the two sizes, set the count to 1, tick the picture background
        // and lock its box. The add-background button stays usable.
        EXPECT_EQ(w->TTopSize->text(), "0");
        EXPECT_EQ(w->TBtmSize->text(), "0");
        EXPECT_EQ(w->TNum->text(), "1");
        for (QWidget *off : std::initializer_list<QWidget *>{w->TTopSize, w->TBtmSize, w->UpTop,
                                                             w->UpBtm, w->PBackColor,
                                                             w->ChPicBack, w->ChSpeed})
            EXPECT_FALSE(ownEnabled(off)) << off->objectName().toStdString();
        EXPECT_TRUE(w->ChPicBack->isChecked());
        EXPECT_TRUE(ownEnabled(w->CmdAddBack));
        EXPECT_EQ(w->ChTopTxt->isChecked(), mode == 4);
        EXPECT_EQ(w->ChBtmTxt->isChecked(), mode == 4); // mode 4 leaves the bottom as it was
    }

    SetUp();
    // Audio source 0 is picked first, which shows that mode 6 keeps the user's audio choice and
    // leaves the list enabled.
    w->CmbAudio->setCurrentIndex(0);
    setMode(6);
    EXPECT_EQ(w->CmbAudio->currentIndex(), 0);
    EXPECT_TRUE(ownEnabled(w->CmbAudio));
    EXPECT_TRUE(w->ChCenter->isChecked());
    EXPECT_TRUE(ownEnabled(w->ChCenter));
    EXPECT_FALSE(w->ChAutoSize->isChecked());
    for (QWidget *on : std::initializer_list<QWidget *>{w->TPlay, w->UpDown9, w->CmbLen,
                                                        w->ChConcat, w->TLeng})
        EXPECT_TRUE(ownEnabled(on)) << on->objectName().toStdString();
    EXPECT_FALSE(ownEnabled(w->CmbPos));
    EXPECT_FALSE(ownEnabled(w->MSFB));
    EXPECT_FALSE(ownEnabled(w->CmdAddBack));

    SetUp();
    // Mode 7 sets a 3000x2000 output with automatic size and ticked order. It locks centring and
    // the length box, while the picture-video box stays usable.
    setMode(7);
    EXPECT_EQ(w->CmbOutSize->currentText(), "3000x2000");
    EXPECT_TRUE(w->ChAutoSize->isChecked());
    EXPECT_FALSE(ownEnabled(w->ChCenter));
    EXPECT_TRUE(w->ChOrder->isChecked());
    EXPECT_TRUE(ownEnabled(w->ChPicsToV));
    EXPECT_TRUE(ownEnabled(w->CmbOutSize));
    EXPECT_FALSE(ownEnabled(w->TLeng));

    SetUp();
    // Mode 8 writes the size 100 and position 6, then locks those and the other foreground options
    // listed here.
    setMode(8);
    EXPECT_EQ(w->TFSize->text(), "100");
    EXPECT_EQ(w->CmbPos->currentIndex(), 6);
    for (QWidget *off : std::initializer_list<QWidget *>{w->TFSize, w->UpDown1, w->CmbPos,
                                                         w->ChRnd, w->ChBack, w->ChAdjust,
                                                         w->ChColorBalance, w->ChBlur,
                                                         w->CmbTouM})
        EXPECT_FALSE(ownEnabled(off)) << off->objectName().toStdString();
}

TEST_F(JobModeSwitch, WhatLaterModesInherit)
{
    // Tabs switched on stay on; what only job mode 8 disables stays disabled.
    setMode(8);
    // Mode 0 neither switches off nor leaves tab 4, which mode 8 turned on. It also leaves random
    // and background locked, and it unlocks batch without ticking it again.
    setMode(0);
    EXPECT_TRUE(w->SSTab1->tabOn(4));
    EXPECT_EQ(w->SSTab1->tab(), 4);
    EXPECT_FALSE(ownEnabled(w->ChRnd));
    EXPECT_FALSE(ownEnabled(w->ChBack));
    EXPECT_TRUE(ownEnabled(w->ChBat));
    EXPECT_FALSE(w->ChBat->isChecked());
    EXPECT_FALSE(ownEnabled(w->CmbThreaads));

    // Mode 6 switches tab 2 on, and mode 3 leaves it on.
    setMode(6);
    setMode(3);
    EXPECT_TRUE(w->SSTab1->tabOn(2));
    // leaving the picture modes switches the fixed-overlay tab off, and the
    // current tab does not move by itself
    setMode(2);
    EXPECT_EQ(w->SSTab1->tab(), 1);
    // Tab 1 is switched off, yet tab() still reports 1, so the current tab can be one that is off.
    setMode(9);
    EXPECT_FALSE(w->SSTab1->tabOn(1));
    EXPECT_EQ(w->SSTab1->tab(), 1);
}

TEST_F(JobModeSwitch, RefusalsTheSwitchSetsOff)
{
    // Mode 2 allows only positions 1, 4 and 6: the reset's item 0 is put
    // back to 6 with one beep.
    setMode(0);
    w->CmbPos->setCurrentIndex(3);
    // Clearing the scripted UI resets the beep count, so only beeps from the switch are counted.
    ui().clear();
    setMode(2);
    EXPECT_EQ(ui().beeps, 1);
    EXPECT_EQ(w->CmbPos->currentIndex(), 6);
    // Coming from mode 0, where the bottom text starts unticked, mode 2 ticks both texts.
    EXPECT_TRUE(w->ChTopTxt->isChecked());
    EXPECT_TRUE(w->ChBtmTxt->isChecked());

    // Already on item 0, the reset changes nothing and nothing is refused.
    SetUp();
    setMode(0);
    w->CmbPos->setCurrentIndex(0);
    ui().clear();
    setMode(2);
    EXPECT_EQ(ui().beeps, 0);
    // The 6 here comes from mode 2's own default, not from a refusal.
    EXPECT_EQ(w->CmbPos->currentIndex(), 6);

    // Mode 7 picks the last audio source, which is refused without the
    // picture video.
    SetUp();
    w->CmbAudio->setCurrentIndex(0);
    ui().clear();
    setMode(7);
    EXPECT_EQ(ui().beeps, 1);
    EXPECT_EQ(w->CmbAudio->currentIndex(), 0);
    // The refused pick leaves audio on 0, and the audio list stays locked.
    EXPECT_FALSE(ownEnabled(w->CmbAudioList));
}

TEST_F(JobModeSwitch, ReadinessOfPreviewAndStart)
{
    // picBack is the state of the picture-background box; fore and back are the rows added to each
    // list; pre and run are the expected states of the preview and start buttons.
    struct Case
    {
        int mode;
        bool picBack;
        int fore, back;
        bool pre, run;
    };
    // Mode 0 previews with either list filled but starts only with both. Mode 2 needs only the
    // foreground without a picture background and both lists with one. Mode 6 previews three
    // foreground files with no background but cannot start.
    const Case cases[] = {
        {0, false, 0, 0, false, false}, {0, false, 1, 0, true, false},
        {0, false, 0, 1, true, false},  {0, false, 1, 1, true, true},
        {2, false, 1, 0, true, true},   {2, false, 0, 1, false, false},
        {2, true, 1, 0, false, false},  {2, true, 1, 1, true, true},
        {8, false, 1, 1, true, true},   {6, false, 3, 0, true, false},
    };
    for (const Case &c : cases) {
        SetUp();
        setMode(c.mode);
        // The box is set after the switch, because modes 2, 4 and 5 set it themselves and would
        // otherwise overwrite the case's value.
        w->ChPicBack->setChecked(c.picBack);
        addRows(w->MSFF, c.fore);
        addRows(w->MSFB, c.back);
        // The rule is applied explicitly, so the result does not rely on adding rows to trigger
        // it.
        w->ApplyReadinessRule();
        EXPECT_EQ(ownEnabled(w->CmdPre), c.pre) << c.mode << c.picBack << c.fore << c.back;
        EXPECT_EQ(ownEnabled(w->CmdDo), c.run) << c.mode << c.picBack << c.fore << c.back;
    }
}
