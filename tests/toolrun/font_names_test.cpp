/*
 * Checks GetFontFamilyName against two sources. The first is the machine's real fonts, where the
 * name read must be one of the families fontconfig reports for the same file. The second is small
 * font files built byte by byte with chosen name records, which test which record wins by
 * platform, how string offsets are read, and that cut, wrongly versioned, missing or non-regular
 * files give an empty name. SwapLong and SwapInt are checked for in-place byte reversal.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QtEndian>

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include "support/media_fixtures.h"
#include "toolrun/font_names.h"

namespace {

struct InstalledFont
{
    QString file;
    QStringList families; // every family name fontconfig knows for face 0
};

// Fonts of this machine as fontconfig lists them.
QList<InstalledFont> installedFonts()
{
    QList<InstalledFont> out;
    // An empty pattern matches every font; the object set limits each result to file, family and
    // face index.
    FcPattern *pat = FcPatternCreate();
    FcObjectSet *os = FcObjectSetBuild(FC_FILE, FC_FAMILY, FC_INDEX, nullptr);
    FcFontSet *set = FcFontList(nullptr, pat, os);
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8 *file = nullptr;
        int index = 0;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
            continue;
        // Only the first face of each file is kept, so a collection is compared with the families
        // of its first face.
        FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
        if (index != 0)
            continue;
        InstalledFont f{QString::fromUtf8(reinterpret_cast<const char *>(file)), {}};
        FcChar8 *fam = nullptr;
        for (int n = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, n, &fam) == FcResultMatch; ++n)
            f.families << QString::fromUtf8(reinterpret_cast<const char *>(fam));
        out << f;
    }
    if (set)
        FcFontSetDestroy(set);
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    return out;
}

void checkFontOfKind(const QString &suffix)
{
    for (const InstalledFont &f : installedFonts()) {
        if (!f.file.endsWith(suffix, Qt::CaseInsensitive))
            continue;
        const QString name = GetFontFamilyName(f.file);
        // Any of fontconfig's names counts as a match, since the test does not fix which one the
        // reader picks.
        EXPECT_TRUE(f.families.contains(name))
            << f.file.toStdString() << " gave '" << name.toStdString() << "', fontconfig says "
            << f.families.join(u'|').toStdString();
        // Only the first file with the suffix is checked.
        return;
    }
    // A machine without such a font skips the test instead of failing it.
    GTEST_SKIP() << "no " << suffix.toStdString() << " font on this machine";
}

// A minimal font file: an offset table with one "name" table whose
// records are given, the strings stored after the records.
struct Record
{
    quint16 platform, encoding, language, nameId;
    QByteArray bytes;
    qint64 forcedOffset = -1; // store this string offset instead of the real one
};

QByteArray makeFont(const QList<Record> &records, quint32 version = 0x00010000,
                    int padBeforeStrings = 0)
{
    auto be16 = [](QByteArray &b, quint16 v) {
        b.append(char(v >> 8)).append(char(v & 0xFF));
    };
    auto be32 = [&](QByteArray &b, quint32 v) {
        be16(b, quint16(v >> 16));
        be16(b, quint16(v & 0xFFFF));
    };
    QByteArray name;
    // String storage begins after the six-byte name header and twelve bytes per record, which is
    // 18 for one record.
    const quint16 storage = quint16(6 + 12 * records.size());
    be16(name, 0);
    be16(name, quint16(records.size()));
    be16(name, storage);
    // Optional zero bytes before the first string let a test place a real string at a large
    // offset.
    QByteArray strings(padBeforeStrings, '\0');
    for (const Record &r : records) {
        be16(name, r.platform);
        be16(name, r.encoding);
        be16(name, r.language);
        be16(name, r.nameId);
        be16(name, quint16(r.bytes.size()));
        // The offset is written as 16 bits; both forced values the tests use, 40000 and 60000, fit
        // in it.
        be16(name, quint16(r.forcedOffset >= 0 ? r.forcedOffset : strings.size()));
        strings += r.bytes;
    }
    name += strings;
    QByteArray font;
    be32(font, version);
    be16(font, 1); // one table
    be16(font, 16);
    be16(font, 0);
    be16(font, 0);
    // The table offset of 28 written below is the 12-byte offset table plus this one 16-byte
    // directory entry.
    font += "name";
    be32(font, 0);  // checksum
    be32(font, 28); // the name table follows the directory
    be32(font, quint32(name.size()));
    return font + name;
}

QByteArray utf16be(const QString &s)
{
    QByteArray b;
    // Each UTF-16 code unit is written high byte first.
    for (const QChar c : s)
        b.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    return b;
}

QString writeFont(const QString &name, const QByteArray &bytes)
{
    const QString path = fixtures::freshDir(QStringLiteral("fonts")) + u'/' + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

} // namespace

TEST(FontNames, TrueTypeFileOfThisMachine)
{
    checkFontOfKind(QStringLiteral(".ttf"));
}

TEST(FontNames, CollectionOfThisMachine)
{
    checkFontOfKind(QStringLiteral(".ttc"));
}

TEST(FontNames, RecordsAreDecodedByPlatform)
{
    const QString chinese = QStringLiteral("测试字体");
    struct Case
    {
        const char *what;
        QList<Record> records;
        QString expected;
        int pad = 0;
    };
    // The Macintosh case expects its one-byte string even though a Windows record follows it. Of
    // the offset cases, 60000 points past the end of the file and is skipped, while 40000 is
    // backed by 40000 padding bytes and is read.
    const Case cases[] = {
        {"Windows record is UTF-16BE", {{3, 1, 0x804, 1, utf16be(chinese)}}, chinese},
        {"Unicode-platform record", {{0, 3, 0, 1, utf16be(QStringLiteral("Uni Font"))}},
         QStringLiteral("Uni Font")},
        {"Macintosh record first", {{1, 0, 0, 1, "Mac Font"}, {3, 1, 0x409, 1, utf16be(QStringLiteral("Win Font"))}},
         QStringLiteral("Mac Font")},
        {"other names and empty records are passed over",
         {{3, 1, 0x409, 2, utf16be(QStringLiteral("Regular"))},
          {3, 1, 0x409, 1, QByteArray()},
          {3, 1, 0x409, 1, utf16be(QStringLiteral("Family"))}},
         QStringLiteral("Family")},
        {"string beyond the file is skipped",
         {{3, 1, 0x409, 1, utf16be(QStringLiteral("Lost")), 60000},
          {3, 1, 0x409, 1, utf16be(QStringLiteral("Found"))}},
         QStringLiteral("Found")},
        {"string offsets above 32767 are unsigned",
         {{3, 1, 0x409, 1, utf16be(QStringLiteral("Far Away")), 40000}},
         QStringLiteral("Far Away"), 40000},
        {"no family record", {{3, 1, 0x409, 4, utf16be(QStringLiteral("Full"))}}, QString()},
    };
    int n = 0;
    for (const Case &c : cases) {
        // Each case gets its own file name from a running counter, so no case reads another's
        // file.
        QList<Record> recs = c.records;
        const QString path =
            writeFont(QStringLiteral("f%1.ttf").arg(n++), makeFont(recs, 0x00010000, c.pad));
        EXPECT_EQ(GetFontFamilyName(path), c.expected) << c.what;
    }
}

TEST(FontNames, DamagedFilesGiveNothing)
{
    const QByteArray good = makeFont({{3, 1, 0x409, 1, utf16be(QStringLiteral("Good"))}});
    // The uncut file is read first, so each empty result below comes from the cut alone.
    ASSERT_EQ(GetFontFamilyName(writeFont(QStringLiteral("good.ttf"), good)), "Good");
    // The good file is 54 bytes: 28 of header and directory, 18 of name header and record, and 8
    // of string. The cuts end inside the offset table, just after it, inside the directory, the
    // name header, the record and the string.
    for (int cut : {0, 5, 12, 20, 31, 40, int(good.size()) - 1}) {
        EXPECT_EQ(GetFontFamilyName(writeFont(QStringLiteral("cut%1.ttf").arg(cut), good.left(cut))),
                  QString())
            << cut;
    }
    // A version value other than makeFont's default is refused.
    EXPECT_EQ(GetFontFamilyName(writeFont(QStringLiteral("v2.ttf"),
                                          makeFont({{3, 1, 0x409, 1, utf16be(QStringLiteral("X"))}},
                                                   0x00020000))),
              QString());
    EXPECT_EQ(GetFontFamilyName(QStringLiteral("/no/such/font.ttf")), QString());
    // A collection header that points outside the file.
    QByteArray ttc("ttcf\0\1\0\0\0\0\0\1\x7F\xFF\xFF\xFF", 16);
    EXPECT_EQ(GetFontFamilyName(writeFont(QStringLiteral("bad.ttc"), ttc)), QString());
    // A pipe or a device in a font's place is no font, and is never opened
    // (its reading would never end or never start).
    const QString pipe = fixtures::freshDir(QStringLiteral("font-pipe")) + QStringLiteral("/pipe.ttf");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_EQ(GetFontFamilyName(pipe), QString());
    EXPECT_EQ(GetFontFamilyName(QStringLiteral("/dev/zero")), QString());
}

TEST(FontNames, Swaps)
{
    quint32 l = 0x01020304;
    // SwapLong reverses the four bytes in place, and SwapInt the two.
    SwapLong(l);
    EXPECT_EQ(l, 0x04030201u);
    quint16 s = 0x0102;
    SwapInt(s);
    EXPECT_EQ(s, 0x0201);
}
