/*
 * Builds the font choices the program offers and maps font names to files through matchFont.
 * fixedTable turns a built-in list of display names into name and file pairs. fileOfFamily returns
 * a file only for an exact family match. screenFamilies lists the installed families without the
 * vertical variants.
 */
#include "app/font_table.h"

#include <QFontDatabase>

namespace fonts {
namespace {

bool isChineseName(const QString &name)
{
    // Any character at or above U+2E80, where the CJK blocks begin, marks the name as Chinese. One
    // such character is enough.
    for (const QChar c : name)
        if (c.unicode() >= 0x2E80)
            return true;
    return false;
}

} // namespace

QList<Entry> fixedTable()
{
    // Shown names as the program has always offered them; the upper-case
    // names are Chinese faces known by their Windows file names.
    struct Fixed
    {
        const char *shown;
        bool chinese;
    };
    static const Fixed table[] = {
        {"arial", false},         {"SIMYOU", true},        {"verdana", false},
        {"Times New Roman", false}, {"华文新魏", true},    {"华文行楷", true},
        {"华文细黑", true},       {"华文隶书", true},       {"华文楷体", true},
        {"华文琥珀", true},       {"华文仿宋", true},       {"宋体", true},
        {"黑体", true},           {"华文彩云", true},       {"微软雅黑", true},
        {"楷体_GB2312", true},    {"楷体", true},           {"方正姚体", true},
        {"方正兰亭超细黑简体", true}, {"仿宋_GB2312", true}, {"仿宋", true},
    };
    QList<Entry> out;
    for (const Fixed &f : table) {
        const QString shown = QString::fromUtf8(f.shown);
        // A name asks for Chinese glyphs when the table flags it or when it contains CJK
        // characters. The flag therefore matters only for Latin-spelled names such as SIMYOU.
        out.append({shown, matchFont(shown, f.chinese || isChineseName(shown)).file});
    }
    return out;
}

QString fileOfFamily(const QString &family)
{
    const FontMatch m = matchFont(family, false);
    // A substitute match gives an empty file, so the caller can tell an installed family from a
    // fallback.
    return m.exact ? m.file : QString();
}

QStringList screenFamilies()
{
    QStringList out;
    for (const QString &f : QFontDatabase::families())
        if (!f.startsWith(u'@'))
            out << f;
    return out;
}

} // namespace fonts
