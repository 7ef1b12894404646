#pragma once
// The "back colour" of a control: buttons drawn in their colour (the caption
// colour buttons, the update button) keep it in the palette's Button role,
// colour swatches (labels) in the Window role. Reading and writing it in one
// place keeps the two sides in agreement. The "fore colour" of a label is
// the colour of its text.
#include <QAbstractButton>
#include <QColor>
#include <QPalette>
#include <QWidget>

inline QPalette::ColorRole backColorRole(const QWidget *w)
{
    return qobject_cast<const QAbstractButton *>(w) ? QPalette::Button : QPalette::Window;
}

inline QColor backColor(const QWidget *w)
{
    return w ? w->palette().color(backColorRole(w)) : QColor();
}

inline void setBackColor(QWidget *w, const QColor &c)
{
    if (!w)
        return;
    QPalette p = w->palette();
    p.setColor(backColorRole(w), c);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// The text colour of a label; an invalid colour leaves it as it is.
inline void setForeColor(QWidget *w, const QColor &c)
{
    if (!w || !c.isValid())
        return;
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    w->setPalette(p);
}
