/*
 * Checks and tidies the text typed into the watermark timing box, then turns it into the timing
 * part of a drawtext filter. keyAllowed and textAllowed screen keystrokes and pastes. normalised
 * rewrites the box into one canonical form when the focus leaves it. zimuTiming takes that form
 * and the length from videoLength, and writes either an enable expression or a moving-coordinate
 * text. Percentages become seconds only in zimuTiming.
 */
#include "textoverlay/watermark_timing.h"

#include <QStringList>
#include <algorithm>

#include "platform/numbers.h"

namespace timing {
namespace {

double val(const QString &text)
{
    return num::leadingNumber(text);
}

// Times and counts in the filter: 3 decimals, halves to even, shortest form.
QString written(double v)
{
    return num::shortest(num::roundEven(v, 3));
}

QString withoutAll(QString s, std::initializer_list<const char *> parts)
{
    for (const char *p : parts)
        s.remove(QLatin1String(p));
    return s;
}

QString enableLte(double v)
{
    return QStringLiteral(":enable='lte(t\\,") + written(v) + QStringLiteral(")'");
}

QString enableGte(double v)
{
    return QStringLiteral(":enable='gte(t\\,") + written(v) + QStringLiteral(")'");
}

} // namespace

bool keyAllowed(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return true;
    switch (c) {
    case u'.': case u'%': case u',': case u'，': case u'-': case u'+': case u'*':
    case u's': case u'S': case 8:
        return true;
    default:
        return false;
    }
}

bool textAllowed(const QString &text)
{
    // Code 8 is accepted as a key but refused inside text, so a pasted Backspace character rejects
    // the paste.
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() != 8 && keyAllowed(c.unicode()); });
}

QString normalised(const QString &typed)
{
    QString s = typed.trimmed();
    s.replace(u'，', u',');
    s = s.toLower();

    // The moving forms keep only their number, and the "s" of the sine path.
    if (s.contains(u'*')) {
        // The star and s are moved out and put back in a fixed order: "s*3" becomes "*3s".
        const bool hadS = s.contains(u's');
        s.remove(u's');
        s.remove(u'*');
        return QStringLiteral("*") + s + (hadS ? QStringLiteral("s") : QString());
    }

    // Outside the moving forms every s is dropped. A box left empty becomes "0,0", the whole
    // video.
    s.remove(u's');
    if (s.isEmpty())
        s = QStringLiteral("0,0");
    // A single % anywhere makes every number a percentage, and `unit` is written after each number
    // put back.
    const bool pct = s.contains(u'%');
    const QString unit = pct ? QStringLiteral("%") : QString();
    bool plusEnd = false;
    // The trailing + of "+n-m+" is set aside. Only the +n-m branch puts it back.
    if (s.endsWith(u'+')) {
        s.chop(1);
        plusEnd = true;
    }

    // A span is at least 1; a percentage below 100.
    const auto bounded = [pct](double x) {
        // For example "-0.5" reads 0.5, is raised to 1 and comes back as "-1". "-150%" comes back
        // as "-99%".
        if (x <= 1)
            x = 1;
        if (x >= 99 && pct)
            x = 99;
        return x;
    };

    QString A, B, third;
    if (s.startsWith(u'-')) {
        A = u'-' + num::shortest(bounded(val(s.mid(1)))) + unit;
    } else if (s.endsWith(u'-')) {
        A = num::shortest(bounded(val(s))) + unit + QStringLiteral("-");
    } else if (s.endsWith(QStringLiteral("-0"))) {
        A = num::shortest(bounded(val(s))) + unit + QStringLiteral("-0");
    } else if (s.startsWith(u'+') && s.contains(u'-')) {
        const QStringList pieces = (s + u'-').split(u'-');
        // Both numbers of the repeating form are kept in 1..300. The dash appended before the
        // split gives a missing m an empty piece.
        const double n = std::clamp(val(pieces.value(0)), 1.0, 300.0);
        const double m = std::clamp(val(pieces.value(1)), 1.0, 300.0);
        A = u'+' + num::shortest(n) + u'-' + num::shortest(m) +
            (plusEnd ? QStringLiteral("+") : QString());
    } else {
        const QStringList pieces = s.split(u',');
        const double v0 = val(pieces.value(0));
        const QString p0 = num::shortest(v0) + unit;
        const bool hasSecond = pieces.size() > 1;
        const double v1 = val(pieces.value(1));
        const QString p1 = hasSecond ? num::shortest(v1) + unit : QString();
        // A reversed percentage pair is swapped ("50%,20%" becomes "20%,50%"). A reversed seconds
        // pair stays as typed ("50,20"), and zimuTiming orders it later. A lone "30" stays "30".
        if (!hasSecond || v1 < v0) {
            // A lone percentage is the end of a window that starts at 0.
            if (pct) {
                A = p1;
                B = p0;
            } else {
                A = p0;
                B = p1;
            }
        } else {
            A = p0;
            B = p1;
        }
        // A third piece such as "-10" is passed on unread.
        third = pieces.value(2);
    }

    if (B.isEmpty())
        return A;
    // "0%,0%" collapses to "0,0" as well.
    if (val(A) == 0 && val(B) == 0)
        return QStringLiteral("0,0");
    if (!third.isEmpty())
        return A + u',' + B + u',' + third;
    return A + u',' + B;
}

