#include "app/fpub.h"

// Every connection from a control's signal to its handler lives here, so
// that the rules of when a handler fires are kept in one place: a value set
// from code runs the handler only when it changes (toggled,
// currentIndexChanged, textChanged); buttons run theirs on every press.
void FPub::wireEvents()
{
    // Tool runner and progress
    connect(Timer1, &QTimer::timeout, this, &FPub::Timer1_Timer);

    // Start-up, shutdown, settings
    connect(CmdAbout, &QPushButton::clicked, this, &FPub::CmdAbout_Click);

    // Media lists

    // Job-mode switch, option rules, option fields

    // Batch

    // Captions and subtitles

    // Preview and composition
    connect(CmdPre, &QPushButton::clicked, this, &FPub::CmdPre_Click);

    // Update
}
