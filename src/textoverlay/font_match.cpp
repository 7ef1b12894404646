#include "textoverlay/font_match.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <fontconfig/fontconfig.h>

#include "platform/folders.h"

namespace fonts {

namespace {

QString fcString(FcPattern *p, const char *object, int n)
{
    FcChar8 *s = nullptr;
    if (FcPatternGetString(p, object, n, &s) != FcResultMatch || !s)
        return {};
    return QString::fromUtf8(reinterpret_cast<const char *>(s));
}

FontMatch matchUncached(const QString &name, bool preferChinese)
{
    FontMatch m;
    if (!FcInit())
        return m;
    FcPattern *pat = FcPatternCreate();
    const QByteArray utf8 = name.toUtf8();
    if (!name.isEmpty())
        FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8 *>(utf8.constData()));
    // Among fonts that are not the named one, prefer those that can show
    // Chinese.
    if (preferChinese)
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

// The first face of a font file as fontconfig reads it; nullptr when the
// file is no font. The caller destroys it.
FcPattern *queryFace(const QString &file)
{
    // A pipe or a device in a font's place would hold the reading for ever.
    if (!folders::regularFileSize(file) || !FcInit())
        return nullptr;
    const QByteArray path = QFile::encodeName(file);
    int count = 0;
    return FcFreeTypeQuery(reinterpret_cast<const FcChar8 *>(path.constData()), 0, nullptr,
                           &count);
}

bool hasChineseGlyphsUncached(const QString &file)
{
    FcPattern *p = queryFace(file);
    if (!p)
        return false;
    bool has = false;
    FcCharSet *cs = nullptr;
    // "中" and "文": a face with both serves Chinese text.
    if (FcPatternGetCharSet(p, FC_CHARSET, 0, &cs) == FcResultMatch && cs)
        has = FcCharSetHasChar(cs, 0x4E2D) && FcCharSetHasChar(cs, 0x6587);
    FcPatternDestroy(p);
    return has;
}

QString familyOfFileUncached(const QString &file)
{
    FcPattern *p = queryFace(file);
    if (!p)
        return {};
    const QString family = fcString(p, FC_FAMILY, 0);
    FcPatternDestroy(p);
    return family;
}

QMutex &cacheMutex()
{
    static QMutex mutex;
    return mutex;
}

// A lookup made once per key: fontconfig's answers do not change while the
// program runs.
template <typename T, typename Compute>
T remembered(QHash<QString, T> &cache, const QString &key, Compute compute)
{
    QMutexLocker lock(&cacheMutex());
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    const T value = compute();
    cache.insert(key, value);
    return value;
}

} // namespace

FontMatch matchFont(const QString &name, bool preferChinese)
{
    static QHash<QString, FontMatch> cache;
    const QString key = (preferChinese ? QStringLiteral("zh:") : QStringLiteral("any:")) + name;
    return remembered(cache, key, [&] { return matchUncached(name, preferChinese); });
}

bool hasChineseGlyphs(const QString &file)
{
    static QHash<QString, bool> cache;
    return remembered(cache, file, [&] { return hasChineseGlyphsUncached(file); });
}

QString familyOfFile(const QString &file)
{
    static QHash<QString, QString> cache;
    return remembered(cache, file, [&] { return familyOfFileUncached(file); });
}

QString drawableFontFile(const QString &file, const QString &shownName)
{
    if (!file.isEmpty() && QFileInfo(file).isFile())
        return QFileInfo(file).absoluteFilePath();
    return matchFont(shownName).file;
}

} // namespace fonts
