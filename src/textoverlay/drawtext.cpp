/*
 * Builds ffmpeg drawtext filter text from plain settings. ZimuPosExpr gives a style's position
 * expression, rebuilt assembles the options in a fixed order, and makeDrawText produces one
 * filter, or two for the top-and-bottom style. makeCenterZimu reworks such a filter: it either
 * swaps the text option for one with real breaks, or measures, wraps and rebuilds the filter from
 * scratch. Random numbers and measuring come in as functions; an unset one yields 0 or an empty
 * size.
 */
#include "textoverlay/drawtext.h"

#include <algorithm>
#include <cmath>

#include "platform/numbers.h"

namespace drawtext {
namespace {

// Each scroll holds for half a second, then moves (w+tw)/20 pixels a second and wraps after w+tw
// pixels, so one pass takes 20 seconds. The commas are escaped so that the graph does not split
// the filter at them.
const QString kScrollLeft = QStringLiteral("w-mod(max(t-0.5\\,0)*(w+tw)/20\\,(w+tw))");
const QString kScrollRight = QStringLiteral("mod(max(t-0.5\\,0)*(w+tw)/20\\,(w+tw))");
const QString kScrollDown = QStringLiteral("mod(max(t-0.5\\,0)*(h+th)/20\\,(h+th))");
const QString kScrollUp = QStringLiteral("h-mod(max(t-0.5\\,0)*(h+th)/20\\,(h+th))");
const QString kCrLf = QStringLiteral("\r\n");
// The two places of the top-and-bottom pair: centred across, 10 pixels in
// from the top and from the bottom edge.
const QString kTopCentred = QStringLiteral("y=10:x=(w-text_w)/2");
const QString kBottomCentred = QStringLiteral("y=h-line_h-10:x=(w-text_w)/2");
// The character that measures how many fit on a line.
const QString kWide = QStringLiteral("国");

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Each ' becomes '\'' (close, escaped quote, reopen) and the whole is wrapped in quotes, so a'b
// gives 'a'\''b'.
QString quoteOnce(const QString &s)
{
    QString q = s;
    q.replace(QStringLiteral("'"), QStringLiteral("'\\''"));
    return u'\'' + q + u'\'';
}

// An empty pos, as ZimuPosExpr gives for style 17 or an unknown style, leaves the position out
// instead of writing an empty option.
QString rebuilt(const QString &fontFile, const QString &text, const QString &pos, int size,
                const QString &colour, double opacity)
{
    return QStringLiteral("drawtext=fontfile=") + fontFileValue(fontFile) + u':' + textOption(text) +
           QStringLiteral(":expansion=normal") + (pos.isEmpty() ? QString() : u':' + pos) +
           QStringLiteral(":fontsize=") + QString::number(size) + QStringLiteral(":fontcolor=") +
           colour + alphaSuffix(opacity) + QStringLiteral(":shadowx=0:shadowy=0");
}

// The filter with the text option of `from` replaced by that of `to`.
QString withText(const QString &filter, const QString &from, const QString &to)
{
    // The leading colon anchors the match at an option boundary, since rebuilt writes the text
    // option right after fontfile's value. If the text is not found or is unchanged, the filter
    // comes back untouched.
    const QString a = u':' + textOption(from);
    const qsizetype at = filter.indexOf(a);
    if (at < 0 || from == to)
        return filter;
    return filter.left(at) + u':' + textOption(to) + filter.mid(at + a.size());
}

} // namespace

QString escapeText(const QString &text)
{
    // Blanks at either end are kept by escaping them.
    qsizetype lead = 0;
    while (lead < text.size() && isBlank(text[lead]))
        ++lead;
    qsizetype trail = text.size();
    while (trail > lead && isBlank(text[trail - 1]))
        --trail;

    QString out;
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (i < lead || i >= trail) {
            out += u'\\';
            out += c;
            continue;
        }
        switch (c.unicode()) {
        // Read three times (graph, option, expansion): two backslashes are
        // left after the first reading, one after the second.
        case u'\\': out += QStringLiteral("\\\\\\\\"); break;
        case u'%': out += QStringLiteral("\\\\%"); break;
        case u':': out += QStringLiteral("\\:"); break;
        // Leave the graph's quotes, write an escaped quote, quote again.
        case u'\'': out += QStringLiteral("'\\\\\\''"); break;
        default: out += c; break;
        }
    }
    return out;
}

