// The rules between options: refusals with a beep and the control put back,
// 64-bit-only options, acceleration, position, chroma key, text overlay,
// picture background and tiling.
#include <QApplication>

#include "options_window.h"

using namespace optiontest;

// An empty subclass that gives these tests their own suite name over the shared fixture.
class OptionRules : public OptionsWindow
{
};

TEST_F(OptionRules, CheckBoxRefusals)
{
    struct Case
    {
        int mode;
        QCheckBox *FPub::*box;
        bool refused;
    };
    // ChBat is refused in mode 8 and ChForBase in mode 1; both are allowed in mode 0, and a
    // refusal beeps without any message.
    const Case cases[] = {
        {8, &FPub::ChBat, true},      {0, &FPub::ChBat, false},
        {1, &FPub::ChForBase, true},  {0, &FPub::ChForBase, false},
    };
    for (const Case &c : cases) {
        // Runs the fixture set-up again for each case, so no state is left over from the case
        // before.
        SetUp();
        setMode(c.mode);
        QCheckBox *box = (*w).*c.box;
        // Unticking first makes the next setChecked(true) a real change, so its handler runs.
        box->setChecked(false);
        ui().clear();
        box->setChecked(true);
        SCOPED_TRACE(box->objectName().toStdString() + " mode " + std::to_string(c.mode));
        EXPECT_EQ(box->isChecked(), !c.refused);
        EXPECT_EQ(ui().beeps, c.refused ? 1 : 0);
        EXPECT_TRUE(ui().messages.isEmpty());
    }
}

TEST_F(OptionRules, EffectAndAudioRefusals)
{
    setMode(0);
    w->CmbEffect->setCurrentIndex(3);
    EXPECT_EQ(ui().beeps, 0);
    // Item 13 is refused in mode 0, with a beep, and the box returns to item 0.
    w->CmbEffect->setCurrentIndex(13); // "13渐变"
    EXPECT_EQ(ui().beeps, 1);
    EXPECT_EQ(w->CmbEffect->currentText(), u8("0不使用特效"));

    ui().clear();
    // Each audio source other than item 0 is refused back to 0, one beep each, and the list and
    // its button stay disabled.
    for (int item = 1; item <= 4; ++item) {
        w->CmbAudio->setCurrentIndex(item);
        EXPECT_EQ(w->CmbAudio->currentIndex(), 0) << item;
        EXPECT_FALSE(ownEnabled(w->CmbAudioList));
        EXPECT_FALSE(ownEnabled(w->CmdAudio));
    }
    EXPECT_EQ(ui().beeps, 4);

    // With the picture video every source may be chosen; the last one opens
    // the audio list.
    setMode(7);
    ui().clear();
    w->ChPicsToV->setChecked(true);
    EXPECT_EQ(ui().beeps, 0);
    EXPECT_EQ(w->CmbAudio->currentIndex(), 4);
    EXPECT_TRUE(ownEnabled(w->CmbAudioList));
    EXPECT_TRUE(ownEnabled(w->CmdAudio));
    w->CmbAudio->setCurrentIndex(2);
    EXPECT_EQ(ui().beeps, 0);
    EXPECT_FALSE(ownEnabled(w->CmbAudioList));
}

