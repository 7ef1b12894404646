// Window plumbing the caption and subtitle handlers share: the window's
// active control, combo texts set from code, and the focus-leave checks and
// key filters of their boxes.
#include <QAbstractButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include "app/field_events.h"
#include "app/fpub.h"
#include "platform/numbers.h"
#include "textoverlay/caption_rules.h"
#include "textoverlay/watermark_timing.h"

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
        const auto num = num::strictNumber(t.toString());
        if (!num)
            return std::nullopt;
        return *num == n.toDouble();
    }
    return a.toDouble() == b.toDouble();
}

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
    // The leaving checks run when the focus really leaves a box (not when
    // its own drop-down opens or another window takes the focus); a check
    // that cancels keeps the focus in its box.
    using Check = void (FPub::*)(bool &);
    for (auto [box, check] : std::initializer_list<std::pair<QWidget *, Check>>{
             {TTopTxt, &FPub::TTopTxt_Validate},
             {TBtmTxt, &FPub::TBtmTxt_Validate},
             {TTopSize, &FPub::TTopSize_Validate},
             {TBtmSize, &FPub::TBtmSize_Validate},
             {CmbZimuText, &FPub::CmbZimuText_Validate},
             {TTime, &FPub::TTime_Validate},
         }) {
        fieldevents::onLeave(box, [this, box, check] {
            bool cancel = false;
            (this->*check)(cancel);
            if (cancel)
                box->setFocus(Qt::OtherFocusReason);
        });
    }
    fieldevents::onKeyPress(TTopSize, [this](int &key) { TTopSize_KeyPress(key); });
    fieldevents::onKeyPress(TTime, [this](int &key) { TTime_KeyPress(key); });
    fieldevents::guardText(TTime, timing::textAllowed);
    fieldevents::onEnter(TTime, [this] { TTime_GotFocus(); });
    fieldevents::onKeyPress(TBtmSize, [this](int &key) { TBtmSize_KeyPress(key); });
    // Pasted and composed text keeps to the typed keys too.
    for (QLineEdit *band : {TTopSize, TBtmSize})
        fieldevents::guardText(band, fields::KeySet::Digits, 0);
}