QString textOption(const QString &text)
{
    if (text == kClockText)
        return QStringLiteral("text=") + kClockText;
    return QStringLiteral("text='") + escapeText(text) + u'\'';
}

QString fontFileValue(const QString &path)
{
    static const QString special = QStringLiteral("\\':,;[] \t");
    bool needs = false;
    for (QChar c : path)
        if (special.contains(c))
            needs = true;
    if (!needs)
        return path;
    // Once for the filter's options, once more for the graph.
    return quoteOnce(quoteOnce(path));
}

int fontSizeValue(const QString &typed)
{
    // trunc drops the fraction, so "12.9" gives 12. The negated test also sends NaN to 40, and
    // sizes above 100000 are capped.
    const double v = std::trunc(num::leadingNumber(typed));
    if (!(v > 0))
        return 40;
    return int(std::min(v, 100000.0));
}

QString alphaSuffix(double opacity)
{
    // The negated test also treats NaN as full opacity. Negative values are lifted to 0 before
    // dividing.
    if (!(opacity < 10))
        return {};
    const double v = opacity < 0 ? 0.0 : opacity;
    return QStringLiteral("@0") + num::shortest(v / 10.0);
}

QString lineBreaks(const QString &text)
{
    QString t = text;
    t.replace(QStringLiteral("\\n"), kCrLf);
    return t;
}

QString ZimuPosExpr(int style, bool randomise, int W, int H, int textW, int textH,
                    const QString &timing, const Random &rnd)
{
    // Without a random function, every randomised coordinate is 0. Otherwise a × r is rounded half
    // to even, so 1080 with r = 0.5 gives 540.
    const auto r = [&](double a) {
        return QString::number(num::roundEven(a * (rnd ? rnd() : 0.0)));
    };
    const QString &T = timing;
    const bool star = T.contains(u'*');
    const QString y = QStringLiteral("y=");
    const QString x = QStringLiteral(":x=");

    switch (style) {
    // Horizontal scrollers: styles 0, 2 and 8 move left, the rest move right. Unless randomised
    // within H - textH, y is fixed at the bottom (0, 1), the top (2, 3) or the middle (8, 9).
    case 0: case 1: case 2: case 3: case 8: case 9: {
        const QString across = (style == 0 || style == 2 || style == 8) ? kScrollLeft : kScrollRight;
        if (randomise)
            return y + r(H - textH) + x + across;
        const QString fixedY = style <= 1   ? QStringLiteral("h-line_h-10")
                               : style <= 3 ? QStringLiteral("10")
                                            : QStringLiteral("(h-line_h)/2");
        return y + fixedY + x + across;
    }
    // Vertical scrollers: styles 4, 5 and 10 move down, the rest move up. Unless randomised, x is
    // 10 from the left (4, 6), 10 from the right (5, 7) or centred (10, 11).
    case 4: case 5: case 6: case 7: case 10: case 11: {
        const QString down = (style == 4 || style == 5 || style == 10) ? kScrollDown : kScrollUp;
        if (randomise)
            return y + down + x + r(W - textW);
        const QString fixedX = (style == 4 || style == 6) ? QStringLiteral("10")
                               : (style == 5 || style == 7) ? QStringLiteral("w-tw-10")
                                                            : QStringLiteral("(w-tw)/2");
        return y + down + x + fixedX;
    }
    // Corner styles: without a star, the timing is appended straight after x's value; with a star,
    // it replaces that value. Style 12 keeps x at 10 even when y is random.
    case 12:
        if (randomise) {
            const QString ry = r(H - textH);
            return star ? y + ry + x + T : y + ry + QStringLiteral(":x=10") + T;
        }
        return star ? QStringLiteral("y=h-line_h-10:x=") + T : QStringLiteral("y=h-line_h-10:x=10") + T;
    case 13:
        if (randomise) {
            const QString ry = r(H - textH);
            if (star)
                return y + ry + x + T;
            const QString rx = r(W - textW);
            return y + ry + x + rx + T;
        }
        return star ? QStringLiteral("y=h-line_h-10:x=") + T
                    : QStringLiteral("y=h-line_h-10:x=w-text_w-10") + T;
    // Styles 14 and 15 draw random coordinates over the whole frame, H and W, not reduced by the
    // text size.
    case 14:
        if (randomise) {
            const QString ry = r(H);
            if (star)
                return y + ry + x + T;
            const QString rx = r(W);
            return y + ry + x + rx + T;
        }
        return star ? QStringLiteral("y=10:x=") + T : QStringLiteral("y=10:x=10") + T;
    case 15:
        if (randomise) {
            if (star)
                return y + T + x + r(W);
            const QString ry = r(H);
            const QString rx = r(W);
            return y + ry + x + rx + T;
        }
        return star ? y + T + QStringLiteral(":x=w-text_w-10") : QStringLiteral("y=10:x=w-text_w-10") + T;
    case 16: {
        // A moving coordinate takes the place of x, as in the corner styles;
        // appended behind the centring it would fuse into its divisor.
        const QString fixedY = randomise ? r(H - textH) : QStringLiteral("10");
        if (star)
            return y + fixedY + x + T;
        return y + fixedY + QStringLiteral(":x=(w-text_w)/2") + T;
    }
    default:
        return {};
    }
}