TEST_F(OptionRules, AccelerationKindFollowsTheProbe)
{
    struct Case
    {
        int found;
        int chosen;
        int endsOn;
        int beeps;
    };
    // Each case is the probed kind, the chosen index, the expected index and the beeps: 0 is
    // always taken; another choice falls back to the probed kind when it is 1 or 2, and to 0
    // otherwise, as with 7.
    const Case cases[] = {{1, 2, 1, 1}, {1, 1, 1, 0}, {1, 0, 0, 0}, {2, 1, 2, 1},
                          {0, 1, 0, 1}, {0, 2, 0, 1}, {7, 1, 0, 1}};
    for (const Case &c : cases) {
        SetUp();
        w->HwAccelIndex = c.found;
        // Starts away from the index the case will choose, so the later choice is a real change.
        w->CmbSpeed->setCurrentIndex(c.chosen == 0 ? 1 : 0);
        {
            const QSignalBlocker block(w->CmbSpeed);
            w->CmbSpeed->setCurrentIndex(c.chosen == 0 ? 1 : 0);
        }
        ui().clear();
        w->CmbSpeed->setCurrentIndex(c.chosen);
        EXPECT_EQ(w->CmbSpeed->currentIndex(), c.endsOn) << c.found << " " << c.chosen;
        EXPECT_EQ(ui().beeps, c.beeps) << c.found << " " << c.chosen;
    }

    // The note shows once, at the first accepted choice in the shown window.
    SetUp();
    w->HwAccelIndex = 1;
    // No note is shown while the window is hidden; the tag "1" after the first accepted choice in
    // the shown window keeps a later choice from showing it again.
    w->CmbSpeed->setCurrentIndex(1); // restored before the window shows: no note
    EXPECT_TRUE(ui().messages.isEmpty());
    w->show();
    w->CmbSpeed->setCurrentIndex(0);
    ASSERT_EQ(ui().messages.size(), 1);
    EXPECT_TRUE(ui().messages[0].text.startsWith(u8("开启硬件加速，处理速度比正常快2到20倍")));
    EXPECT_TRUE(ui().messages[0].text.contains(u8("压缩处理，\r\n并且可能出现色差现象")));
    EXPECT_EQ(ui().messages[0].icon, MsgIcon::Information);
    EXPECT_EQ(tagOf(w->CmbSpeed), "1");
    w->CmbSpeed->setCurrentIndex(1);
    EXPECT_EQ(ui().messages.size(), 1);

    // A continued batch shows no note either.
    SetUp();
    // With RebootMe set, even the shown window gives no note.
    w->RebootMe = true;
    w->show();
    w->CmbSpeed->setCurrentIndex(0);
    EXPECT_TRUE(ui().messages.isEmpty());
}

TEST_F(OptionRules, AccelerationOption)
{
    // 32-bit system: refused with its message.
    w->Is64BitOS = false;
    // On a 32-bit system the tick is taken back, with a critical message and its title.
    w->ChSpeed->setChecked(true);
    EXPECT_FALSE(w->ChSpeed->isChecked());
    ASSERT_EQ(ui().texts(), QStringList{u8("硬件加速功能仅支持64的操作系统！")});
    EXPECT_EQ(ui().messages[0].icon, MsgIcon::Critical);
    EXPECT_EQ(ui().messages[0].title, u8("消息"));

    // No probe yet, answered No: unticked, asked once.
    SetUp();
    setMode(0);
    // No probe has been run yet, so ticking asks one Yes/No question; with No the box is unticked,
    // its tag stays empty and CmdTest stays disabled.
    ui().answers = {MsgResult::No};
    w->ChSpeed->setChecked(true);
    EXPECT_FALSE(w->ChSpeed->isChecked());
    ASSERT_EQ(ui().messages.size(), 1);
    EXPECT_EQ(ui().messages[0].text, u8("本机是否支持硬件加速，请须进行手动检测！\r\n立即检测？"));
    EXPECT_EQ(ui().messages[0].buttons, MsgButtons::YesNo);
    EXPECT_TRUE(tagOf(w->ChSpeed).isEmpty());
    EXPECT_FALSE(ownEnabled(w->CmdTest));

    // Yes with an empty foreground list: asked to load a file first.
    ui().clear();
    // Yes with no foreground file gives a second, critical message, and the tag stays empty.
    ui().answers = {MsgResult::Yes};
    w->ChSpeed->setChecked(true);
    EXPECT_FALSE(w->ChSpeed->isChecked());
    EXPECT_EQ(ui().texts(),
              (QStringList{u8("本机是否支持硬件加速，请须进行手动检测！\r\n立即检测？"),
                           u8("请先加载一个前景视频文件入列表！")}));
    EXPECT_EQ(ui().messages[1].icon, MsgIcon::Critical);
    EXPECT_TRUE(tagOf(w->ChSpeed).isEmpty());

    // Once the probe was offered and run from here: a beep, no question.
    ui().clear();
    // Tag "1" stands for a probe that was already offered, so the tick is refused with only a
    // beep.
    setTag(w->ChSpeed, QStringLiteral("1"));
    w->ChSpeed->setChecked(true);
    EXPECT_FALSE(w->ChSpeed->isChecked());
    EXPECT_EQ(ui().beeps, 1);
    EXPECT_TRUE(ui().messages.isEmpty());

    // With a probe result the kind can be chosen.
    ui().clear();
    // With HwAccelProbed set, the tick is kept and CmbSpeed is enabled; unticking disables it
    // again.
    w->HwAccelProbed = true;
    w->ChSpeed->setChecked(true);
    EXPECT_TRUE(w->ChSpeed->isChecked());
    EXPECT_TRUE(ui().messages.isEmpty());
    EXPECT_TRUE(ownEnabled(w->CmbSpeed));
    EXPECT_FALSE(ownEnabled(w->CmdTest));
    w->ChSpeed->setChecked(false);
    EXPECT_FALSE(ownEnabled(w->CmbSpeed));
}

