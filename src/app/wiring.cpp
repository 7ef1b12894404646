#include "app/fpub.h"

// Every connection from a control's signal to its handler lives here, so
// that the rules of when a handler fires are kept in one place: a value set
// from code runs the handler only when it changes (toggled,
// currentIndexChanged, textChanged); buttons run theirs on every press.
void FPub::wireEvents()
{
    // Tool runner and progress
    connect(Timer1, &QTimer::timeout, this, &FPub::Timer1_Timer);

    // Settings and output folder, acceleration probe (the output-folder
    // label has no change signal: setOutDir runs LOutDir_Change)
    connect(CmdOutDir, &QPushButton::clicked, this, &FPub::CmdOutDir_Click);
    connect(CmdTest, &QPushButton::clicked, this, &FPub::CmdTest_Click);

    // Start-up, shutdown, settings

    // Media lists

    // Job-mode switch, option rules, option fields

    // Batch

    // Captions and subtitles

    // Preview and composition
    connect(CmdPre, &QPushButton::clicked, this, &FPub::CmdPre_Click);

    // Update
}