QString makeDrawText(const Settings &s, const QString &text, const QString &timing, int W, int H,
                     int textW, int textH, const Random &rnd)
{
    const int size = fontSizeValue(s.fontSize);
    if (s.style == kStyleTopBottom) {
        // Two filters, one a part: "|" only separates them and is never
        // drawn, nor is anything after a second "|". A missing part draws
        // nothing; the top one stays when both are missing, so that the
        // caller always gets a filter. The running clock has no "|": it
        // stands at the top.
        const QString top = text.section(u'|', 0, 0);
        const QString bottom = text.section(u'|', 1, 1);
        QStringList filters;
        // "A|B" gives two filters, "A" only the top, "|B" only the bottom, and "|" a top filter
        // with an empty text. The filters are joined by a comma, the graph's filter separator.
        if (!top.isEmpty() || bottom.isEmpty())
            filters << rebuilt(s.fontFile, top, kTopCentred, size, s.colour, s.opacity);
        if (!bottom.isEmpty())
            filters << rebuilt(s.fontFile, bottom, kBottomCentred, size, s.colour, s.opacity);
        return filters.join(u',');
    }
    const QString pos = ZimuPosExpr(s.style, s.randomise, W, H, textW, textH, timing, rnd);
    return rebuilt(s.fontFile, text, pos, size, s.colour, s.opacity);
}

QString wrapText(const QString &text, int n)
{
    if (text.isEmpty())
        return kCrLf;
    // An n below 1 counts as 1, so the loop always advances. For example, "abcde" with n = 2 gives
    // ab, cd and e, each followed by CR LF.
    const int per = qMax(1, n);
    const QList<uint> chars = text.toUcs4();
    QString out;
    for (qsizetype i = 0; i < chars.size(); i += per) {
        const qsizetype len = qMin<qsizetype>(per, chars.size() - i);
        out += QString::fromUcs4(reinterpret_cast<const char32_t *>(chars.constData() + i), len);
        out += kCrLf;
    }
    return out;
}