TEST_F(OptionRules, SixtyFourBitOnlyOptions)
{
    struct Case
    {
        QCheckBox *FPub::*box;
        QLineEdit *FPub::*value;
        const char *text;
    };
    // ChRndCover has no value box, so its value pointer and text are null and the value checks are
    // skipped.
    const Case cases[] = {{&FPub::ChContrast, &FPub::TContrast, "1.5"},
                          {&FPub::ChSaturation, &FPub::TSaturation, "2"},
                          {&FPub::ChRndCover, nullptr, nullptr}};
    for (const Case &c : cases) {
        for (bool is64 : {false, true}) {
            SetUp();
            w->Is64BitOS = is64;
            QCheckBox *box = (*w).*c.box;
            box->setEnabled(true);
            // "0.3" is set first so the check can see the box put its own default back, which it
            // does on both 32 and 64 bit.
            if (c.value)
                ((*w).*c.value)->setText(QStringLiteral("0.3"));
            box->setChecked(true);
            SCOPED_TRACE(box->objectName().toStdString() + (is64 ? " 64" : " 32"));
            // On 64 bit the box stays ticked and enabled; on 32 bit it is unticked and disabled,
            // with one critical message.
            EXPECT_EQ(box->isChecked(), is64);
            EXPECT_EQ(ownEnabled(box), is64);
            if (is64) {
                EXPECT_TRUE(ui().messages.isEmpty());
            } else {
                ASSERT_EQ(ui().messages.size(), 1);
                EXPECT_EQ(ui().messages[0].text,
                          u8("本功能仅支持64位操作系统，请更换操作系统、或在64位系统的计算机上使用。"));
                EXPECT_EQ(ui().messages[0].icon, MsgIcon::Critical);
            }
            if (c.value) {
                EXPECT_EQ(((*w).*c.value)->text(), u8(c.text));
                EXPECT_EQ(ownEnabled((*w).*c.value), is64);
            }
        }
    }
}

TEST_F(OptionRules, PositionInJobModeTwo)
{
    struct Case
    {
        int chosen;
        int endsOn;
        int beeps;
        bool top, topEnabled, bottom, bottomEnabled;
    };
    // In mode 2 only items 1 and 4 are taken; every other item goes to 6 with a beep. Items 1 and
    // 4 untick and disable the top caption and keep the bottom one ticked but disabled.
    const Case cases[] = {
        {0, 6, 1, true, true, true, true},    {1, 1, 0, false, false, true, false},
        {2, 6, 1, true, true, true, true},    {3, 6, 1, true, true, true, true},
        {4, 4, 0, false, false, true, false}, {5, 6, 1, true, true, true, true},
        {7, 6, 1, true, true, true, true},    {8, 6, 1, true, true, true, true},
        {9, 6, 1, true, true, true, true},
    };
    for (const Case &c : cases) {
        SetUp();
        setMode(2);
        ui().clear();
        w->CmbPos->setCurrentIndex(c.chosen);
        SCOPED_TRACE(c.chosen);
        EXPECT_EQ(w->CmbPos->currentIndex(), c.endsOn);
        EXPECT_EQ(ui().beeps, c.beeps);
        EXPECT_EQ(w->ChTopTxt->isChecked(), c.top);
        EXPECT_EQ(ownEnabled(w->ChTopTxt), c.topEnabled);
        EXPECT_EQ(w->ChBtmTxt->isChecked(), c.bottom);
        EXPECT_EQ(ownEnabled(w->ChBtmTxt), c.bottomEnabled);
        // CmbMove stays disabled, the tag stays empty and no auto preview starts, whatever the
        // item.
        EXPECT_FALSE(ownEnabled(w->CmbMove));
        EXPECT_TRUE(tagOf(w->CmbPos).isEmpty());
        EXPECT_FALSE(w->AutoPreview);
    }
    // From item 1 back to 6 the top caption is free again.
    SetUp();
    setMode(2);
    w->CmbPos->setCurrentIndex(1);
    w->CmbPos->setCurrentIndex(6);
    EXPECT_TRUE(w->ChTopTxt->isChecked());
    EXPECT_TRUE(ownEnabled(w->ChTopTxt));
}

