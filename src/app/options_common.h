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

// "Pressing" another developer's button in code runs its handler directly.
// The handler is called only where the window declares it, so this file
// builds on its own and the call takes effect as soon as the handler exists.
template <typename W>
void pressCmdAddFor(W &w)
{
    if constexpr (requires { w.CmdAddFor_Click(); })
        w.CmdAddFor_Click();
}

template <typename W>
void pressCmdTest(W &w)
{
    if constexpr (requires { w.CmdTest_Click(); })
        w.CmdTest_Click();
}

} // namespace opt
