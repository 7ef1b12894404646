/*
 * Attaches small event-filter objects to widgets so that the window's handlers run when the focus
 * leaves or enters a control, when characters are typed, and on double clicks and left clicks. It
 * also adds a text validator built on a rule, and a link from a spinner to a number box. Each
 * on... call makes one Hook that is a child of the widget and filters that widget's events.
 * leaveNow later finds these hooks among the widget's direct children, and dropAll finds them
 * anywhere below the window. runOnce, through the m_running flag, keeps a handler from running
 * again from inside itself.
 */
#include "app/field_events.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QValidator>
#include <cmath>

#include "app/widgets.h"
#include "platform/ui_services.h"

namespace fieldevents {

namespace {

// One hook per registration. Its kind picks which event it watches, and run or key holds the
// handler.
class Hook : public QObject
{
public:
    enum Kind { Leave, Enter, Key, DoubleClick, Click };
    // Being a child of w, the hook is deleted with the widget. It filters events from the moment
    // it is made, and the caller sets the handler right after.
    Hook(QWidget *w, Kind kind) : QObject(w), m_kind(kind) { w->installEventFilter(this); }

    std::function<void()> run;
    // Used only by Key hooks. The handler gets the character code and sets it to 0 to drop the
    // key.
    std::function<void(int &)> key;

    Kind kind() const { return m_kind; }
    // Runs the handler unless it is already running.
    void runOnce()
    {
        if (m_running || !run)
            return;
        // The rollback resets m_running when run() returns or throws. A handler that moves the
        // focus itself cannot re-enter, but it can run again later.
        QScopedValueRollback<bool> guard(m_running, true);
        run();
    }

protected:
    // Returning true swallows the event. Only a dropped key and a left double click do that; every
    // other event also reaches the widget.
    bool eventFilter(QObject *, QEvent *e) override
    {
        switch (m_kind) {
        case Leave:
            runOnFocus(e, QEvent::FocusOut);
            return false;
        case Enter:
            runOnFocus(e, QEvent::FocusIn);
            return false;
        case Key:
            if (e->type() == QEvent::KeyPress)
                return filterKey(static_cast<QKeyEvent *>(e));
            return false;
        case DoubleClick:
            if (e->type() == QEvent::MouseButtonDblClick
                && static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
                run();
                return true;
            }
            return false;
        case Click:
            // The release is passed on, so the widget's own click handling still runs after the
            // handler.
            if (e->type() == QEvent::MouseButtonRelease
                && static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton)
                run();
            return false;
        }
        return false;
    }

private:
    // A focus change from one control of the window to another runs the
    // handler; one caused by a popup, a menu or another window does not.
    void runOnFocus(QEvent *e, QEvent::Type type)
    {
        if (e->type() != type)
            return;
        const Qt::FocusReason why = static_cast<QFocusEvent *>(e)->reason();
        if (why == Qt::PopupFocusReason || why == Qt::ActiveWindowFocusReason
            || why == Qt::MenuBarFocusReason)
            return;
        runOnce();
    }

