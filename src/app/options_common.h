#pragma once
// Small helpers shared by the job-mode switch, the option rules and the
// option fields.
#include <QLabel>
#include <QString>

#include "app/fpub.h"

namespace opt {

// The job mode: the selected index of CmbMatch (-1 before start-up).
inline int jobMode(const FPub &w)
{
    return w.CmbMatch ? w.CmbMatch->currentIndex() : -1;
}

// A list holds files when it has rows below its header row.
inline bool holdsFiles(const FlexGrid *g)
{
    return g && g->rows() > 1;
}

// A list title is written twice: as the caption, and as the tag that the
// list's count display puts in front of the number of files.
inline void setTitle(QLabel *l, const QString &title)
{
    l->setText(title);
    setTag(l, title);
}

inline void enable(std::initializer_list<QWidget *> ws, bool on)
{
    for (QWidget *w : ws)
        w->setEnabled(on);
}

// An option that shows in the preview presses the preview button itself.
// AutoPreview tells the preview the press was not the user's; with
// `position`, the tag of CmbPos says the overlay's place is what changed.
// The preview may leave a busy pointer behind.
inline void autoPreview(FPub &w, bool position)
{
    w.AutoPreview = true;
    if (position)
        setTag(w.CmbPos, QStringLiteral("1"));
    w.CmdPre_Click();
    if (position)
        setTag(w.CmbPos, QString());
    w.AutoPreview = false;
    w.SetPointerDefault();
}

} // namespace opt
