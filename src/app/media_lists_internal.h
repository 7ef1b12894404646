#pragma once
// Steps the media-list handlers share (add dialogs, drops, list events).
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/fpub.h"
#include "toolrun/media_list_rules.h"

namespace listsui {

// The list rules' view of the window: job mode and the two picture options.
medialist::Mode modeOf(const FPub &w);
medialist::List listOf(const FPub &w, const FlexGrid *grid);
QLabel *countLabelOf(const FPub &w, const FlexGrid *grid);

// Tiling modes: the buttons need three foreground files; no background add.
// The job-mode switch ends with the same step.
void applyTilingStep(FPub &w);
// With ChOrder ticked and files listed: the group count rule.
void applyGroupCount(FPub &w);
// The count label: its tag followed by the file count.
void refreshCount(QLabel *label, const FlexGrid *grid);
// The last row becomes current and selected to the last column; the view
// keeps it ten rows below the first visible one.
void showLastRow(FlexGrid *grid);
// Moves the view to the first row and selects it (nothing on an empty list).
void showFirstRow(FlexGrid *grid);

enum class AddResult { Added, NoDuration, Unusable, Refused };
// Probes a file once and appends its row to the list as the list's rules
// say. A name the tool cannot take is collected in w.RefusedFiles, a file
// without a picture to read (or, in a video list, without a duration) in
// w.UnreadableFiles.
AddResult addMediaFile(FPub &w, FlexGrid *grid, const QString &path);
// Shows the refused and the unreadable files (if any) in one message and
// forgets them.
void showRefusedFiles(FPub &w);
// Forgets both before a load.
void forgetRefusedFiles(FPub &w);

// Keeps controls disabled while files are loading and gives each its own
// enabled state back afterwards, so a load never re-enables what a run
// had disabled. It also marks the load in w.ListLoads.
class LoadGuard
{
public:
    LoadGuard(FPub &w, const QList<QWidget *> &widgets);
    ~LoadGuard() { release(); }
    void release();
    LoadGuard(const LoadGuard &) = delete;
    LoadGuard &operator=(const LoadGuard &) = delete;

private:
    FPub *m_w;
    QList<QPair<QPointer<QWidget>, bool>> m_saved;
    bool m_released = false;
};

} // namespace listsui
