#pragma once
// Events the option boxes need beyond Qt's signals: leaving a box (the
// check made when the focus goes to another control of the window), typed
// keys that a box may drop, double clicks and clicks on picture boxes, and
// a guard that keeps pasted and composed text to what the box accepts.
#include <QString>
#include <functional>

#include "toolrun/field_rules.h"

class QComboBox;
class QLineEdit;
class QWidget;

namespace fieldevents {

// Runs `handler` when the focus leaves `w` for another control of the
// window. A popup (a context menu, a combo's list) or a switch to another
// window is no leaving; a leave that happens while the handler itself runs
// (a message box taking the focus) is not handled twice.
void onLeave(QWidget *w, std::function<void()> handler);
// Runs the leaving handler of `w` now, as if the focus had left it (nothing
// when `w` has none or it is already running).
void leaveNow(QWidget *w);

// Runs `handler` when `w` receives the focus from another control of the
// window (a click, Tab, code). The focus coming back when a popup, a
// message box or another window closes is no entering, and an entering
// while the handler itself runs is not handled twice.
void onEnter(QWidget *w, std::function<void()> handler);

// Calls `handler` with the code of every typed character before the box
// sees it; the handler sets the code to 0 to drop the key. Navigation,
// editing keys and shortcuts (no text, control characters other than
// Backspace, Ctrl/Alt/Meta held) pass unfiltered.
void onKeyPress(QWidget *w, std::function<void(int &)> handler);

void onDoubleClick(QWidget *w, std::function<void()> handler);
void onClick(QWidget *w, std::function<void()> handler);

// Takes away every handler above from the controls below `window`; its
// destructor calls it, so that no event a control still receives while it
// is taken down (the focus leaving it, for one) runs a handler of a window
// whose members are gone.
void dropAll(QObject *window);

// What the user types into an editable combo is text, not a choice: once
// it differs from the chosen item, no item stays chosen (nothing runs), so
// that choosing that item again runs the combo's handler again.
void typingIsNoChoice(QComboBox *combo);

// Edits by the user (typing, paste, drop, input methods) that would put a
// character outside `keys` into the box, or make it longer than maxLen
// (0 = no limit), are refused with a beep. Texts set by the program are
// taken as they are; while such a text breaks the rule, the user may edit
// it freely until it is fit again.
void guardText(QLineEdit *e, fields::KeySet keys, int maxLen);
// The same with a rule of the caller's.
void guardText(QLineEdit *e, std::function<bool(const QString &)> allowed);

} // namespace fieldevents

class UpDown;

namespace fieldevents {

// A spinner that steps the number in its box: each click takes the box's
// value, moves it by one within the spinner's range and writes it back
// (which runs the box's change handler).
void buddy(UpDown *spin, QLineEdit *box);

} // namespace fieldevents
