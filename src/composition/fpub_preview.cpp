#include "app/fpub.h"

#include <QApplication>

// The preview is built later; until then a press shows the busy pointer and
// returns.
void FPub::CmdPre_Click()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QApplication::restoreOverrideCursor();
}