TEST_F(OptionRules, SlowMovementAndCustomPosition)
{
    // Mode 1 takes item 9 and opens CmbMove at index 19; modes 0, 3 and 9 refuse it back to 0 with
    // a beep.
    setMode(1);
    w->CmbPos->setCurrentIndex(9);
    EXPECT_EQ(w->CmbPos->currentIndex(), 9);
    EXPECT_TRUE(ownEnabled(w->CmbMove));
    EXPECT_EQ(w->CmbMove->currentIndex(), 19);
    EXPECT_EQ(ui().beeps, 0);

    for (int mode : {0, 3, 9}) {
        SetUp();
        setMode(mode);
        ui().clear();
        w->CmbPos->setCurrentIndex(9);
        EXPECT_EQ(w->CmbPos->currentIndex(), 0) << mode;
        EXPECT_FALSE(ownEnabled(w->CmbMove)) << mode;
        EXPECT_EQ(ui().beeps, 1) << mode;
    }

    // Item 8 enables the four custom position controls and item 5 disables them; these steps run
    // on the last window of the loop, in mode 9.
    w->CmbPos->setCurrentIndex(8);
    for (QWidget *on : std::initializer_list<QWidget *>{w->TPX, w->TPy, w->UpDown3, w->UpDown2})
        EXPECT_TRUE(ownEnabled(on)) << on->objectName().toStdString();
    w->CmbPos->setCurrentIndex(5);
    for (QWidget *off : std::initializer_list<QWidget *>{w->TPX, w->TPy, w->UpDown3, w->UpDown2})
        EXPECT_FALSE(ownEnabled(off)) << off->objectName().toStdString();
}

TEST_F(OptionRules, ChromaKeyForcesPositionAndOpacity)
{
    setMode(1);
    w->ChAdjust->setChecked(true);
    w->CmbPos->setCurrentIndex(2);
    w->CmbTouM->setCurrentIndex(4);
    ui().clear();
    // Ticking forces place 6 and opacity 0, sets the key colour to 6 and its level to 19, and
    // unticks and locks ChAdjust.
    w->ChKouTu->setChecked(true);
    EXPECT_EQ(w->CmbPos->currentIndex(), 6);
    EXPECT_EQ(w->CmbTouM->currentIndex(), 0);
    EXPECT_EQ(w->CmbColorKT->currentIndex(), 6);
    EXPECT_EQ(w->CmbKoutu->currentIndex(), 19);
    EXPECT_FALSE(w->ChAdjust->isChecked());
    EXPECT_FALSE(ownEnabled(w->ChAdjust));
    for (QWidget *on : std::initializer_list<QWidget *>{w->CmdBackColor, w->Label30,
                                                        w->CmbColorKT, w->CmbKoutu,
                                                        w->CmdKoutuPre})
        EXPECT_TRUE(ownEnabled(on)) << on->objectName().toStdString();

    // While the chroma key is on, every place goes back to 6 and every opacity to 0 without a
    // beep.
    for (int item = 0; item <= 9; ++item) {
        w->CmbPos->setCurrentIndex(item);
        EXPECT_EQ(w->CmbPos->currentIndex(), 6) << item;
    }
    for (int item = 0; item <= 10; ++item) {
        w->CmbTouM->setCurrentIndex(item);
        EXPECT_EQ(w->CmbTouM->currentIndex(), 0) << item;
    }
    EXPECT_EQ(ui().beeps, 0);

    // Unticking frees ChAdjust and the place again and disables the key controls.
    w->ChKouTu->setChecked(false);
    EXPECT_TRUE(ownEnabled(w->ChAdjust));
    EXPECT_FALSE(ownEnabled(w->CmbKoutu));
    EXPECT_FALSE(ownEnabled(w->CmdKoutuPre));
    w->CmbPos->setCurrentIndex(2);
    EXPECT_EQ(w->CmbPos->currentIndex(), 2);
}