    // True drops the key.
    bool filterKey(QKeyEvent *ke)
    {
        // Keys held with Ctrl, Alt or Meta are shortcuts and pass even when they carry text.
        if (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        const QString text = ke->text();
        for (QChar c : text) {
            const char16_t u = c.unicode();
            // Control characters other than Backspace (8), and Delete (0x7f), never reach the
            // handler, so Enter, Tab and Escape are never filtered.
            if ((u < 0x20 && u != 8) || u == 0x7f)
                continue;
            int code = u;
            key(code);
            // One key press may carry several characters. The first one the handler sets to 0
            // drops the whole press; any other change to the code is ignored.
            if (code == 0)
                return true;
        }
        return false;
    }

    Kind m_kind;
    bool m_running = false;
};

class TextValidator : public QValidator
{
public:
    TextValidator(std::function<bool(const QString &)> allowed, QObject *parent)
        : QValidator(parent), m_allowed(std::move(allowed))
    {
    }
    State validate(QString &input, int &) const override
    {
        // Intermediate is never returned, so QLineEdit refuses a failing edit outright and emits
        // inputRejected.
        return m_allowed(input) ? Acceptable : Invalid;
    }

private:
    std::function<bool(const QString &)> m_allowed;
};

} // namespace

void onLeave(QWidget *w, std::function<void()> handler)
{
    (new Hook(w, Hook::Leave))->run = std::move(handler);
}

void leaveNow(QWidget *w)
{
    if (!w)
        return;
    // Only direct children are searched, which is where the Hook constructor placed them. Every
    // Leave hook of w runs, each one guarded by its own flag.
    for (QObject *o : w->children())
        if (auto *h = dynamic_cast<Hook *>(o); h && h->kind() == Hook::Leave)
            h->runOnce();
}

void onEnter(QWidget *w, std::function<void()> handler)
{
    (new Hook(w, Hook::Enter))->run = std::move(handler);
}

void onKeyPress(QWidget *w, std::function<void(int &)> handler)
{
    (new Hook(w, Hook::Key))->key = std::move(handler);
}

void onDoubleClick(QWidget *w, std::function<void()> handler)
{
    (new Hook(w, Hook::DoubleClick))->run = std::move(handler);
}

void onClick(QWidget *w, std::function<void()> handler)
{
    (new Hook(w, Hook::Click))->run = std::move(handler);
}

void dropAll(QObject *window)
{
    // findChildren searches the whole tree, so hooks on nested controls are found too. The list is
    // a copy, so deleting while looping is allowed.
    for (QObject *o : window->findChildren<QObject *>())
        if (dynamic_cast<Hook *>(o))
            delete o;
}

void typingIsNoChoice(QComboBox *combo)
{
    QLineEdit *edit = combo->lineEdit();
    if (!edit)
        return;
    QObject::connect(edit, &QLineEdit::textEdited, combo, [combo, edit](const QString &text) {
        const int i = combo->currentIndex();
        // If no item is chosen, or the typed text still equals the chosen item, the choice stands.
        // For example, typing over "720x1280" to get "720x12800" clears the index.
        if (i < 0 || combo->itemText(i) == text)
            return;
        const int cursor = edit->cursorPosition();
        {
            // With signals blocked, clearing the index runs no handler. The typed text is then
            // written back, and the cursor is restored after that.
            const QSignalBlocker block(combo);
            combo->setCurrentIndex(-1);
            combo->setEditText(text);
        }
        edit->setCursorPosition(cursor);
    });
}

void guardText(QLineEdit *e, fields::KeySet keys, int maxLen)
{
    guardText(e, [keys, maxLen](const QString &t) { return fields::textAllowed(keys, maxLen, t); });
}

void guardText(QLineEdit *e, std::function<bool(const QString &)> allowed)
{
    e->setValidator(new TextValidator(std::move(allowed), e));
    // A refused edit gives the same beep as a refused key; texts the program
    // sets are checked too, but only the user's own edits are heard.
    QObject::connect(e, &QLineEdit::inputRejected, e, [e] {
        if (e->hasFocus())
            beep();
    });
}

} // namespace fieldevents

namespace fieldevents {

void buddy(UpDown *spin, QLineEdit *box)
{
    const auto step = [spin, box](int by) {
        // For example, a box holding 84.6 with a range of 10 to 100: a click up rounds it to 85,
        // adds 1 and writes 86. At 100, a further click up stays at 100.
        const double now = fields::valueOf(box->text());
        const double next = std::nearbyint(now) + by;
        const int v = int(qBound<double>(spin->minimum(), next, spin->maximum()));
        spin->setValue(v);
        box->setText(QString::number(v));
    };
    QObject::connect(spin, &UpDown::upClicked, box, [step] { step(1); });
    QObject::connect(spin, &UpDown::downClicked, box, [step] { step(-1); });
}

} // namespace fieldevents
