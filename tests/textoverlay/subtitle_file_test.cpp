// Reading the user's subtitle text file: decoded in memory, never written.
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <gtest/gtest.h>

#include "support/media_fixtures.h"
#include "textoverlay/font_match.h"
#include "textoverlay/subtitle_file.h"

using namespace subtitles;

namespace {

const QString kText = QString::fromUtf8("第一行字幕\r\n第二行 subtitle\r\n第三行");

QByteArray encoded(const char *encoding, const QString &text)
{
    QStringEncoder enc(encoding);
    return enc.encode(text);
}

} // namespace

TEST(SubtitleFile, DecodesEachEncodingWeRead)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        const char *encoding;
    };
    const Case cases[] = {
        {"UTF-8 with mark", QByteArray("\xEF\xBB\xBF") + kText.toUtf8(), "UTF-8"},
        {"UTF-8 without mark", kText.toUtf8(), "UTF-8"},
        {"UTF-16LE", QByteArray("\xFF\xFE") + encoded("UTF-16LE", kText), "UTF-16LE"},
        {"UTF-16BE", QByteArray("\xFE\xFF") + encoded("UTF-16BE", kText), "UTF-16BE"},
        {"GBK", encoded("GB18030", kText), "GB18030"},
    };
    for (const Case &c : cases) {
        const TextFile f = decodeText(c.bytes);
        EXPECT_EQ(f.status, TextFileStatus::Ok) << c.name;
        EXPECT_EQ(f.text, kText) << c.name;
        EXPECT_EQ(f.encoding, QString::fromLatin1(c.encoding)) << c.name;
    }
    // Plain ASCII is text in every encoding.
    EXPECT_EQ(decodeText("line one\r\nline two").text, QStringLiteral("line one\r\nline two"));
    EXPECT_EQ(decodeText(QByteArray()).status, TextFileStatus::Ok);
}

TEST(SubtitleFile, RefusesBytesThatAreNoText)
{
    const std::pair<const char *, QByteArray> cases[] = {
        // A lead byte of GBK followed by a byte no GBK character has.
        {"broken GBK", QByteArray("\xD6\xD0\x81\x20", 4)},
        // UTF-8 marked, with a byte that cannot occur in UTF-8.
        {"broken UTF-8 with mark", QByteArray("\xEF\xBB\xBF" "ab\xFF", 6)},
        // A UTF-16 file cut in the middle of a character.
        {"odd UTF-16", QByteArray("\xFF\xFE" "a\x00" "b", 5)},
        {"unpaired surrogate", QByteArray("\xFF\xFE\x00\xD8" "a\x00", 6)},
        {"binary", QByteArray("\x89PNG\r\n\x1A\n\x00\x00\x00\rIHDR", 16)},
    };
    for (const auto &[name, bytes] : cases)
        EXPECT_EQ(decodeText(bytes).status, TextFileStatus::NotText) << name;
}

TEST(SubtitleFile, ReadingNeverChangesTheFile)
{
    const QString dir = fixtures::freshDir(QStringLiteral("subfile"));
    const QString path = dir + QStringLiteral("/字幕.txt");
    const QByteArray bytes = QByteArray("\xFF\xFE") + encoded("UTF-16LE", kText);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const QDateTime before = QFileInfo(path).lastModified();
    const TextFile f = readTextFile(path);
    EXPECT_EQ(f.status, TextFileStatus::Ok);
    EXPECT_EQ(f.text, kText);
    QFile back(path);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), bytes);
    EXPECT_EQ(QFileInfo(path).lastModified(), before);

    EXPECT_EQ(readTextFile(dir + QStringLiteral("/none.txt")).status, TextFileStatus::Missing);
    EXPECT_EQ(readTextFile(dir).status, TextFileStatus::Unreadable);
    EXPECT_EQ(asLines(kText), QString::fromUtf8("第一行字幕\n第二行 subtitle\n第三行"));
}

TEST(FontMatch, NamesResolveToInstalledFontsThatShowChinese)
{
    // A Windows font name nobody installed here still gives a font with
    // Chinese glyphs.
    for (const char *name : {"黑体", "微软雅黑", "楷体_GB2312"}) {
        const fonts::FontMatch m = fonts::matchFont(QString::fromUtf8(name));
        ASSERT_FALSE(m.family.isEmpty()) << name;
        EXPECT_TRUE(QFileInfo::exists(m.file)) << name;
        EXPECT_TRUE(fonts::fileHasChineseGlyphs(m.file)) << name;
    }
    const fonts::FontMatch dejavu = fonts::matchFont(QStringLiteral("DejaVu Sans"));
    EXPECT_TRUE(dejavu.exact);
    EXPECT_EQ(dejavu.family, QStringLiteral("DejaVu Sans"));
    EXPECT_FALSE(fonts::fileHasChineseGlyphs(dejavu.file));
}
