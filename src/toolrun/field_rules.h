#pragma once
// The window's numeric option boxes: which keys each takes, how long its
// text may grow, and the check made when the focus leaves it (clamped to a
// limit or reset to a fixed value, written back as the shortest number).
// The rules carry no widget so that they can be tested on plain values.
#include <QDateTime>
#include <QList>
#include <QString>

namespace fields {

enum class KeySet { Digits, DigitsPoint, DigitsPointMinus, Any };

// Whether a typed character belongs to a key set (Backspace, code 8,
// belongs to every set).
bool keyAllowed(KeySet set, char16_t ch);
// Whether a whole text could have been typed into a box: every character
// in the set, and no longer than maxLen (0 = no limit).
bool textAllowed(KeySet set, int maxLen, const QString &text);

// One step of a leaving check: a value below (or above) the limit becomes
// the result, optionally with a beep.
struct Step
{
    enum Kind { Below, Above } kind;
    double limit;
    double result;
    bool beep = false;
};

struct Checked
{
    double value = 0;
    int beeps = 0;
};
Checked applySteps(double value, const QList<Step> &steps);

// The box's value: the number its text starts with, 0 when none.
double valueOf(const QString &text);
// The text a checked value is written back as ("007" -> "7").
QString textOf(double value);

// A box of the option pages: its keys, its length limit, its checks and
// the value it is reset to.
struct Box
{
    QString name;
    KeySet keys = KeySet::Any;
    int maxLen = 0; // 0 = no limit
    QList<Step> steps;
    QString reset; // empty: the box has no value of its own to fall back on
};
// The box of that name, nullptr for boxes without a rule of their own.
const Box *box(const QString &name);

// A value a box takes from a file (the settings store) rather than from
// the keyboard, and the value it holds when a batch starts: a text that is
// a number as a whole gets the box's own limits (its leaving check) and is
// written back as the shortest number; any other text (letters, a filter
// piece, nothing) is no value of the box and becomes its reset value. So
// only a number in range ever leaves the box for a command.
struct StoredChecked
{
    enum Kind { Kept, Clamped, Reset } kind = Kept;
    QString text;
};
StoredChecked checkStored(const Box &box, const QString &text);
// The same for the box of that name; a box without limits or reset value
// keeps its text.
StoredChecked checkStored(const QString &boxName, const QString &text);

// The boxes whose checks need more than their own value.
// TSize2: not below the foreground share, not above 100.
Checked checkSize2(double value, double foregroundShare);
// TMixTouM2: its own limits, then not below the first opacity; when it
// is below, the first opacity's text is taken over as it stands.
struct TextChecked
{
    QString text;
    int beeps = 0;
};
TextChecked checkMixTouM2(const QString &text, const QString &firstText);
// TBits: rounded (halves to even), then 80000 at most and never between
// 100 and 200 (exclusive), with a beep when it had to move.
Checked checkBits(double value);
// One box of the TSpeedV pair.
Checked checkSpeed(double value);
// Puts the TSpeedV pair in order after box `index` was checked: box 0 is
// never greater than box 1. The box that receives the other's value keeps
// that text as it stands; the other gets the checked value's text.
struct Pair
{
    QString first, second;
    bool swapped = false;
};
Pair orderSpeedPair(const QString &first, const QString &second, int index);
// TCoupleName: trimmed, the nine characters file names may not hold
// removed; a name with nothing left becomes the moment's fourteen-digit
// timestamp (with a beep).
TextChecked cleanCoupleName(const QString &text, const QDateTime &now);
// TTimeOut: the time-out in whole seconds (halves to even) for any text,
// kept inside the 32-bit range; 0 when the text holds no number yet.
int timeoutSeconds(const QString &text);

// TFSize's follower: the larger of the second share and the foreground
// share, at most `cap` (100 while typing the share, 110 from the spinner).
double secondShare(double second, double foreground, double cap);

} // namespace fields

namespace fields {

// Values taken from the boxes into video-tool filters, kept inside the
// ranges the tool accepts (it refuses the whole command otherwise):
// the chroma-key blend (the TTouM number divided by 10) within 0..1,
double chromaKeyBlend(const QString &touMText);
// a colour-balance value (the TDark/TMean/TBright number divided by 10)
// within -1..1,
double colorBalanceValue(const QString &toneText);
// an opacity in percent (TMixTouM, TMixTouM2), a whole number within 0..100.
int opacityPercent(const QString &text);

} // namespace fields
