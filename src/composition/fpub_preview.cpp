#include "app/fpub.h"

#include <QApplication>

#include "composition/tiling.h"
#include "platform/ui_services.h"

void FPub::CmdPre_Click()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int jobMode = CmbMatch->currentIndex();
    if (jobMode == 6 || jobMode == 7) {
        PreviewTiling();
        QApplication::restoreOverrideCursor();
        return;
    }

    // ------------------------------------------------------------------
    // The previews of the other job modes are not built yet: until then a
    // press shows the busy pointer and returns.
    // ------------------------------------------------------------------
    QApplication::restoreOverrideCursor();
}

void FPub::PreviewTiling()
{
    // A join is long and always written to the output folder: it has no
    // preview.
    if (ChConcat->isChecked()) {
        beep();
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
    BuildArrayOutput(QDateTime::currentDateTime(), 1, windowTitle(), true, cursor, lines,
                     qMax(0, int(lines.size()) - 1));
}
