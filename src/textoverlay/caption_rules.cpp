/*
 * Text rules for the caption and subtitle settings: splitting a caption box into lines, picking
 * the previewed line from a random number, clamping the band value, cutting subtitle text,
 * checking the top-and-bottom pair and reading a colour row. previewLine chains captionElements
 * and previewLineIndex, and topBottomText cuts each part with leftChars.
 */
#include "textoverlay/caption_rules.h"

#include <cmath>

#include "platform/numbers.h"

namespace captions {

QStringList captionElements(const QString &text)
{
    if (text.isEmpty())
        return {};
    QString t = text;
    // CR LF is replaced before a lone CR, so a CR LF break becomes one LF rather than two, which
    // would add an empty element.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    return t.split(u'\n');
}

int previewLineIndex(int count, double r)
{
    if (count <= 0)
        return -1;
    const int u = count - 1;
    // With count 4 (three lines and a closing break), u is 3 and r = 0.7 gives floor(0.7 × 2) = 1.
    // With count 1 the factor is -1, so any r above 0 floors to -1 and qBound lifts it to 0.
    const int index = int(std::floor(r * double(u - 1)));
    return qBound(0, index, u);
}

std::optional<QString> previewLine(const QString &text, double r)
{
    const QStringList elements = captionElements(text);
    const int i = previewLineIndex(int(elements.size()), r);
    if (i < 0)
        return std::nullopt;
    QString line = elements[i];
    line.replace(QStringLiteral("\\r"), QStringLiteral("\n"));
    return line;
}

QString correctedBandText(const QString &text)
{
    double v = num::leadingNumber(text);
    if (v < 5)
        v = 5;
    if (v > 100)
        v = 100;
    return num::shortest(v);
}

QString leftChars(const QString &text, int n)
{
    if (text.size() <= n)
        return text;
    int cut = n;
    // Cutting at a high surrogate steps back one unit, so the result may be n - 1 units long.
    if (cut > 0 && text[cut - 1].isHighSurrogate())
        --cut;
    return text.left(cut);
}

QString topBottomText(const QString &text, bool *missingBar)
{
    if (missingBar)
        *missingBar = false;
    if (!text.contains(u'|')) {
        if (missingBar)
            *missingBar = true;
        return kDefaultPair;
    }
    const QStringList parts = text.split(u'|');
    const QString top = parts.value(0).trimmed();
    const QString bottom = parts.value(1).trimmed();
    if (top.isEmpty() || bottom.isEmpty())
        return kDefaultPair;
    return leftChars(top, 30) + u'|' + leftChars(bottom, 30);
}

std::optional<QColor> colourFromTriple(const QString &text)
{
    const QStringList parts = text.split(u',');
    if (parts.size() != 3)
        return std::nullopt;
    int rgb[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        rgb[i] = parts[i].trimmed().toInt(&ok);
        if (!ok || rgb[i] < 0 || rgb[i] > 255)
            return std::nullopt;
    }
    return QColor(rgb[0], rgb[1], rgb[2]);
}

} // namespace captions
