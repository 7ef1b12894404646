// The rules between options: refusals (a beep and the control put back,
// which runs its rule again), options that need a 64-bit system, the
// acceleration options, and the controls that follow an option.
#include <QApplication>

#include "app/media_lists_internal.h"
#include "app/utf8_text.h"
#include "app/options_common.h"
#include "platform/ui_services.h"
#include "toolrun/field_rules.h"
#include "toolrun/media_list_rules.h"

using opt::enable;
using opt::holdsFiles;
using opt::jobMode;
using opt::setTitle;

namespace {

// The message that refuseOn32Bit shows for every box that needs a 64-bit system.
const QString kOnly64Bit = QStringLiteral(
    "本功能仅支持64位操作系统，请更换操作系统、或在64位系统的计算机上使用。");

// A box that only works on 64-bit systems: refused (with its message),
// unticked and locked elsewhere.
void refuseOn32Bit(FPub &w, QCheckBox *box)
{
    // Only a ticked box on a 32-bit system is refused. Unticking it runs its click handler again
    // with the box clear, which passes this check, so the message shows once.
    if (box->isChecked() && !w.Is64BitOS) {
        msgBox(kOnly64Bit, MsgButtons::Ok, MsgIcon::Critical);
        box->setChecked(false);
        box->setEnabled(false);
    }
}

// Focus goes only where it can be taken; anything else is skipped.
void focusIfPossible(QWidget *w)
{
    // Hidden or disabled targets get no focus, so callers can enable a box and hand it here
    // without further checks.
    if (w->isEnabled() && w->isVisible())
        w->setFocus(Qt::OtherFocusReason);
}

// Rows and columns are never the same outside the picture array: the one
// that moved is nudged by one item, trying the neighbours in a fixed order.
void keepRowsAndColumnsApart(FPub &w)
{
    const int r = w.CmbRows->currentIndex(), c = w.CmbCols->currentIndex();
    // Does nothing with no selection, with different indices, or in job mode 7, where equal rows
    // and columns are allowed.
    if (r < 0 || r != c || jobMode(w) == 7)
        return;
    struct Move
    {
        QComboBox *combo;
        int to;
    };
    // Example with 8 items: both at index 3 moves rows to 4; both at index 7 moves rows to 6,
    // since 8 is out of range. With a single item no move fits and nothing changes.
    const Move moves[] = {{w.CmbRows, r + 1}, {w.CmbRows, r - 1}, {w.CmbCols, c - 1},
                          {w.CmbCols, c + 1}};
    for (const Move &m : moves) {
        if (m.to >= 0 && m.to < m.combo->count()) {
            // The new index runs that combo's click handler, which calls this function again with
            // a pair that now differs, so only one nudge happens.
            m.combo->setCurrentIndex(m.to);
            return;
        }
    }
}

} // namespace

