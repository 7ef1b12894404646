/*
 * Turns combo choices and typed size texts into the tool's quality and thread arguments and into
 * output and resize sizes. Every size text goes through readPair, which splits it at its separator
 * and reads each piece with sizePiece. The output-size paths then limit the pair in job mode 6,
 * while the resize path applies its own fallbacks.
 */
#include "toolrun/derived_args.h"

#include <QStringList>
#include <climits>
#include <cmath>

#include "platform/numbers.h"

namespace derived {

QString crfArg(int index, const QString &itemText)
{
    if (index < 1)
        return {};
    return QStringLiteral(" -crf ") + itemText + QStringLiteral(" ");
}

QString threadsArg(int index)
{
    if (index < 1)
        return {};
    return QStringLiteral(" -threads ") + QString::number(index + 1) + QStringLiteral(" ");
}

int sizePiece(const QString &piece)
{
    // Blanks anywhere in the piece are ignored ("1 280" reads as 1280), as
    // the sizes in the lists are sometimes written with a trailing blank.
    QString t = piece;
    t.remove(u' ');
    // Only an optional sign, digits and one point count; no exponent.
    int i = 0;
    const int n = int(t.size());
    if (i < n && (t[i] == u'+' || t[i] == u'-'))
        ++i;
    bool point = false;
    while (i < n && ((t[i] >= u'0' && t[i] <= u'9') || (t[i] == u'.' && !point))) {
        if (t[i] == u'.')
            point = true;
        ++i;
    }
    const double v = num::leadingNumber(t.left(i));
    if (!std::isfinite(v))
        return 0;
    // Under the default rounding mode, halves go to even: "12.5" gives 12 and "13.5" gives 14. The
    // bounds below keep the cast to int defined.
    const double r = std::nearbyint(v);
    if (r >= double(INT_MAX))
        return INT_MAX;
    if (r <= double(INT_MIN))
        return INT_MIN;
    return int(r);
}

bool outSizeKeyAllowed(char16_t ch)
{
    return (ch >= u'0' && ch <= u'9') || ch == 8 || ch == u'x';
}

namespace {

// "1280" has no second piece, so its height is 0; pieces after the second are ignored.
Size readPair(const QString &text, QChar sep)
{
    const QStringList parts = text.split(sep);
    Size s;
    s.w = sizePiece(parts.value(0));
    s.h = parts.size() > 1 ? sizePiece(parts.value(1)) : 0;
    return s;
}

// Odd values are raised before bounding: 1001 becomes 1002, and -3 becomes -2 and is then lifted
// to lo. INT_MAX stays odd, as adding 1 would overflow.
int evenWithin(int v, int lo, int hi)
{
    if (v % 2 != 0 && v < INT_MAX)
        ++v;
    return qBound(lo, v, hi);
}

Size limitForMultiVideo(Size s)
{
    return {evenWithin(s.w, 128, 1920), evenWithin(s.h, 128, 1920)};
}

} // namespace

Size readOutSize(const QString &text)
{
    return readPair(text, u'x');
}

OutSizeResult leaveOutSize(const QString &text, int jobMode)
{
    OutSizeResult r;
    if (!text.contains(u'x')) {
        r.text = kDefaultOutSize;
        r.derived = Size{540, 960};
        r.beep = true;
        return r;
    }
    Size s = readPair(text, u'x');
    // Only job mode 6 limits the pair and reports it as the new size, e.g. "1001x50" becomes
    // "1002x128". Other modes only rewrite the text: " 0640x480" becomes "640x480".
    if (jobMode == 6) {
        s = limitForMultiVideo(s);
        r.derived = s;
    }
    r.text = QString::number(s.w) + u'x' + QString::number(s.h);
    return r;
}

std::optional<Size> chooseOutSize(const QString &itemText, int jobMode)
{
    if (jobMode != 6 || !itemText.contains(u'x'))
        return std::nullopt;
    return limitForMultiVideo(readPair(itemText, u'x'));
}

std::optional<QString> chooseSizeCut(const QString &itemText, int screenW, int screenH)
{
    if (itemText == QStringLiteral("当前屏幕分辨率"))
        return QString::number(screenW) + kTimes + QString::number(screenH);
    if (itemText == QStringLiteral("自定义"))
        return QStringLiteral("1920") + kTimes + QStringLiteral("1080");
    return std::nullopt;
}

QString leaveSizeCut(const QString &text)
{
    // A text without a second piece has no height: it counts as 0, which
    // means "no resizing", rather than keeping half a size.
    Size s = readPair(text, kTimes);
    // The range checks come before the even step, so "101×99" becomes "102×480" and "2000×1081"
    // becomes "640×1082".
    if (s.w == 0 || s.h == 0) {
        s = {0, 0};
    } else {
        if (s.w < 100)
            s.w = 640;
        if (s.h < 100)
            s.h = 480;
        if (s.w > 1920)
            s.w = 640;
        if (s.h > 1920)
            s.h = 480;
        if (s.w % 2 != 0)
            ++s.w;
        if (s.h % 2 != 0)
            ++s.h;
    }
    return QString::number(s.w) + kTimes + QString::number(s.h);
}

} // namespace derived
