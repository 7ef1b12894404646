#include "textoverlay/font_match.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <fontconfig/fontconfig.h>

namespace fonts {

namespace {

QString fcString(FcPattern *p, const char *object, int n)
{
    FcChar8 *s = nullptr;
    if (FcPatternGetString(p, object, n, &s) != FcResultMatch || !s)
        return {};
    return QString::fromUtf8(reinterpret_cast<const char *>(s));
}

FontMatch matchUncached(const QString &name)
{
    FontMatch m;
    if (!FcInit())
        return m;
    FcPattern *pat = FcPatternCreate();
    const QByteArray utf8 = name.toUtf8();
    if (!name.isEmpty())
        FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8 *>(utf8.constData()));
    // The program's texts are Chinese: among fonts that are not the named
    // one, prefer those that can show them.
    FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8 *>("zh-cn"));
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res = FcResultNoMatch;
    FcPattern *found = FcFontMatch(nullptr, pat, &res);
    if (found) {
        m.family = fcString(found, FC_FAMILY, 0);
        m.file = fcString(found, FC_FILE, 0);
        for (int i = 0;; ++i) {
            const QString fam = fcString(found, FC_FAMILY, i);
            if (fam.isEmpty())
                break;
            if (fam.compare(name, Qt::CaseInsensitive) == 0) {
                m.exact = true;
                m.family = fam;
                break;
            }
        }
        FcPatternDestroy(found);
    }
    FcPatternDestroy(pat);
    return m;
}

} // namespace

FontMatch matchFont(const QString &name)
{
    static QMutex mutex;
    static QHash<QString, FontMatch> cache;
    QMutexLocker lock(&mutex);
    auto it = cache.constFind(name);
    if (it != cache.constEnd())
        return *it;
    const FontMatch m = matchUncached(name);
    cache.insert(name, m);
    return m;
}

bool fileHasChineseGlyphs(const QString &file)
{
    if (file.isEmpty() || !FcInit())
        return false;
    const QByteArray path = file.toUtf8();
    int count = 0;
    FcBlanks *blanks = nullptr;
    FcPattern *p = FcFreeTypeQuery(reinterpret_cast<const FcChar8 *>(path.constData()), 0,
                                   blanks, &count);
    if (!p)
        return false;
    bool has = false;
    FcCharSet *cs = nullptr;
    if (FcPatternGetCharSet(p, FC_CHARSET, 0, &cs) == FcResultMatch && cs)
        has = FcCharSetHasChar(cs, 0x4E2D) && FcCharSetHasChar(cs, 0x6587); // 中 文
    FcPatternDestroy(p);
    return has;
}

} // namespace fonts
