// Window plumbing the caption and subtitle handlers share: the window's
// active control, the colour a swatch is drawn in, combo texts set from
// code, and the focus-leave checks and key filters of their boxes.
#include <QAbstractButton>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QRadioButton>
#include <QSignalBlocker>

#include "app/fpub.h"
#include "textoverlay/caption_rules.h"

namespace {

// The value a control shows to "the window's active control" comparisons:
// a check box gives its tick (0, 1, or 2 when grey), an option button -1
// or 0, a plain button 0 (a button is not pressed while another handler
// runs), a combo its text. Text boxes and other controls have no value.
std::optional<QVariant> controlValue(QWidget *w)
{
    if (auto *le = qobject_cast<QLineEdit *>(w))
        if (auto *combo = qobject_cast<QComboBox *>(le->parentWidget()))
            w = combo;
    if (auto *cb = qobject_cast<QCheckBox *>(w))
        return QVariant(cb->checkState() == Qt::Checked          ? 1
                        : cb->checkState() == Qt::PartiallyChecked ? 2
                                                                   : 0);
    if (auto *rb = qobject_cast<QRadioButton *>(w))
        return QVariant(rb->isChecked() ? -1 : 0);
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        return QVariant(b->isCheckable() && b->isChecked() ? -1 : 0);
    if (auto *combo = qobject_cast<QComboBox *>(w))
        return QVariant(combo->currentText());
    return std::nullopt;
}

bool isText(const QVariant &v)
{
    return v.typeId() == QMetaType::QString;
}

// Loose equality of a number and a text as the option rules compare them:
// a text that is a number compares as that number; any other text cannot
// be compared with a number.
std::optional<bool> looseEquals(const QVariant &a, const QVariant &b)
{
    if (isText(a) && isText(b))
        return a.toString() == b.toString();
    if (isText(a) || isText(b)) {
        const QVariant &t = isText(a) ? a : b;
        const QVariant &n = isText(a) ? b : a;
        const auto num = captions::strictNumber(t.toString());
        if (!num)
            return std::nullopt;
        return *num == n.toDouble();
    }
    return a.toDouble() == b.toDouble();
}

// Runs the leaving checks when the focus really leaves a box (not when its
// own drop-down opens or another window takes the focus) and the key
// filters of the band boxes.
class OverlayFieldEvents : public QObject
{
public:
    explicit OverlayFieldEvents(FPub *w) : QObject(w), m_w(w) {}

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override
    {
        if (ev->type() == QEvent::FocusOut) {
            const auto reason = static_cast<QFocusEvent *>(ev)->reason();
            if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason)
                return false;
            if (m_busy)
                return false;
            QPointer<QWidget> box = qobject_cast<QWidget *>(obj);
            bool cancel = false;
            m_busy = true;
            if (obj == m_w->TTopTxt)
                m_w->TTopTxt_Validate(cancel);
            else if (obj == m_w->TBtmTxt)
                m_w->TBtmTxt_Validate(cancel);
            else if (obj == m_w->TTopSize)
                m_w->TTopSize_Validate(cancel);
            else if (obj == m_w->TBtmSize)
                m_w->TBtmSize_Validate(cancel);
            else if (obj == m_w->CmbZimuText)
                m_w->CmbZimuText_Validate(cancel);
            m_busy = false;
            if (cancel && box)
                box->setFocus(Qt::OtherFocusReason);
            return false;
        }
        if (ev->type() == QEvent::KeyPress && (obj == m_w->TTopSize || obj == m_w->TBtmSize)) {
            const QString t = static_cast<QKeyEvent *>(ev)->text();
            if (t.size() != 1)
                return false;
            const int c = t[0].unicode();
            // Navigation and editing keys (and shortcuts such as Ctrl+V)
            // are not typed characters; the leaving check catches what a
            // paste brings in.
            if (c != 8 && (c < 0x20 || c == 0x7F))
                return false;
            int key = c;
            if (obj == m_w->TTopSize)
                m_w->TTopSize_KeyPress(key);
            else
                m_w->TBtmSize_KeyPress(key);
            return key == 0;
        }
        return false;
    }

private:
    FPub *m_w;
    bool m_busy = false;
};

} // namespace

bool FPub::ActiveControlValueEquals(const QVariant &value) const
{
    QWidget *active = focusWidget();
    if (!active)
        return false;
    const auto v = controlValue(active);
    if (!v)
        return false;
    return looseEquals(*v, value).value_or(false);
}

void FPub::SetComboText(QComboBox *combo, const QString &text)
{
    if (!combo)
        return;
    if (!combo->isEditable()) {
        // A plain list shows only its items: the text selects the item of
        // that text, if any, as a selection (its handler runs).
        const int i = combo->findText(text, Qt::MatchExactly);
        if (i >= 0)
            combo->setCurrentIndex(i);
        return;
    }
    if (combo->currentText() == text && combo->currentIndex() >= 0 &&
        combo->itemText(combo->currentIndex()) == text)
        return;
    {
        const QSignalBlocker block(combo);
        if (combo->currentIndex() >= 0 && combo->itemText(combo->currentIndex()) != text)
            combo->setCurrentIndex(-1);
    }
    combo->setEditText(text);
}

void FPub::installOverlayFieldEvents()
{
    auto *filter = new OverlayFieldEvents(this);
    for (QWidget *w : std::initializer_list<QWidget *>{TTopTxt, TBtmTxt, TTopSize, TBtmSize,
                                                       CmbZimuText})
        if (w)
            w->installEventFilter(filter);
}
