// The job-mode switch: what the two lists hold, which options apply and
// which defaults each job mode starts from. Setting a tick or a selection
// from code runs that control's own rule when the value changes; each step
// below is finished, with every rule it sets off, before the next begins.
#include "app/media_lists_internal.h"
#include "app/utf8_text.h"
#include "app/options_common.h"
#include "toolrun/media_list_rules.h"

using opt::enable;
using opt::jobMode;
using opt::setTitle;

void FPub::ApplyReadinessRule()
{
    // Row 0 of each list is its header, so rows() - 1 is the file count. From the two counts and
    // the list mode, the rule decides whether preview (CmdPre) and run (CmdDo) are enabled.
    const medialist::Readiness r =
        medialist::readiness(MSFF->rows() - 1, MSFB->rows() - 1, listsui::modeOf(*this));
    CmdPre->setEnabled(r.pre);
    CmdDo->setEnabled(r.run);
}

// Works in three stages: a common reset, then one block per group of modes (0,1,3,9 / 2,4,5,6,7 /
// 8), then closing steps that override earlier ones. Any other index gets only the reset and the
// closing steps. Because setters may fire their controls' handlers, reordering lines can change
// the outcome.
void FPub::CmbMatch_Click()
{
    const auto mode = [this] { return jobMode(*this); };
    // Tests the current job mode against a list; e.g. in({4, 5}) is true for mode 4 or 5 only.
    const auto in = [&](std::initializer_list<int> modes) {
        const int m = mode();
        for (int x : modes)
            if (x == m)
                return true;
        return false;
    };

    // Common reset
    ChAddText->setChecked(false);
    PFor->show();

    // The tiling options start off; only mode 6 turns CmbLen, ChConcat, TPlay and UpDown9 back on
    // a few lines below.
    ChPicsToV->setChecked(false);
    ChPicsToV->setEnabled(false);
    ChConcat->setChecked(false);
    enable({CmbLen, ChConcat, TPlay, UpDown9}, false);

    CmbPos->setEnabled(true);
    CmbColorKT->setCurrentIndex(6);

    ChForBase->setChecked(false);
    ChForBase->setEnabled(false);

    // The second size box, its up-down and ChDelBack are usable in job mode 1 only.
    enable({TSize2, UpDown14}, mode() == 1);
    ChDelBack->setChecked(false);
    ChDelBack->setEnabled(mode() == 1);

    CmbPos->setCurrentIndex(0);

    if (mode() == 6)
        enable({TPlay, UpDown9, CmbLen, ChConcat}, true);

    ChBackPic->setChecked(false);
    ChBackPic->setEnabled(mode() == 1);
    ChKouTu->setChecked(false);
    ChKouTu->setEnabled(mode() == 1);

    SSTab1->setTabOn(1, false);
    ChRnd->setChecked(false);
    LZimu->hide();
    ChPicBack->setChecked(false);
    ChSpeed->setEnabled(true);

    // Every switch of job mode clears both lists before the mode-specific set-up.
    MSFF->clearRows();
    MSFB->clearRows();
    MSFB->setEnabled(true);
    CmbMix->setCurrentIndex(0);

    setTitle(LBack, u8("背景视频列表："));
    setTitle(LFor, u8("前景视频列表："));

    // The compression choice is locked in modes 4 and 5.
    CmbComp->setEnabled(!in({4, 5}));

    CmdAddBack->setText(u8("背景视频(B)..."));
    CmdAddFor->setText(u8("前景视频(B)..."));

    // These modes re-enable the blending and colour options that other modes switch off, and put
    // the accelerator mark back on both add buttons.
    if (in({0, 1, 3, 9})) {
        enable({ChBlur, TFSize, UpDown1, ChForBase, CmbTouM, ChAdjust, ChColorBalance}, true);
        CmdAddBack->setText(u8("背景视频(&B)..."));
        CmdAddFor->setText(u8("前景视频(&B)..."));
        CmdAddBack->setEnabled(true);
    } else if (in({2, 4, 5, 6, 7})) {
        // The picture modes hide PFor, tick ChRnd and move CmbPos to index 6. The add-background
        // button follows ChPicBack, which the reset above unticked.
        MSFF->clearRows();
        MSFB->clearRows();
        ChBlur->setChecked(false);
        ChBlur->setEnabled(false);
        LZimu->setVisible(in({2, 4, 5}));
        enable({TFSize, UpDown1}, false);
        ChForBase->setChecked(false);
        ChForBase->setEnabled(false);
        CmbTouM->setEnabled(false);
        CmbTouM->setCurrentIndex(0);
        ChAdjust->setChecked(false);
        ChAdjust->setEnabled(false);
        ChColorBalance->setChecked(false);
        ChColorBalance->setEnabled(false);
        // Modes 6 and 7 open tab 2 and lock the position; modes 2, 4 and 5 open tab 1 and keep the
        // position choosable.
        if (in({6, 7})) {
            SSTab1->setTab(2);
            SSTab1->setTabOn(2, true);
            SSTab1->setTabOn(1, false);
            CmbPos->setEnabled(false);
            ChRndCover->setChecked(false);
            ChRndCover->setEnabled(false);
        } else {
            ChRndCover->setEnabled(true);
            SSTab1->setTab(1);
            SSTab1->setTabOn(1, true);
            SSTab1->setTabOn(2, false);
            CmbPos->setEnabled(true);
        }
        CmbPos->setCurrentIndex(6);
        CmdAddBack->setText(u8("背景图片(&B)..."));
        CmdAddBack->setEnabled(ChPicBack->isChecked());
        PFor->hide();
        ChRnd->setChecked(true);

        // Modes 4 and 5 force a picture background (ChPicBack ticked and locked), zero the top and
        // bottom sizes and set TNum to 1. Mode 4 ticks ChTopTxt; mode 5 unticks both caption
        // boxes.
        if (in({4, 5})) {
            ChForBase->setChecked(false);
            ChForBase->setEnabled(true);
            PBackColor->setEnabled(false);
            TTopSize->setEnabled(false);
            TTopSize->setText(QStringLiteral("0"));
            UpTop->setEnabled(false);
            TBtmSize->setEnabled(false);
            TBtmSize->setText(QStringLiteral("0"));
            UpBtm->setEnabled(false);
            TNum->setText(QStringLiteral("1"));
            ChPicBack->setChecked(true);
            ChPicBack->setEnabled(false);
            ChSpeed->setChecked(false);
            ChSpeed->setEnabled(false);
            CmdAddFor->setText(u8("前景图片(&F)"));
            setTitle(LFor, u8("前景图片列表："));
            if (mode() == 5) {
                ChTopTxt->setChecked(false);
                ChBtmTxt->setChecked(false);
            } else {
                ChTopTxt->setChecked(true);
            }
        } else if (mode() == 2) {
            // Mode 2 restores the top and bottom sizes to 60 and 20 and lets the user choose
            // between a colour and a picture background.
            PBackColor->setEnabled(true);
            TTopSize->setEnabled(true);
            TTopSize->setText(QStringLiteral("60"));
            UpTop->setEnabled(true);
            TBtmSize->setEnabled(true);
            TBtmSize->setText(QStringLiteral("20"));
            UpBtm->setEnabled(true);
            setTitle(LFor, u8("前景视频列表："));
            ChPicBack->setEnabled(true);
            ChPicBack->setChecked(false);
            CmdAddFor->setText(u8("前景视频(&F)"));
        } else {
            ChCenter->setChecked(true);
            // Mode 6 keeps centring and length choosable with audio at index 0. Mode 7 turns on
            // automatic size and ordering, sets a 3000x2000 output and picks the last audio item.
            if (mode() == 6) {
                ChCenter->setEnabled(true);
                ChAutoSize->setEnabled(false);
                ChAutoSize->setChecked(false);
                ChCenter->setChecked(true);
                TLeng->setEnabled(true);
                CmbAudio->setEnabled(true);
                CmbAudio->setCurrentIndex(0);
                CmdAddBack->setText(u8("背景视频(&B)..."));
                CmdAddFor->setText(u8("前景视频(&F)"));
                setTitle(LFor, u8("视频文件列表："));
            } else {
                ChCenter->setEnabled(false);
                ChAutoSize->setEnabled(true);
                ChAutoSize->setChecked(true);
                TLeng->setEnabled(false);
                ChOrder->setChecked(true);
                SetComboText(CmbOutSize, QStringLiteral("3000x2000"));
                CmbAudio->setEnabled(false);
                CmbOutSize->setEnabled(true);
                ChPicsToV->setEnabled(true);
                CmbAudio->setCurrentIndex(CmbAudio->count() - 1);
                setTitle(LFor, u8("图片文件列表："));
                CmdAddBack->setText(u8("背景图片(&B)..."));
                CmdAddFor->setText(u8("前景图片(&F)"));
            }
        }
    } else if (mode() == 8) {
        // Mode 8 fixes the foreground size at 100 and the position at index 6, opens tab 4 and
        // clears the foreground list once more.
        setTitle(LBack, u8("主视频列表："));
        setTitle(LFor, u8("融合图片列表："));
        TFSize->setEnabled(false);
        TFSize->setText(QStringLiteral("100"));
        UpDown1->setEnabled(false);
        ChBlur->setChecked(false);
        ChForBase->setChecked(false);
        ChForBase->setEnabled(false);
        CmbPos->setEnabled(false);
        CmbPos->setCurrentIndex(6);
        enable({ChRnd, ChBack}, false);
        ChAdjust->setEnabled(false);
        ChAdjust->setChecked(false);
        ChColorBalance->setChecked(false);
        ChColorBalance->setEnabled(false);
        SSTab1->setTab(4);
        SSTab1->setTabOn(4, true);
        MSFF->clearRows();
        CmdAddBack->setText(u8("主视频(&M)..."));
        CmdAddFor->setText(u8("相册(&B)..."));
        CmdAddBack->setEnabled(true);
        enable({ChBlur, CmbTouM}, false);
    }

    // Closing steps
    ApplyReadinessRule();
    // CmbEffect's visibility is the inverse of CmbMix's own flag, so CmbMix shows only in modes 4
    // and 5. In those modes the top and bottom up-downs are locked again, whatever a handler fired
    // above did.
    CmbMix->setVisible(in({4, 5}));
    CmbEffect->setVisible(!ownVisible(CmbMix));
    if (in({4, 5}))
        enable({UpTop, UpBtm}, false);
    // In modes 6 and 7 the tiling step runs and the background list is locked. In mode 2 the list
    // stays locked until a picture background is ticked.
    if (in({6, 7})) {
        listsui::applyTilingStep(*this);
        MSFB->setEnabled(false);
    }
    if (mode() == 2 && !ChPicBack->isChecked())
        MSFB->setEnabled(false);
    // ChBat_Click refuses batch processing in mode 8, so the box is unticked and locked there and
    // reopened in every other mode.
    if (mode() == 8) {
        ChBat->setChecked(false);
        ChBat->setEnabled(false);
    } else {
        ChBat->setEnabled(true);
    }
    // The thread choice is offered in mode 8 only.
    CmbThreaads->setEnabled(mode() == 8);
    ChForBase->setEnabled(false);
    ChForBase->setChecked(false);
}