TEST_F(OptionRules, TextOverlayAndItsTab)
{
    setMode(0);
    // Ticking turns tab 3 on, selects it, enables the place list and changes the label's text.
    w->ChAddText->setChecked(true);
    EXPECT_TRUE(w->SSTab1->tabOn(3));
    EXPECT_EQ(w->SSTab1->tab(), 3);
    EXPECT_EQ(w->Label4->text(), u8("字幕位置："));
    EXPECT_TRUE(ownEnabled(w->CmbPos));
    EXPECT_TRUE(ownVisible(w->LZimu));

    w->ChAddText->setChecked(false);
    EXPECT_FALSE(w->SSTab1->tabOn(3));
    // Turning the tab off does not leave it, so the index stays 3 until something else selects a
    // tab.
    EXPECT_EQ(w->SSTab1->tab(), 3); // the current tab does not move by itself
    EXPECT_EQ(w->Label4->text(), u8("前景位置："));
    EXPECT_FALSE(ownEnabled(w->CmbPos));
    EXPECT_FALSE(ownVisible(w->LZimu));

    // A tab that is off cannot be chosen by the user.
    w->show();
    QTabBar *bar = w->SSTab1->tabBar();
    // A click on tab 1, which is off, is ignored; tab 0 can be chosen.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    EXPECT_EQ(w->SSTab1->tab(), 3);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    EXPECT_EQ(w->SSTab1->tab(), 0);
}

TEST_F(OptionRules, PictureBackground)
{
    setMode(2);
    // One foreground row and two background rows; picture mode trims the background list to one
    // row.
    addRows(w->MSFF, 1);
    addRows(w->MSFB, 2);
    w->ChPicBack->setChecked(true);
    EXPECT_EQ(w->LBack->text(), u8("背景图片列表："));
    EXPECT_EQ(tagOf(w->LBack), u8("背景图片列表："));
    EXPECT_EQ(w->CmdAddBack->text(), u8("背景图片(&B)..."));
    EXPECT_TRUE(ownEnabled(w->CmdAddBack));
    EXPECT_FALSE(ownEnabled(w->PBackColor));
    EXPECT_EQ(w->MSFB->rows(), 1);
    EXPECT_TRUE(ownEnabled(w->CmbEffect));
    EXPECT_EQ(w->CmbEffect->currentIndex(), 0);
    // The commands stay disabled until background pictures are listed; unticking enables them
    // again.
    EXPECT_FALSE(ownEnabled(w->CmdDo)); // the pictures are still missing
    EXPECT_FALSE(ownEnabled(w->CmdPre));

    w->ChPicBack->setChecked(false);
    EXPECT_EQ(w->LBack->text(), u8("背景视频列表："));
    EXPECT_EQ(w->CmdAddBack->text(), u8("背景视频(&B)..."));
    EXPECT_FALSE(ownEnabled(w->CmdAddBack));
    EXPECT_TRUE(ownEnabled(w->PBackColor));
    EXPECT_FALSE(ownEnabled(w->CmbEffect));
    EXPECT_TRUE(ownEnabled(w->CmdDo));
    EXPECT_TRUE(ownEnabled(w->CmdPre));
}

TEST_F(OptionRules, RowsAndColumnsStayApart)
{
    struct Case
    {
        int mode;
        int rows, cols;     // indices set, columns first
        int endRows, endCols;
    };
    // Index n stands for n+1; in mode 6 equal rows and columns push the rows one index up, or one
    // down at the top index 15, while mode 7 allows a square.
    const Case cases[] = {
        {6, 2, 2, 3, 2},    // 3 x 3 -> rows 4
        {6, 15, 15, 14, 15}, // 16 x 16 -> rows 15
        {6, 0, 0, 1, 0},
        {7, 2, 2, 2, 2},    // the picture array may be square
        {7, 15, 15, 15, 15},
    };
    for (const Case &c : cases) {
        SetUp();
        setMode(c.mode);
        w->CmbCols->setCurrentIndex(c.cols);
        ui().clear();
        w->CmbRows->setCurrentIndex(c.rows);
        EXPECT_EQ(w->CmbRows->currentIndex(), c.endRows) << c.mode << " " << c.rows;
        EXPECT_EQ(w->CmbCols->currentIndex(), c.endCols) << c.mode << " " << c.rows;
        EXPECT_EQ(ui().beeps, 0);
    }
    // Moving the columns onto the rows moves the rows.
    SetUp();
    setMode(6);
    // Rows 5 and columns 5 collide when the columns are set, so the rows move to index 5, six
    // rows.
    w->CmbRows->setCurrentIndex(4);
    w->CmbCols->setCurrentIndex(4);
    EXPECT_EQ(w->CmbRows->currentIndex(), 5);
    EXPECT_EQ(w->CmbCols->currentIndex(), 4);
}

