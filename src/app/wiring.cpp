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

    // Media lists
    connect(CmdAddFor, &QPushButton::clicked, this, &FPub::CmdAddFor_Click);
    connect(CmdAddBack, &QPushButton::clicked, this, &FPub::CmdAddBack_Click);
    connect(CmdAudio, &QPushButton::clicked, this, &FPub::CmdAudio_Click);
    connect(CmdDel, &QPushButton::clicked, this, &FPub::CmdDel_Click);
    // Queued: the drag source gets its answer before the files load.
    connect(MSFF, &FlexGrid::filesDropped, this, &FPub::MSFF_OLEDragDrop, Qt::QueuedConnection);
    connect(MSFB, &FlexGrid::filesDropped, this, &FPub::MSFB_OLEDragDrop, Qt::QueuedConnection);
    installMediaListEvents();

    // Job-mode switch, option rules, option fields

    // Batch

    // Captions and subtitles

    // Preview and composition
    connect(CmdPre, &QPushButton::clicked, this, &FPub::CmdPre_Click);

    // Update
}
