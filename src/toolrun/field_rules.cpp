/*
 * Holds the per-box rule table and the checks the window runs when a box gets a key, takes a
 * stored value or loses focus. box() finds a table entry by name. applySteps runs its steps, and
 * checkStored combines them with the reset value. The box-specific checks add rules that need a
 * second box's value, and the last functions turn box texts into filter values inside the tool's
 * ranges.
 */
#include "toolrun/field_rules.h"

#include <QRegularExpression>
#include <climits>
#include <cmath>

#include "platform/numbers.h"

namespace fields {

bool keyAllowed(KeySet set, char16_t ch)
{
    // Backspace and the Any set accept every character; digits belong to every other set.
    if (ch == 8 || set == KeySet::Any)
        return true;
    if (ch >= u'0' && ch <= u'9')
        return true;
    if (ch == u'.')
        return set == KeySet::DigitsPoint || set == KeySet::DigitsPointMinus;
    if (ch == u'-')
        return set == KeySet::DigitsPointMinus;
    return false;
}

bool textAllowed(KeySet set, int maxLen, const QString &text)
{
    if (maxLen > 0 && text.size() > maxLen)
        return false;
    // A Backspace code inside a text rejects it: it is a key, not a character a box holds.
    for (QChar c : text)
        if (c.unicode() == 8 || !keyAllowed(set, c.unicode()))
            return false;
    return true;
}

Checked applySteps(double value, const QList<Step> &steps)
{
    Checked c{value, 0};
    // Steps run in list order, each on the value the previous one left, and each hit beeps on its
    // own. For TMixTouM, 150 becomes 50 at the first step, which the Below 5 step then leaves
    // alone.
    for (const Step &s : steps) {
        const bool hit = s.kind == Step::Below ? c.value < s.limit : c.value > s.limit;
        if (hit) {
            c.value = s.result;
            if (s.beep)
                ++c.beeps;
        }
    }
    return c;
}

double valueOf(const QString &text)
{
    return num::leadingNumber(text);
}

QString textOf(double value)
{
    return num::shortest(value);
}

namespace {

using K = KeySet;
constexpr auto B = Step::Below;
constexpr auto A = Step::Above;

const QList<Box> &boxes()
{
    // A function-local static, built once; the pointers box() returns into it stay valid for the
    // rest of the program.
    static const QList<Box> list = {
        {QStringLiteral("TFSize"), K::Digits, 3, {{B, 10, 10}, {A, 100, 100}}, QStringLiteral("85")},
        {QStringLiteral("TSize2"), K::Digits, 3, {}},
        {QStringLiteral("TContrast"), K::DigitsPointMinus, 4, {{A, 2, 2}, {B, -2, -2}},
         QStringLiteral("1.5")},
        {QStringLiteral("TSaturation"), K::DigitsPointMinus, 4, {{A, 3, 3}, {B, 0, 0}},
         QStringLiteral("2")},
        {QStringLiteral("TTouM"), K::Digits, 3, {{B, 0, 0}, {A, 255, 255}}},
        {QStringLiteral("TMixTouM"), K::Digits, 0, {{A, 100, 50}, {B, 5, 5}}},
        {QStringLiteral("TMixTouM2"), K::Digits, 0, {{A, 100, 50}, {B, 5, 5}}},
        {QStringLiteral("TStart"), K::DigitsPoint, 10, {{A, 1800, 3}}},
        // The end second falls back to the start box's reset value.
        {QStringLiteral("TEnd"), K::DigitsPoint, 10, {{A, 1800, 3}}},
        {QStringLiteral("TNum"), K::Digits, 4, {{B, 1, 1}}},
        {QStringLiteral("TCouple"), K::DigitsPointMinus, 5, {{B, 1, 1}, {A, 99999, 1}}},
        {QStringLiteral("TLeng"), K::DigitsPointMinus, 5, {{B, 5, 5}, {A, 10800, 20}}},
        {QStringLiteral("TTimeOut"), K::DigitsPointMinus, 0, {{B, 10, 10}, {A, 7200, 600}}},
        {QStringLiteral("TPlay"), K::DigitsPointMinus, 4, {{B, 0, 0}, {A, 9999, 0}}},
        {QStringLiteral("TBits"), K::DigitsPoint, 5, {}},
        {QStringLiteral("TSpeedV"), K::Digits, 5, {}},
        // The custom position takes any four characters and has no leaving
        // check: its limits are the numbers four characters can hold, so a
        // typed number is never moved.
        {QStringLiteral("TPX"), K::Any, 4, {{B, -999, -999}, {A, 9999, 9999}}, QStringLiteral("0")},
        {QStringLiteral("TPy"), K::Any, 4, {{B, -999, -999}, {A, 9999, 9999}}, QStringLiteral("0")},
        // The colour-balance tones are set with their spinners, -10 to 10.
        {QStringLiteral("TDark"), K::Any, 0, {{B, -10, -10}, {A, 10, 10}}, QStringLiteral("6")},
        {QStringLiteral("TMean"), K::Any, 0, {{B, -10, -10}, {A, 10, 10}}, QStringLiteral("5")},
        {QStringLiteral("TBright"), K::Any, 0, {{B, -10, -10}, {A, 10, 10}}, QStringLiteral("6")},
        {QStringLiteral("TCoupleName"), K::Any, 30, {}},
    };
    return list;
}

} // namespace

const Box *box(const QString &name)
{
    for (const Box &b : boxes())
        if (b.name == name)
            return &b;
    return nullptr;
}

StoredChecked checkStored(const Box &b, const QString &text)
{
    // Boxes with neither steps nor a reset value, such as TBits, keep any stored text untouched.
    if (b.steps.isEmpty() && b.reset.isEmpty())
        return {StoredChecked::Kept, text};
    const auto v = num::strictNumber(text);
    // A text that is not a number as a whole takes the reset value, e.g. "abc" in TFSize becomes
    // "85". It stays as it is when the box has no reset value.
    if (!v)
        return {b.reset.isEmpty() ? StoredChecked::Kept : StoredChecked::Reset,
                b.reset.isEmpty() ? text : b.reset};
    const Checked c = applySteps(*v, b.steps);
    // A number within limits is still rewritten: "007" comes back as "7" with kind Kept. "150" in
    // TFSize becomes "100" with kind Clamped.
    return {c.value == *v ? StoredChecked::Kept : StoredChecked::Clamped, textOf(c.value)};
}

StoredChecked checkStored(const QString &boxName, const QString &text)
{
    const Box *b = box(boxName);
    return b ? checkStored(*b, text) : StoredChecked{StoredChecked::Kept, text};
}

Checked checkSize2(double value, double foregroundShare)
{
    Checked c{value, 0};
    // The raise comes before the cap, so a foreground share of 120 still ends at 100.
    if (c.value < foregroundShare)
        c.value = foregroundShare;
    if (c.value > 100)
        c.value = 100;
    return c;
}

TextChecked checkMixTouM2(const QString &text, const QString &firstText)
{
    const Checked own = applySteps(valueOf(text), box(QStringLiteral("TMixTouM2"))->steps);
    // The comparison uses the first box's raw value: "20" against "35" gives "35" as typed.
    if (own.value < valueOf(firstText))
        return {firstText, 0};
    return {textOf(own.value), 0};
}

Checked checkBits(double value)
{
    // 150.4 rounds to 150 and moves to 200 with a beep, while 100.5 rounds to 100 and stays.
    Checked c{double(num::roundEven(qBound(-1e15, value, 1e15))), 0};
    if (c.value > 80000) {
        c.value = 80000;
        ++c.beeps;
    }
    if (c.value > 100 && c.value < 200) {
        c.value = 200;
        ++c.beeps;
    }
    return c;
}

Checked checkSpeed(double value)
{
    // Only a value below 0 beeps by itself, so -5 yields 0 with two beeps and 400 yields 360 with
    // one.
    Checked c = applySteps(value, {{B, 0, 0, true}, {A, 360, 360}});
    ++c.beeps; // the box always beeps once its value is written back
    return c;
}

Pair orderSpeedPair(const QString &first, const QString &second, int index)
{
    // Either case swaps the boxes: first "300" and second "50" give "50" and "300" for both
    // indexes. Equal values are left alone.
    const double a = valueOf(first), b = valueOf(second);
    if (index == 0 && b < a)
        return {second, textOf(a), true};
    if (index == 1 && a > b)
        return {textOf(b), first, true};
    return {first, second, false};
}

TextChecked cleanCoupleName(const QString &text, const QDateTime &now)
{
    static const QRegularExpression forbidden(QStringLiteral("[?:\"\\\\/<>*|]"));
    // Trimming happens before the removal, so "/ x" keeps a leading blank as " x".
    QString t = text.trimmed();
    t.remove(forbidden);
    if (t.isEmpty())
        return {now.toString(QStringLiteral("yyyyMMddHHmmss")), 1};
    return {t, 0};
}

int timeoutSeconds(const QString &text)
{
    // "2.5" gives 2 under the default rounding mode; the TTimeOut steps are not applied here.
    const double v = std::nearbyint(valueOf(text));
    if (v >= double(INT_MAX))
        return INT_MAX;
    if (v <= double(INT_MIN))
        return INT_MIN;
    return int(v);
}

double secondShare(double second, double foreground, double cap)
{
    // Raise first, then cap: a foreground of 120 with cap 110 gives 110.
    double v = second;
    if (foreground > v)
        v = foreground;
    if (v > cap)
        v = cap;
    return v;
}

} // namespace fields

namespace fields {

double chromaKeyBlend(const QString &touMText)
{
    // A TTouM of 7 gives 0.7; anything from 10 up gives 1.
    return qBound(0.0, valueOf(touMText) / 10.0, 1.0);
}

double colorBalanceValue(const QString &toneText)
{
    return qBound(-1.0, valueOf(toneText) / 10.0, 1.0);
}

int opacityPercent(const QString &text)
{
    // Clamped before rounding, so "150" gives 100 and "50.5" gives 50.
    return int(num::roundEven(qBound(0.0, valueOf(text), 100.0)));
}

} // namespace fields