TEST_F(OptionRules, GroupCount)
{
    setMode(6);
    w->CmbRows->setCurrentIndex(1); // 2
    w->CmbCols->setCurrentIndex(2); // 3
    addRows(w->MSFF, 25);
    // 25 files in 2 x 3 = 6 cells give 4 full groups; 2 x 4 = 8 cells give 3; 5 files in 6 cells
    // give 0. The count box and ChSame are locked while it is ticked.
    w->ChOrder->setChecked(true);
    EXPECT_EQ(w->TCouple->text(), "4");
    EXPECT_FALSE(ownEnabled(w->TCouple));
    EXPECT_FALSE(ownEnabled(w->ChSame));
    w->CmbCols->setCurrentIndex(3); // 2 x 4
    EXPECT_EQ(w->TCouple->text(), "3");

    w->MSFF->clearRows();
    addRows(w->MSFF, 5);
    w->CmbCols->setCurrentIndex(2);
    EXPECT_EQ(w->TCouple->text(), "0");

    // Unticked, the count is still given once, and the box is free again.
    w->ChOrder->setChecked(false);
    EXPECT_TRUE(ownEnabled(w->TCouple));
    EXPECT_TRUE(ownEnabled(w->ChSame));
    w->TCouple->setText(QStringLiteral("9"));
    // Once unticked, a column change no longer sets the count, so the typed "9" stays.
    w->CmbCols->setCurrentIndex(4);
    EXPECT_EQ(w->TCouple->text(), "9");
}

TEST_F(OptionRules, TilingFollowers)
{
    setMode(6);
    // Tiling in mode 6 changes the frame title, unticks and locks ChSame and ChCenter, and
    // disables the audio list; unticking frees them again.
    w->ChConcat->setChecked(true);
    EXPECT_EQ(w->Frame6->title(), u8("组合数量："));
    EXPECT_FALSE(w->ChSame->isChecked());
    EXPECT_FALSE(ownEnabled(w->ChSame));
    EXPECT_FALSE(w->ChCenter->isChecked());
    EXPECT_FALSE(ownEnabled(w->ChCenter));
    EXPECT_TRUE(ownEnabled(w->CmbSize));
    EXPECT_TRUE(ownEnabled(w->CmbOutSize));
    EXPECT_FALSE(ownEnabled(w->CmbAudio));
    w->ChConcat->setChecked(false);
    EXPECT_EQ(w->Frame6->title(), u8("排列阵列："));
    EXPECT_TRUE(ownEnabled(w->ChSame));
    EXPECT_TRUE(ownEnabled(w->ChCenter));
    EXPECT_TRUE(ownEnabled(w->CmbAudio));

    SetUp();
    setMode(7);
    w->ChAddText->setChecked(true);
    // The picture video enables the effects, sets audio to 4 and locks it, unticks the text
    // overlay but leaves it enabled, enables TLeng at 10 and writes 540x960.
    w->ChPicsToV->setChecked(true);
    EXPECT_TRUE(ownEnabled(w->CmbEff));
    EXPECT_FALSE(ownEnabled(w->CmbAudio));
    EXPECT_EQ(w->CmbAudio->currentIndex(), 4);
    EXPECT_FALSE(w->ChAddText->isChecked());
    EXPECT_TRUE(ownEnabled(w->ChAddText));
    EXPECT_TRUE(ownEnabled(w->TLeng));
    EXPECT_EQ(w->TLeng->text(), "10");
    EXPECT_EQ(w->CmbOutSize->currentText(), "540x960");
    EXPECT_EQ(w->Frame6->title(), u8("组合数量："));
    w->ChPicsToV->setChecked(false);
    EXPECT_FALSE(ownEnabled(w->TLeng));
    EXPECT_EQ(w->Frame6->title(), u8("排列阵列："));
}

