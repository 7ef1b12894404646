#include "app/fpub.h"

#include <QApplication>

#include "composition/tiling.h"
#include "platform/numbers.h"
#include "platform/ui_services.h"
#include "toolrun/short_step.h"

namespace {

int cellNumber(const FlexGrid *g, int row, int col)
{
    return int(num::roundEven(num::leadingNumber(g->textMatrix(row, col))));
}

} // namespace

void FPub::CmdPre_Click()
{
    PreviewRow = MSFF->dataRow();
    const int jobMode = CmbMatch->currentIndex();
    // Nothing to blend without a picture and a video.
    if (jobMode == 8 && (MSFF->isEmptyList() || MSFB->isEmptyList()))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (jobMode == 2 || jobMode == 4 || jobMode == 5) {
        // Job mode 2 can lay its video on a plain colour; the picture modes
        // need a background picture.
        const bool fore = !MSFF->isEmptyList(), back = !MSFB->isEmptyList();
        if ((fore && jobMode == 2) || (fore && back)) {
            const int row = MSFF->dataRow();
            bool rebuild = false;
            QVariant result;
            PicBackMix(AutoPreview, false, QString(), QString(), rebuild, cellNumber(MSFF, row, 3),
                       cellNumber(MSFF, row, 4), 0, QString(), result);
        }
        SetPointerDefault();
        return;
    }
    if (jobMode == 6 || jobMode == 7) {
        PreviewTiling();
        QApplication::restoreOverrideCursor();
        return;
    }
    StillPreview();
}

ToolRunEnd FPub::RunPreviewStep(const QString &argumentText)
{
    ShortStepWait wait;
    wait.limitMs = PreviewStepLimitMs;
    // Closing the window asks every wait to end.
    wait.stopRequested = [this] { return StopRequested; };
    return runShortStep(WorkDir, QStringLiteral("RorIredi.exe"), argumentText, wait);
}

void FPub::CmdPlay_Click()
{
    FlexGrid *list = ActiveList == 1 ? MSFF : MSFB;
    if (list->isEmptyList())
        return;
    UiServices::get().shellOpen(list->rowPath(list->dataRow()));
}

void FPub::PreviewTiling()
{
    // A join is long and always written to the output folder: it has no
    // preview.
    if (ChConcat->isChecked()) {
        beep();
        return;
    }
    // Pressed by an option's change (the job mode's switch sets the
    // position and the mix, each of which presses the button): with no
    // file listed there is nothing to show and nothing to say yet. The
    // user's own press has the button focused.
    const bool usersPress = !AutoPreview && focusWidget() == CmdPre;
    if (!usersPress && MSFF->isEmptyList())
        return;
    // In list order a list shorter than one output's cells gives nothing:
    // the user's own press learns it before anything runs.
    if (TilingListTooShortInOrder()) {
        if (usersPress && isVisible())
            msgBox(tiling::tooFewInOrderText(MSFF->rows() - 1, TilingCells()), MsgButtons::Ok,
                   MsgIcon::Critical);
        return;
    }
    // The preview is one output: the sources must allow one, whatever
    // number of outputs the user has set for the batch, which stays.
    const QString wanted = TCouple->text();
    TCouple->setText(QStringLiteral("1"));
    const bool enough = CheckSampleCount(CmbMatch->currentIndex() - 6);
    TCouple->setText(wanted);
    if (!enough)
        return;
    // The picture video takes a while: it is previewed only on the user's
    // own press of the button, not after files were added.
    if (CmbMatch->currentIndex() == 7 && ChPicsToV->isChecked() && (NoUp || focusWidget() != CmdPre))
        return;
    QStringList lines = tiling::subtitleLines(TSubs->toPlainText());
    int cursor = 0;
    // The preview's steps show their progress in the caption; it is the
    // window's own again once the preview has ended. The tool steps and the
    // clip's playing let the window handle events: a second press, a batch
    // or an option's own press of the preview would make the same work files
    // again under this one.
    const QString caption = windowTitle();
    const PreviewHold hold = HoldPreviewControls();
    const bool made = BuildArrayOutput(QDateTime::currentDateTime(), 1, caption, true, cursor, lines,
                                       qMax(0, int(lines.size()) - 1));
    ReleasePreviewControls(hold);
    setWindowTitle(caption);
    // The user's own press learns why nothing came of it; a press by an
    // option's change stays quiet.
    if (!made && usersPress && isVisible())
        msgBox(TilingFailure.isEmpty() ? tiling::kPreviewFailed : TilingFailure, MsgButtons::Ok,
               MsgIcon::Exclamation);
}

FPub::PreviewHold FPub::HoldPreviewControls()
{
    PreviewHold hold;
    hold.pre = ownEnabled(CmdPre);
    hold.frame = ownEnabled(Frame1);
    hold.tabs = ownEnabled(SSTab1);
    // The window's own focus: it is kept while another window is active.
    hold.hadFocus = focusWidget();
    CmdPre->setEnabled(false);
    Frame1->setEnabled(false);
    SSTab1->setEnabled(false);
    hold.movedTo = focusWidget();
    return hold;
}

void FPub::ReleasePreviewControls(const PreviewHold &hold)
{
    CmdPre->setEnabled(hold.pre);
    Frame1->setEnabled(hold.frame);
    SSTab1->setEnabled(hold.tabs);
    const QPointer<QWidget> &had = hold.hadFocus;
    if (had && had != hold.movedTo && focusWidget() == hold.movedTo && had->isEnabled() &&
        had->isVisible())
        had->setFocus(Qt::OtherFocusReason);
}