double videoLength(const QString &durationCell, bool picturesToVideo, double columns,
                   double rows, double secondsPerPicture)
{
    const double cell = val(durationCell);
    // A cell of 0 or less falls through. With pictures, 3 columns × 2 rows × 4 s give 24 s.
    if (cell > 0)
        return cell;
    if (picturesToVideo)
        return columns * rows * secondsPerPicture;
    return 0;
}

QString zimuTiming(const QString &text, double L, bool textMode, const std::function<double()> &rnd)
{
    if (!textMode)
        return {};
    QString s = text;
    const bool pct = s.contains(u'%');

    // Forms without a comma are told apart by their first and last characters, in this order. Text
    // matching none gives "" (shown throughout).
    if (!s.contains(u',')) {
        // "+n-m+" is timed as "+n-m".
        if (s.size() > 1 && s.startsWith(u'+') && s.endsWith(u'+')) {
            // The trailing + is dropped by rebuilding the text from both numbers.
            const int dash = int(s.indexOf(u'-'));
            const QString before = dash < 0 ? s : s.left(dash);
            const QString after = dash < 0 ? QString() : s.mid(dash + 1);
            s = u'+' + num::shortest(val(before)) + u'-' + num::shortest(val(after));
        }
        if (s.startsWith(u'-')) {
            if (pct)
                return enableLte(L * val(withoutAll(s, {"-", "%"})) / 100.0);
            return enableLte(val(s.mid(1)));
        }
        if (s.endsWith(u'-')) {
            if (pct)
                return enableGte(L * val(withoutAll(s, {"-", "%"})) / 100.0);
            return enableGte(val(s));
        }
        if (s.endsWith(QStringLiteral("-0"))) {
            if (pct)
                return enableGte(num::roundEven((100.0 - val(withoutAll(s, {"-0", "%"}))) * L / 100.0, 3));
            return enableGte(num::roundEven(L - val(s), 3));
        }
        const int dash = int(s.indexOf(u'-'));
        // dash >= 2 requires something between + and -. "+5-3" gives gte(mod(t\,8)\,3).
        if (s.startsWith(u'+') && dash >= 2) {
            const double n = val(s);
            const double m = val(s.mid(dash + 1));
            // Hidden for the first m seconds of every n + m, shown for the rest.
            return QStringLiteral(":enable='gte(mod(t\\,") + written(n + m) + QStringLiteral(")\\,") +
                   written(m) + QStringLiteral(")'");
        }
        if (s.startsWith(u'*'))
            return QStringLiteral("5+n*") + written(val(s.mid(1)));
        return {};
    }

    const QStringList pieces = s.split(u',');
    const double v0 = val(pieces.value(0));
    const double v1 = val(pieces.value(1));
    if (v0 == 0 && v1 == 0)
        return {};
    double a, b;
    if (pct) {
        a = num::roundEven(v0 * L / 100.0, 3);
        // The end percentage is capped at 100, so "20%,150%" of 60 s gives between(t\,12\,60).
        b = num::roundEven(std::min(v1, 100.0) * L / 100.0, 3);
    } else {
        a = num::roundEven(v0, 3);
        b = num::roundEven(v1, 3);
    }
    // This is where a reversed seconds window such as "50,20" becomes 20 to 50.
    if (b < a)
        std::swap(a, b);
    const QString p2 = pieces.value(2);
    if (p2.startsWith(u'-')) {
        // The start is moved into the window by rnd's fraction of its span, and with no rnd it
        // stays at a. The window then lasts t seconds, which may pass b. "10,20,-5" with rnd 0.5
        // gives 15 to 20.
        const double t = std::clamp(val(p2.mid(1)), 3.0, 120.0);
        a = a + num::roundEven((b - a) * (rnd ? rnd() : 0.0), 3);
        b = a + t;
    }
    return QStringLiteral(":enable='between(t\\,") + written(a) + QStringLiteral("\\,") + written(b) +
           QStringLiteral(")'");
}

} // namespace timing
