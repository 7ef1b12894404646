#include "app/font_table.h"

#include <QFile>
#include <QFontDatabase>
#include <QHash>

#include <fontconfig/fontconfig.h>

namespace fonts {
namespace {

struct Match
{
    QString file;
    QStringList families;
};

// The installed font that fontconfig picks for a family name, optionally
// asking for one that covers Simplified Chinese.
Match match(const QString &family, bool chinese)
{
    Match out;
    if (!FcInit())
        return out;
    FcPattern *pat = FcPatternCreate();
    const QByteArray name = family.toUtf8();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8 *>(name.constData()));
    if (chinese)
        FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8 *>("zh-cn"));
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcPattern *found = FcFontMatch(nullptr, pat, &result);
    if (found) {
        FcChar8 *file = nullptr;
        if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file)
            out.file = QString::fromUtf8(reinterpret_cast<const char *>(file));
        FcChar8 *fam = nullptr;
        for (int i = 0; FcPatternGetString(found, FC_FAMILY, i, &fam) == FcResultMatch; ++i)
            out.families << QString::fromUtf8(reinterpret_cast<const char *>(fam));
        FcPatternDestroy(found);
    }
    FcPatternDestroy(pat);
    return out;
}

bool isChineseName(const QString &name)
{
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
        out.append({shown, match(shown, f.chinese || isChineseName(shown)).file});
    }
    return out;
}

QString fileOfFamily(const QString &family)
{
    const Match m = match(family, false);
    for (const QString &f : m.families)
        if (f.compare(family, Qt::CaseInsensitive) == 0)
            return m.file;
    return {};
}

bool hasChineseGlyphs(const QString &file)
{
    static QHash<QString, bool> known;
    if (file.isEmpty())
        return false;
    const auto it = known.constFind(file);
    if (it != known.constEnd())
        return *it;
    bool has = false;
    if (FcInit()) {
        const QByteArray path = QFile::encodeName(file);
        int count = 0;
        FcBlanks *blanks = nullptr;
        FcPattern *p = FcFreeTypeQuery(reinterpret_cast<const FcChar8 *>(path.constData()), 0,
                                       blanks, &count);
        if (p) {
            FcCharSet *cs = nullptr;
            // "中" and "文": a face with both serves Chinese text.
            if (FcPatternGetCharSet(p, FC_CHARSET, 0, &cs) == FcResultMatch && cs)
                has = FcCharSetHasChar(cs, 0x4E2D) && FcCharSetHasChar(cs, 0x6587);
            FcPatternDestroy(p);
        }
    }
    known.insert(file, has);
    return has;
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