void FPub::SetPointerDefault()
{
    // The window has one pointer: whoever made it busy (the window's own
    // cursor or an application-wide override), it goes back to the arrow.
    unsetCursor();
    // Override cursors stack and each restore pops one, so the loop empties the stack however many
    // were pushed.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

void FPub::UpdateGroupCount()
{
    // The combos only offer 1 to 16; without a number in either there is no
    // count to give, and the box keeps what it has.
    if (const auto n = medialist::groupCount(MSFF->rows() - 1, CmbRows->currentText(),
                                             CmbCols->currentText()))
        TCouple->setText(QString::number(*n));
}

// ---------------------------------------------------------------- followers

void FPub::ChAdjust_Click()
{
    Frame4->setEnabled(ChAdjust->isChecked());
}

void FPub::ChColorBalance_Click()
{
    Frame5->setEnabled(ChColorBalance->isChecked());
}

void FPub::ChVedio_Click()
{
    Frame7->setEnabled(ChVedio->isChecked());
}

void FPub::ChRndToum_Click()
{
    enable({TMixTouM2, UpDown15}, ChRndToum->isChecked());
}

void FPub::ChBackPic_Click()
{
    // Ticking or unticking clears the background list.
    MSFB->clearRows();
}

void FPub::ChBlur_Click()
{
    // Toggling blur, or choosing a blur (next handler), refreshes the preview at once.
    CmbBlurs->setEnabled(ChBlur->isChecked());
    CmdPre_Click();
}

void FPub::CmbBlurs_Click()
{
    CmdPre_Click();
}

void FPub::CmbMixEffect_Click()
{
    CmdPre_Click();
}

void FPub::CmbTouM_Click()
{
    // The preview runs first. With the chroma key ticked, the opacity selection is then put back
    // to index 0, which fires this handler again.
    CmdPre_Click();
    SetPointerDefault();
    if (ChKouTu->isChecked())
        CmbTouM->setCurrentIndex(0);
}

void FPub::CmbMix_Click()
{
    // TTouM is usable only at CmbMix index 1, and UpDown4 follows the enabled state just given to
    // TTouM.
    TTouM->setEnabled(CmbMix->currentIndex() == 1);
    if (ownEnabled(TTouM))
        focusIfPossible(TTouM);
    UpDown4->setEnabled(ownEnabled(TTouM));
    CmdPre_Click();
    SetPointerDefault();
}

void FPub::CmbLen_Click()
{
    TLeng->setEnabled(CmbLen->currentIndex() == 0);
    if (ownEnabled(TLeng))
        focusIfPossible(TLeng);
}

void FPub::CmbSize_Click()
{
    // CmbOutSize opens only when CmbSize is at index 0 and ChConcat is ticked.
    CmbOutSize->setEnabled(CmbSize->currentIndex() == 0 && ChConcat->isChecked());
    if (ownEnabled(CmbOutSize))
        focusIfPossible(CmbOutSize);
}

void FPub::CmdBackColor_Click() {}

// ----------------------------------------------------------------- refusals

void FPub::ChBat_Click()
{
    // Batch processing cannot be ticked in job mode 8. The untick re-enters this handler with the
    // box clear, so the beep sounds once.
    if (ChBat->isChecked() && jobMode(*this) == 8) {
        ChBat->setChecked(false);
        beep();
    }
}

void FPub::ChForBase_Click()
{
    if (ChForBase->isChecked() && jobMode(*this) == 1) {
        ChForBase->setChecked(false);
        beep();
    }
}

void FPub::CmbEffect_Click()
{
    const int i = CmbEffect->currentIndex();
    if (i < 0)
        return;
    // The last effect in the list is refused and the selection goes back to 0; e.g. with 5 items,
    // index 4 beeps. Only an accepted effect refreshes the preview.
    if (i == CmbEffect->count() - 1) {
        CmbEffect->setCurrentIndex(0);
        beep();
        return;
    }
    CmdPre_Click();
    SetPointerDefault();
}

void FPub::CmbAudio_Click()
{
    // Any audio choice other than index 0 needs ChPicsToV ticked.
    if (CmbAudio->currentIndex() > 0 && !ChPicsToV->isChecked()) {
        CmbAudio->setCurrentIndex(0);
        beep();
    }
    // CmbAudioList and CmdAudio are enabled only while the last item is selected; an empty combo
    // leaves them disabled.
    const bool chosenFile = CmbAudio->count() > 0
                            && CmbAudio->currentIndex() == CmbAudio->count() - 1;
    enable({CmbAudioList, CmdAudio}, chosenFile);
}

// --------------------------------------------------------- 64-bit only boxes

void FPub::ChContrast_Click()
{
    TContrast->setEnabled(ChContrast->isChecked());
    // The value is reset to its default on every click, ticked or not, and before the 64-bit
    // check.
    TContrast->setText(QStringLiteral("1.5"));
    refuseOn32Bit(*this, ChContrast);
}

void FPub::ChSaturation_Click()
{
    TSaturation->setEnabled(ChSaturation->isChecked());
    TSaturation->setText(QStringLiteral("2"));
    refuseOn32Bit(*this, ChSaturation);
}

void FPub::ChRndCover_Click()
{
    refuseOn32Bit(*this, ChRndCover);
}

// ------------------------------------------------------ colour-balance tones

namespace {
// At least one tone band stays on while the balance is being set.
void keepOneTone(FPub &w)
{
    // If all three bands are unticked, the bright band is ticked again with a beep.
    if (!w.ChDark->isChecked() && !w.ChMean->isChecked() && !w.ChBrigh->isChecked()) {
        beep();
        w.ChBrigh->setChecked(true);
    }
}
} // namespace

void FPub::ChBrigh_Click()
{
    UpDown7->setEnabled(ChBrigh->isChecked());
    TBright->setText(QStringLiteral("6"));
}

void FPub::ChDark_Click()
{
    UpDown5->setEnabled(ChDark->isChecked());
    TDark->setText(QStringLiteral("6"));
    keepOneTone(*this);
}

void FPub::ChMean_Click()
{
    UpDown6->setEnabled(ChMean->isChecked());
    TMean->setText(QStringLiteral("5"));
    keepOneTone(*this);
}

// ------------------------------------------------------------ backup method

void FPub::ChBack_Click()
{
    // The notice shows only while the tag is empty. The tag set below marks it as seen, and
    // unticking does not clear the tag, so it appears once per run.
    if (ChBack->isChecked() && tagOf(ChBack).isEmpty()) {
        msgBox(u8("在批量处理时，如果本机随机莫名出现卡死现象导出处理效率下降，\r\n"
                  "请重新启动程序，启用本备用方式，则不会发生卡死和占时现象！"),
               MsgButtons::Ok, MsgIcon::Information);
        setTag(ChBack, QStringLiteral("1"));
    }
}

// ----------------------------------------------------------------- position

void FPub::CmbPos_Click()
{
    // Job mode 2 allows only positions 1, 4 and 6; anything else goes to 6 with a beep. Positions
    // 1 and 4 force the bottom caption alone, and 6 allows both captions.
    if (jobMode(*this) == 2) {
        const int chosen = CmbPos->currentIndex();
        if (chosen != 1 && chosen != 4 && chosen != 6) {
            CmbPos->setCurrentIndex(6);
            beep();
        }
        const int now = CmbPos->currentIndex();
        if (now == 1 || now == 4) {
            ChTopTxt->setChecked(false);
            ChTopTxt->setEnabled(false);
            ChBtmTxt->setChecked(true);
            ChBtmTxt->setEnabled(false);
        } else {
            ChTopTxt->setChecked(true);
            ChTopTxt->setEnabled(true);
            ChBtmTxt->setChecked(true);
            ChBtmTxt->setEnabled(true);
        }
    }

    // Custom coordinates (TPX, TPy and their up-downs) are usable only at position index 8. The
    // preview is pressed before the index 9 checks below.
    TPX->setEnabled(CmbPos->currentIndex() == 8);
    enable({TPy, UpDown3, UpDown2}, ownEnabled(TPX));

    opt::autoPreview(*this, true);

    CmbMove->setEnabled(CmbPos->currentIndex() == 9);
    // Index 9 enables CmbMove, but it stays only in job mode 1; elsewhere it falls back to 0 with
    // a beep. When kept, CmbMove starts at index 19.
    if (CmbPos->currentIndex() == 9 && jobMode(*this) != 1) {
        CmbPos->setCurrentIndex(0);
        beep();
    }
    if (CmbPos->currentIndex() == 9)
        CmbMove->setCurrentIndex(19);
    // A ticked chroma key forces position 6 whatever was chosen.
    if (ChKouTu->isChecked())
        CmbPos->setCurrentIndex(6);
}

// --------------------------------------------------------------- chroma key

void FPub::ChKouTu_Click()
{
    // Every click, on or off, resets the colour choice to 6, the opacity to 0, the position to 6
    // and CmbKoutu to 19, and unticks ChAdjust. ChAdjust stays locked while the key is on.
    const bool on = ChKouTu->isChecked();
    enable({CmdBackColor, Label30, CmbColorKT}, on);
    CmbColorKT->setCurrentIndex(6);
    ChAdjust->setChecked(false);
    ChAdjust->setEnabled(!ChKouTu->isChecked());
    CmbTouM->setCurrentIndex(0);
    CmbPos->setCurrentIndex(6);
    CmbColorKT->setCurrentIndex(6);
    CmbKoutu->setEnabled(ChKouTu->isChecked());
    CmbKoutu->setCurrentIndex(19);
    CmdKoutuPre->setEnabled(ChKouTu->isChecked());
}

// ------------------------------------------------------------- text overlay

void FPub::ChAddText_Click()
{
    // Tab 3 and LZimu follow the tick. CmbPos is enabled only while text is added, and Label4 is
    // relabelled to match.
    const bool on = ChAddText->isChecked();
    SSTab1->setTabOn(3, on);
    LZimu->setVisible(on);
    if (on) {
        CmbPos->setEnabled(true);
        Label4->setText(u8("字幕位置："));
        SSTab1->setTab(3);
    } else {
        Label4->setText(u8("前景位置："));
        CmbPos->setEnabled(false);
    }
}

// ------------------------------------------------------- picture background

void FPub::ChPicBack_Click()
{
    if (ChPicBack->isChecked()) {
        CmdAddBack->setText(u8("背景图片(&B)..."));
        CmdAddBack->setEnabled(true);
        PBackColor->setEnabled(false);
        setTitle(LBack, u8("背景图片列表："));
    } else {
        setTitle(LBack, u8("背景视频列表："));
        CmdAddBack->setText(u8("背景视频(&B)..."));
        CmdAddBack->setEnabled(false);
        PBackColor->setEnabled(true);
    }
    // Either way the background list is cleared and the readiness rule runs again, so the buttons
    // match the empty list. CmbEffect goes back to 0 and is usable only with a picture background.
    MSFB->clearRows();
    ApplyReadinessRule();
    CmbEffect->setCurrentIndex(0);
    CmbEffect->setEnabled(ChPicBack->isChecked());
}

// ------------------------------------------------------------- acceleration

void FPub::ChSpeed_Click()
{
    // CmbSpeed is usable only after the probe has run and CmdTest only before it; both need
    // ChSpeed ticked. Every path that does not return ends in this step.
    const auto followers = [this] {
        CmbSpeed->setEnabled(HwAccelProbed && ChSpeed->isChecked());
        CmdTest->setEnabled(!HwAccelProbed && ChSpeed->isChecked());
    };

    // On a 32-bit system the box is unticked and the handler stops. The untick re-enters with the
    // box clear and sets the followers then.
    if (ChSpeed->isChecked() && !Is64BitOS) {
        msgBox(u8("硬件加速功能仅支持64的操作系统！"), MsgButtons::Ok, MsgIcon::Critical);
        ChSpeed->setChecked(false);
        return;
    }
    // The first tick before any probe asks whether to run it now. Yes with files in MSFF runs the
    // test and sets the tag. Yes with an empty list asks for a file, opens the add dialog and
    // unticks. No only unticks.
    if (ChSpeed->isChecked() && !HwAccelProbed) {
        if (!tagOf(ChSpeed).isEmpty()) {
            // The probe was offered and run from here before: no second
            // question in this run of the program.
            ChSpeed->setChecked(false);
            beep();
        } else {
            const MsgResult answer =
                msgBox(u8("本机是否支持硬件加速，请须进行手动检测！\r\n立即检测？"),
                       MsgButtons::YesNo, MsgIcon::Information);
            if (answer != MsgResult::Yes) {
                ChSpeed->setChecked(false);
            } else if (!holdsFiles(MSFF)) {
                msgBox(u8("请先加载一个前景视频文件入列表！"), MsgButtons::Ok, MsgIcon::Critical);
                CmdAddFor_Click();
                ChSpeed->setChecked(false);
                return;
            } else {
                CmdTest_Click();
                setTag(ChSpeed, QStringLiteral("1"));
            }
        }
    }
    followers();
}

void FPub::CmbSpeed_Click()
{
    const int chosen = CmbSpeed->currentIndex();
    if (chosen < 0)
        return;
    // Only index 0 or the probed HwAccelIndex can stay; e.g. with HwAccelIndex 2, choosing 1 goes
    // to 2 with a beep. If HwAccelIndex lies outside the list, 0 is used instead.
    if (chosen != 0 && chosen != HwAccelIndex) {
        // Only the kind the probe found (or none) can be chosen.
        const int allowed = HwAccelIndex >= 0 && HwAccelIndex < CmbSpeed->count() ? HwAccelIndex : 0;
        CmbSpeed->setCurrentIndex(allowed);
        beep();
        return;
    }
    // The warning shows once per run, only while the window is visible and RebootMe is not set.
    if (tagOf(CmbSpeed).isEmpty() && !RebootMe && isVisible()) {
        msgBox(u8("开启硬件加速，处理速度比正常快2到20倍，但生成的视频文件比正常处理的大5到10倍，"
                  "需要后续再行单独压缩处理，\r\n"
                  "并且可能出现色差现象，如本机硬件性能高，不建议开启！"),
               MsgButtons::Ok, MsgIcon::Information);
        setTag(CmbSpeed, QStringLiteral("1"));
    }
}

// ------------------------------------------------------------------- tiling

void FPub::ChConcat_Click()
{
    // ChCenter and the frame title are reset first, so unticking restores them; ticking then locks
    // ChSame and ChCenter. ChSame reopens only when neither ChConcat nor ChOrder is ticked.
    ChCenter->setEnabled(true);
    Frame6->setTitle(u8("排列阵列："));
    if (ChConcat->isChecked()) {
        Frame6->setTitle(u8("组合数量："));
        ChSame->setChecked(false);
        ChSame->setEnabled(false);
        ChCenter->setChecked(false);
        ChCenter->setEnabled(false);
    } else if (!ChOrder->isChecked()) {
        ChSame->setEnabled(true);
    }
    // CmbSize and CmbOutSize follow the tick, and CmbAudio does the opposite.
    enable({CmbSize, CmbOutSize}, ChConcat->isChecked());
    CmbAudio->setEnabled(!ChConcat->isChecked());
}

void FPub::ChOrder_Click()
{
    // TCouple and UpDown8 are opened first and locked again only while ChOrder is ticked. The
    // group count is refreshed only when the foreground list holds files.
    enable({TCouple, UpDown8}, true);
    if (ChOrder->isChecked()) {
        ChSame->setChecked(false);
        ChSame->setEnabled(false);
        enable({TCouple, UpDown8}, false);
    } else if (!ChConcat->isChecked()) {
        ChSame->setEnabled(true);
    }
    if (holdsFiles(MSFF))
        UpdateGroupCount();
}

void FPub::CmbRows_Click()
{
    // Rows and columns are kept apart before the group count is applied, so the count uses the
    // final pair.
    keepRowsAndColumnsApart(*this);
    listsui::applyGroupCount(*this);
}

void FPub::CmbCols_Click()
{
    keepRowsAndColumnsApart(*this);
    listsui::applyGroupCount(*this);
}

void FPub::ChPicsToV_Click()
{
    const bool on = ChPicsToV->isChecked();
    CmbEff->setEnabled(on);
    // CmbAudio is locked either way and ChAddText is unticked but left usable. When ticked, the
    // last audio item, a length of 10 and a 540x960 output are set and focus moves to TLeng.
    CmbAudio->setEnabled(false);
    ChAddText->setChecked(false);
    ChAddText->setEnabled(true);
    if (ChPicsToV->isChecked())
        CmbAudio->setCurrentIndex(CmbAudio->count() - 1);
    TLeng->setEnabled(ChPicsToV->isChecked());
    Frame6->setTitle(ChPicsToV->isChecked() ? u8("组合数量：") : u8("排列阵列："));
    if (ChPicsToV->isChecked()) {
        TLeng->setText(QStringLiteral("10"));
        SetComboText(CmbOutSize, QStringLiteral("540x960"));
        focusIfPossible(TLeng);
    }
}
