/*
 * Builds the fonts that drawtext filters and captions are drawn in, and measures multi-line text
 * in them. drawtextFont prefers the family inside a font file and registers that file with the
 * font database once per path. When that gives nothing, it falls back to the family matched for a
 * font name. captionFont converts points to pixels. measure gives the widest line and the height
 * of the stacked lines.
 */
#include "textoverlay/text_measure.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "platform/numbers.h"
#include "textoverlay/font_match.h"

namespace textmeasure {
namespace {

// The family to draw a font file with, made known to the font database
// once when the system's own list does not have it.
QString familyForFile(const QString &file)
{
    // Cache keyed by file path. An empty result (no family read, or a failed registration) is
    // cached as well, so each file is looked at only once.
    static QHash<QString, QString> known;
    const auto it = known.constFind(file);
    if (it != known.constEnd())
        return *it;
    QString family = fonts::familyOfFile(file);
    if (!family.isEmpty() && !QFontDatabase::families().contains(family)) {
        const int id = QFontDatabase::addApplicationFont(file);
        const QStringList added = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        // When the file registers under other family names, the first of them is used.
        family = added.contains(family) ? family : added.value(0);
    }
    known.insert(file, family);
    return family;
}

} // namespace

QFont drawtextFont(const QString &fontFile, const QString &fontName, int pixelSize, bool bold,
                   bool italic)
{
    QFont f;
    QString family = fontFile.isEmpty() ? QString() : familyForFile(fontFile);
    if (family.isEmpty())
        family = fonts::matchFont(fontName).family;
    if (!family.isEmpty())
        f.setFamily(family);
    f.setPixelSize(qMax(1, pixelSize));
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

QFont captionFont(const QString &name, double points, bool bold)
{
    QFont f;
    const QString family = fonts::matchFont(name).family;
    if (!family.isEmpty())
        f.setFamily(family);
    // 96/72 gives 4/3 pixel a point, so 12 points become 16 pixels. The clamp and the finiteness
    // check keep NaN or huge inputs within 1..4000.
    const double px = std::clamp(points * 96.0 / 72.0, 1.0, 4000.0);
    f.setPixelSize(int(num::roundEven(std::isfinite(px) ? px : 1.0)));
    f.setBold(bold);
    return f;
}

QSize measure(const QString &text, const QFont &font)
{
    const QFontMetricsF fm(font);
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    const QStringList lines = t.split(u'\n');
    double width = 0;
    for (const QString &line : lines)
        width = std::max(width, fm.horizontalAdvance(line));
    // The first line counts a full font height and each further line adds the line spacing, so
    // three lines are height + 2 × lineSpacing.
    const double height = fm.height() + (lines.size() - 1) * fm.lineSpacing();
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

} // namespace textmeasure
