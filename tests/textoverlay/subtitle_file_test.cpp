// Reading the user's subtitle text file: decoded in memory, never written.
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/media_fixtures.h"
#include "textoverlay/font_match.h"
#include "textoverlay/subtitle_file.h"

using namespace subtitles;

namespace {

const QString kText = QString::fromUtf8("第一行字幕\r\n第二行 subtitle\r\n第三行");

} // namespace

// Writes a UTF-16LE file with a byte order mark, reads it, then compares its bytes and its
// modification time with those taken before the read.
TEST(SubtitleFile, ReadingNeverChangesTheFile)
{
    const QString dir = fixtures::freshDir(QStringLiteral("subfile"));
    const QString path = dir + QStringLiteral("/字幕.txt");
    QStringEncoder utf16(QStringEncoder::Utf16LE);
    // The little-endian byte order mark comes first, then the encoded text.
    const QByteArray bytes = QByteArray("\xFF\xFE") + QByteArray(utf16.encode(kText));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Taken before the read, so any rewrite by the reader would change it.
    const QDateTime before = QFileInfo(path).lastModified();
    const SubtitleLines f = readSubtitleFile(path);
    EXPECT_EQ(f.status, textfiles::Status::Ok);
    EXPECT_EQ(f.lines, asLines(kText));
    QFile back(path);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), bytes);
    EXPECT_EQ(QFileInfo(path).lastModified(), before);

    // A path that does not exist and a directory give two different statuses, Missing and
    // Unreadable.
    EXPECT_EQ(readSubtitleFile(dir + QStringLiteral("/none.txt")).status,
              textfiles::Status::Missing);
    EXPECT_EQ(readSubtitleFile(dir).status, textfiles::Status::Unreadable);
    // Bytes that are no clean text are refused.
    const QString broken = dir + QStringLiteral("/broken.txt");
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Four raw bytes that readSubtitleFile must refuse as NotText and return no lines for.
        f.write(QByteArray("\xD6\xD0\x81\x20", 4));
    }
    EXPECT_EQ(readSubtitleFile(broken).status, textfiles::Status::NotText);
    EXPECT_TRUE(readSubtitleFile(broken).lines.isEmpty());
    EXPECT_EQ(asLines(kText), QString::fromUtf8("第一行字幕\n第二行 subtitle\n第三行"));
}

// The fifo is created with mode 0600, and both calls must come back with no Chinese glyphs and an
// empty family.
TEST(FontMatch, APipeInAFontsPlaceIsNoFont)
{
    // Asking about it must not wait for a writer that never comes.
    const QString pipe = fixtures::freshDir(QStringLiteral("match-pipe")) + QStringLiteral("/pipe.ttc");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_FALSE(fonts::hasChineseGlyphs(pipe));
    EXPECT_EQ(fonts::familyOfFile(pipe), QString());
}

TEST(FontMatch, NamesResolveToInstalledFontsThatShowChinese)
{
    // A Windows font name nobody installed here still gives a font with
    // Chinese glyphs.
    for (const char *name : {"黑体", "微软雅黑", "楷体_GB2312"}) {
        // matchFont returns a family, a file and an exact flag; each name must lead to an existing
        // file with Chinese glyphs.
        const fonts::FontMatch m = fonts::matchFont(QString::fromUtf8(name));
        ASSERT_FALSE(m.family.isEmpty()) << name;
        EXPECT_TRUE(QFileInfo::exists(m.file)) << name;
        EXPECT_TRUE(fonts::hasChineseGlyphs(m.file)) << name;
    }
    const fonts::FontMatch dejavu = fonts::matchFont(QStringLiteral("DejaVu Sans"));
    // An installed family name matches exactly and keeps its own name.
    EXPECT_TRUE(dejavu.exact);
    EXPECT_EQ(dejavu.family, QStringLiteral("DejaVu Sans"));
    EXPECT_FALSE(fonts::hasChineseGlyphs(dejavu.file));
}