TEST_F(OptionRules, FollowersOfSingleOptions)
{
    struct Case
    {
        QCheckBox *FPub::*box;
        QList<QWidget *FPub::*> followers;
    };
    const Case cases[] = {
        {&FPub::ChAdjust, {(QWidget * FPub::*)&FPub::Frame4}},
        {&FPub::ChColorBalance, {(QWidget * FPub::*)&FPub::Frame5}},
        {&FPub::ChVedio, {(QWidget * FPub::*)&FPub::Frame7}},
        {&FPub::ChRndToum, {(QWidget * FPub::*)&FPub::TMixTouM2,
                            (QWidget * FPub::*)&FPub::UpDown15}},
        {&FPub::ChBlur, {(QWidget * FPub::*)&FPub::CmbBlurs}},
    };
    // Each box is ticked and then unticked, and each follower's enabled state must match the tick.
    for (const Case &c : cases) {
        QCheckBox *box = (*w).*c.box;
        for (bool on : {true, false}) {
            box->setChecked(on);
            for (auto f : c.followers)
                EXPECT_EQ(ownEnabled((*w).*f), on) << box->objectName().toStdString();
        }
    }

    // Mix item 1 enables the opacity box and its spinner, and item 2 disables them.
    w->CmbMix->setCurrentIndex(1);
    EXPECT_TRUE(ownEnabled(w->TTouM));
    EXPECT_TRUE(ownEnabled(w->UpDown4));
    w->CmbMix->setCurrentIndex(2);
    EXPECT_FALSE(ownEnabled(w->TTouM));
    EXPECT_FALSE(ownEnabled(w->UpDown4));

    w->CmbLen->setCurrentIndex(1);
    EXPECT_FALSE(ownEnabled(w->TLeng));
    w->CmbLen->setCurrentIndex(0);
    EXPECT_TRUE(ownEnabled(w->TLeng));

    // While tiling, size item 1 locks the output size and item 0 frees it.
    w->ChConcat->setChecked(true);
    w->CmbSize->setCurrentIndex(1);
    EXPECT_FALSE(ownEnabled(w->CmbOutSize));
    w->CmbSize->setCurrentIndex(0);
    EXPECT_TRUE(ownEnabled(w->CmbOutSize));
}

TEST_F(OptionRules, ToneBandsAndBackupNote)
{
    w->ChDark->setChecked(true);
    EXPECT_TRUE(ownEnabled(w->UpDown5));
    w->TBright->setText(QStringLiteral("9"));
    ui().clear();
    // Unticking the last band beeps and brings the highlights back, with their value reset from 9
    // to 6.
    w->ChDark->setChecked(false); // none left: the highlights come back
    EXPECT_EQ(ui().beeps, 1);
    EXPECT_TRUE(w->ChBrigh->isChecked());
    EXPECT_EQ(w->TBright->text(), "6");
    EXPECT_TRUE(ownEnabled(w->UpDown7));
    EXPECT_EQ(w->TDark->text(), "6");

    ui().clear();
    // The highlights may be unticked last without a beep, so all three bands can be off.
    w->ChBrigh->setChecked(false); // the highlights may go last
    EXPECT_EQ(ui().beeps, 0);
    EXPECT_FALSE(w->ChDark->isChecked() || w->ChMean->isChecked() || w->ChBrigh->isChecked());

    w->ChMean->setChecked(true);
    EXPECT_EQ(w->TMean->text(), "5");
    w->ChMean->setChecked(false);
    EXPECT_TRUE(w->ChBrigh->isChecked());

    ui().clear();
    // Three toggles give one note, and the tag "1" keeps a later tick from showing it again.
    w->ChBack->setChecked(true);
    w->ChBack->setChecked(false);
    w->ChBack->setChecked(true);
    ASSERT_EQ(ui().messages.size(), 1);
    EXPECT_EQ(ui().messages[0].text,
              u8("在批量处理时，如果本机随机莫名出现卡死现象导出处理效率下降，\r\n"
                 "请重新启动程序，启用本备用方式，则不会发生卡死和占时现象！"));
    EXPECT_EQ(tagOf(w->ChBack), "1");
}

TEST_F(OptionRules, PointerGoesBackToTheArrow)
{
    // Both the window's own wait cursor and the pushed override must be gone after a single option
    // change.
    w->setCursor(Qt::WaitCursor);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setMode(0);
    w->CmbTouM->setCurrentIndex(3);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(w->cursor().shape(), Qt::ArrowCursor);
}
