/*
 * Finishes a command text in place and returns it; the speed box's index is used only when
 * acceleration is allowed and checked.
 */
#include "app/fpub.h"
#include "toolrun/command_finish.h"

QString FPub::FinishCmdLine(QString &cmd, bool reencode, bool accelAllowed)
{
    const int kind = accelAllowed && ChSpeed->checkState() == Qt::Checked
                         ? CmbSpeed->currentIndex()
                         : int(cmdfinish::AccelNone);
    cmd = cmdfinish::finishCommand(cmd, reencode, kind);
    return cmd;
}