QString makeCenterZimu(const QString &filter, const QString &text, int W, int H,
                       const CentredSettings &s, const Measure &measure, const Random &rnd)
{
    const auto r = [&] { return rnd ? rnd() : 0.0; };
    if (s.base.style != kStyleCentred)
        return withText(filter, text, lineBreaks(text));

    // The most characters a line is tried with (10..60).
    const int chars = int(num::roundEven(50 * r() + 10));

    int size = fontSizeValue(s.base.fontSize);
    QString fontFile = s.base.fontFile;
    QString fontName = s.fontName;
    if (s.randomSize) {
        // A random size runs from 20 to 80. A font index that rounds up to count is pulled back to
        // the last entry, and only as many entries as the shorter list holds are used.
        size = int(num::roundEven(20 + 60 * r()));
        const int count = int(qMin(s.fontNames.size(), s.fontFiles.size()));
        if (count > 0) {
            int index = int(num::roundEven(count * r()));
            if (index >= count)
                index = count - 1;
            fontName = s.fontNames[index];
            fontFile = s.resolveFont ? s.resolveFont(s.fontFiles[index], fontName)
                                     : s.fontFiles[index];
        }
    }

    QString out;
    if (!s.randomSize) {
        out = withText(filter, text, lineBreaks(text));
    } else {
        const auto sizeOf = [&](const QString &caption) {
            return measure ? measure(caption, size, fontFile, fontName) : QSize();
        };
        const int limit = W - 20;

        // Characters a line takes: as many "国" as fit the width.
        QString caption;
        int n = chars;
        // Adding one 国 at a time finds n, the last count that still fits W - 20. If every count up
        // to chars fits, n stays at chars.
        for (int i = 1; i <= chars; ++i) {
            caption += kWide;
            if (sizeOf(caption).width() > limit) {
                n = i - 1;
                caption.chop(kWide.size());
                break;
            }
        }
        // With fewer than five per line, five are tried at sizes down to 40. If they still
        // overflow, or the size was already below 40, the size becomes 40 and the line four, three
        // or, failing both, two characters.
        if (n < 5) {
            n = 5;
            caption = kWide.repeated(5);
            while (sizeOf(caption).width() > limit && size >= 40)
                --size;
            if (size < 40) {
                size = 40;
                n = 2;
                for (int len : {4, 3}) {
                    caption = kWide.repeated(len);
                    if (sizeOf(caption).width() <= limit) {
                        n = len;
                        break;
                    }
                }
            }
        }
        if (caption.isEmpty())
            caption = kWide;

        // Lines: lower the size until they fit the height (not below 1).
        const bool clock = text == kClockText;
        const qsizetype length = clock ? 1 : text.toUcs4().size();
        // 23 characters at n = 10 give 2.3 + 0.5 = 2.8, so 3 lines. 20 characters give exactly
        // 2.5, which rounds to even: 2 lines.
        const double lines = double(num::roundEven(double(length) / n + 0.5));
        if (num::roundEven(lines * sizeOf(caption).height()) >= H - 20) {
            while (lines * sizeOf(caption).height() > H - 20 && size > 1)
                --size;
        }
        int lineH = int(num::roundEven(sizeOf(caption).height()));

        // The running clock is one expansion: it is never cut.
        QString wrapped;
        if (clock) {
            wrapped = kClockText;
        } else {
            QString plain = text;
            plain.remove(QStringLiteral("\\n"));
            wrapped = wrapText(plain, n);
        }
        // Each wrapped line ends in CR LF and counts twice here. So 3 lines give breaks = 6, and
        // the room below subtracts 7 line heights.
        const int breaks = clock ? 0 : int(wrapped.count(kCrLf)) * 2;

        QString pos = QStringLiteral("y=5:x=(w-text_w)/2");
        // Without randomise, the text sits 5 pixels from the top. With it, H = 720, lineH = 40 and
        // 6 breaks leave a room of 440, and y = floor(440 × r + 5) lies from 5 to 444. A room at
        // or below 0 first lowers the size until the room is no longer negative or the size
        // reaches 1.
        if (s.base.randomise) {
            const auto room = [&] { return H - (breaks + 1) * lineH; };
            qint64 y = num::roundEven(room());
            if (y <= 0) {
                do {
                    if (size <= 1)
                        break;
                    --size;
                    lineH = int(num::roundEven(sizeOf(caption).height()));
                    y = num::roundEven(room());
                } while (y < 0);
            }
            y = qint64(std::floor(double(room()) * r() + 5));
            if (y < 0)
                y = 0;
            pos = QStringLiteral("y=") + QString::number(y) + QStringLiteral(":x=(w-text_w)/2");
        }
        out = rebuilt(fontFile, wrapped, pos, size, s.base.colour, s.base.opacity);
    }
    // Every path ends with a box in the text colour at alpha 0, so the box is present in the
    // output but never visible.
    return out + QStringLiteral(":box=1:boxcolor=") + s.base.colour + QStringLiteral("@0");
}

} // namespace drawtext
