#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <sys/stat.h>
#include <unistd.h>

#include "support/memory_peaks.h"
#include "support/media_fixtures.h"
#include "toolrun/text_files.h"

namespace {

QString writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    return path;
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// "你好，世界！喆堃" in GBK; the last two characters are not in GB2312, so a
// strict GB2312 reading would garble them.
const QByteArray kGbk = QByteArray::fromHex("c4e3bac3a3accac0bde7a3a186b488d2");
const QString kText = QStringLiteral("你好，世界！喆堃");

const QString kSubtitleText = QString::fromUtf8("第一行字幕\r\n第二行 subtitle\r\n第三行");

QByteArray encoded(const char *encoding, const QString &text)
{
    QStringEncoder enc(encoding);
    return enc.encode(text);
}

} // namespace

TEST(TextFiles, DetectBom)
{
    const QString dir = fixtures::freshDir(QStringLiteral("bom"));
    const std::pair<QByteArray, int> cases[] = {
        {QByteArray(), 0},
        {QByteArray("\xFF", 1), 0},
        {QByteArray("\xEF", 1), 0},
        {QByteArray("\xFF\xFE", 2), 1},
        {QByteArray("\xFF\xFE" "a\0", 4), 1},
        {QByteArray("\xFE\xFF", 2), 2},
        {QByteArray("\xFE\xFF\0a", 4), 2},
        {QByteArray("\xEF\xBB\xBF", 3), 3},
        {QByteArray("\xEF\xBB\xBFx", 4), 3},
        {QByteArray("\xEF\xBB", 2), 0},
        {QByteArray("\xEF\xBBx", 3), 0},
        {QByteArray("ab"), 0},
        {kGbk, 0},
    };
    int n = 0;
    for (const auto &[bytes, bom] : cases) {
        const QString path = writeBytes(dir + QStringLiteral("/f%1.txt").arg(n++), bytes);
        EXPECT_EQ(DetectBom(path), bom) << bytes.toHex().toStdString();
    }
    EXPECT_EQ(DetectBom(dir + QStringLiteral("/missing.txt")), 0);
    EXPECT_EQ(charsetForBom(0), "GB2312");
    EXPECT_EQ(charsetForBom(1), "Unicode");
    EXPECT_EQ(charsetForBom(2), "UnicodeBE");
    EXPECT_EQ(charsetForBom(3), "Utf-8");
}

TEST(TextFiles, ReadsTheSameChineseTextInEveryEncoding)
{
    const QString dir = fixtures::freshDir(QStringLiteral("read"));
    const QString text = kText + QStringLiteral("\r\n第二行 ABC 123\n");
    QByteArray le, be;
    for (const QChar c : text) {
        le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    const QByteArray gbk = kGbk + QByteArray("\r\n") +
                           QByteArray::fromHex("b5dab6fed0d0") + QByteArray(" ABC 123\n");
    const std::pair<const char *, QByteArray> files[] = {
        {"utf8-bom", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
        {"utf8-plain", text.toUtf8()},
        {"utf16le", QByteArray("\xFF\xFE") + le},
        {"utf16be", QByteArray("\xFE\xFF") + be},
        {"gbk", gbk},
    };
    for (const auto &[name, bytes] : files) {
        const QString path = writeBytes(dir + u'/' + QString::fromLatin1(name), bytes);
        bool ok = false;
        EXPECT_EQ(ReadTextFile(path, QStringLiteral("GB2312"), &ok), text) << name;
        EXPECT_TRUE(ok) << name;
    }
    bool ok = true;
    EXPECT_EQ(ReadTextFile(dir + QStringLiteral("/missing"), QString(), &ok), QString());
    EXPECT_FALSE(ok);
    EXPECT_EQ(ReadTextFile(writeBytes(dir + QStringLiteral("/empty"), QByteArray())), QString());
    // Bytes that are no clean text still give their best reading, and say so.
    ok = true;
    const QString broken = ReadTextFile(
        writeBytes(dir + QStringLiteral("/broken"), QByteArray("ab\xD6\xD0\x81\x20", 6)), QString(),
        &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(broken.startsWith(QStringLiteral("ab")));
}

TEST(TextFiles, WritesAndReadsBack)
{
    const QString dir = fixtures::freshDir(QStringLiteral("write"));
    const QString text = kText + QStringLiteral(" 😀\n第二行");
    const std::pair<const char *, int> sets[] = {
        {"GB2312", 0}, {"Unicode", 1}, {"UnicodeBE", 2}, {"Utf-8", 3}};
    for (const auto &[set, bom] : sets) {
        const QString path = dir + QStringLiteral("/out-") + QString::fromLatin1(set) +
                             QStringLiteral(".txt");
        writeBytes(path, QByteArray("old content that is longer than the new one ........"));
        ASSERT_TRUE(WriteTextFile(path, text, QString::fromLatin1(set))) << set;
        EXPECT_EQ(DetectBom(path), bom) << set;
        EXPECT_EQ(ReadTextFile(path), text) << set;
    }
    // "GB2312" text is written as GBK bytes that other programs read.
    const QString gb = dir + QStringLiteral("/gb.txt");
    ASSERT_TRUE(WriteTextFile(gb, kText, QStringLiteral("GB2312")));
    EXPECT_EQ(readBytes(gb), kGbk);
}

TEST(TextFiles, FailedWritesReportAndKeepTheFile)
{
    const QString dir = fixtures::freshDir(QStringLiteral("writefail"));
    const QString path = writeBytes(dir + QStringLiteral("/keep.txt"), QByteArray("keep me"));
    EXPECT_FALSE(WriteTextFile(path, kText, QStringLiteral("ISO-8859-1")));
    EXPECT_FALSE(WriteTextFile(path, kText, QStringLiteral("no-such-charset")));
    EXPECT_FALSE(WriteTextFile(path, kText, QString()));
    EXPECT_EQ(readBytes(path), QByteArray("keep me"));
    EXPECT_TRUE(WriteTextFile(path, QStringLiteral("plain"), QStringLiteral("ISO-8859-1")));
    EXPECT_EQ(readBytes(path), QByteArray("plain"));
    EXPECT_FALSE(WriteTextFile(dir + QStringLiteral("/no/such/folder/x.txt"), kText,
                               QStringLiteral("Utf-8")));
}

TEST(TextFiles, DecodesEachEncodingAndNamesIt)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        const char *encoding;
    };
    const Case cases[] = {
        {"UTF-8 with mark", QByteArray("\xEF\xBB\xBF") + kSubtitleText.toUtf8(), "UTF-8"},
        {"UTF-8 without mark", kSubtitleText.toUtf8(), "UTF-8"},
        {"UTF-16LE", QByteArray("\xFF\xFE") + encoded("UTF-16LE", kSubtitleText), "UTF-16LE"},
        {"UTF-16BE", QByteArray("\xFE\xFF") + encoded("UTF-16BE", kSubtitleText), "UTF-16BE"},
        {"GBK", encoded("GB18030", kSubtitleText), "GB18030"},
    };
    for (const Case &c : cases) {
        const textfiles::Decoded f = textfiles::decode(c.bytes);
        EXPECT_EQ(f.status, textfiles::Status::Ok) << c.name;
        EXPECT_EQ(f.text, kSubtitleText) << c.name;
        EXPECT_EQ(f.encoding, QString::fromLatin1(c.encoding)) << c.name;
    }
    // Plain ASCII is text in every encoding.
    EXPECT_EQ(textfiles::decode("line one\r\nline two").text,
              QStringLiteral("line one\r\nline two"));
    EXPECT_EQ(textfiles::decode(QByteArray()).status, textfiles::Status::Ok);
}

TEST(TextFiles, OnlyTheByteOrderMarkItselfIsDropped)
{
    // A U+FEFF after the mark is a character of the text (a file saved
    // twice with a mark, or text pasted from one): it stays.
    const QString feff(QChar(0xFEFF));
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QString text;
        const char *encoding;
    };
    const Case cases[] = {
        {"UTF-8 mark and text", QByteArray("\xEF\xBB\xBF" "a"), "a", "UTF-8"},
        {"UTF-8 mark, U+FEFF", QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF" "a"), feff + "a", "UTF-8"},
        {"UTF-8 mark, two U+FEFF", QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBF" "a"), feff + feff + "a",
         "UTF-8"},
        {"UTF-16LE mark, U+FEFF", QByteArray("\xFF\xFE\xFF\xFE" "a\0", 6), feff + "a", "UTF-16LE"},
        {"UTF-16BE mark, U+FEFF", QByteArray("\xFE\xFF\xFE\xFF\0a", 6), feff + "a", "UTF-16BE"},
        {"UTF-16LE mark, two U+FEFF", QByteArray("\xFF\xFE\xFF\xFE\xFF\xFE" "a\0", 8), feff + feff + "a",
         "UTF-16LE"},
        // GB18030 writes U+FEFF as its own mark; that one goes, as a mark.
        {"GB18030 mark, U+FEFF", QByteArray::fromHex("8431953384319533") + kGbk, feff + kText, "GB18030"},
    };
    for (const Case &c : cases) {
        const textfiles::Decoded d = textfiles::decode(c.bytes);
        EXPECT_EQ(d.status, textfiles::Status::Ok) << c.name;
        EXPECT_EQ(d.text, c.text) << c.name;
        EXPECT_EQ(d.encoding, QString::fromLatin1(c.encoding)) << c.name;
    }
}

TEST(TextFilesDeathTest, ASmallFileIsReadWithLittleMemory)
{
    // A file of a few bytes is read in room for a few bytes, not in room
    // for the largest file the reader takes. The child process may grow by
    // far less than that limit; a larger request fails there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString dir = fixtures::freshDir(QStringLiteral("small"));
    const QByteArray bytes = QByteArray("\xEF\xBB\xBF") + kSubtitleText.toUtf8();
    const QString path = writeBytes(dir + QStringLiteral("/字幕.txt"), bytes);
    static_assert(textfiles::kMaxTextFileBytes > 2 * 16 * 1024 * 1024);
    EXPECT_EXIT(
        {
            if (!memorypeaks::limitGrowth(16 * 1024))
                std::_Exit(2);
            QByteArray read;
            const bool good = textfiles::readBytes(path, read) == textfiles::Status::Ok && read == bytes &&
                              textfiles::read(path).text == kSubtitleText && ReadTextFile(path) == kSubtitleText;
            std::_Exit(good ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(TextFiles, AFileHoldingMoreThanItsMeasuredSizeIsReadOn)
{
    // The size measured before the reading is only a first guess: a list
    // another program is still writing holds more by the time it is read.
    // A kernel status file is such a file at once: a regular file whose
    // measured size is 0.
    const QString status = QStringLiteral("/proc/self/status");
    ASSERT_EQ(QFileInfo(status).size(), 0);
    QByteArray read;
    ASSERT_EQ(textfiles::readBytes(status, read), textfiles::Status::Ok);
    EXPECT_TRUE(read.startsWith("Name:")) << read.left(40).constData();
    EXPECT_TRUE(read.contains("\nVmSize:"));
}

TEST(TextFiles, StrictDecodingRefusesBytesThatAreNoText)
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
        EXPECT_EQ(textfiles::decode(bytes).status, textfiles::Status::NotText) << name;
}

TEST(TextFiles, HugeFilesAndPipesAreRefusedUnread)
{
    // A log or a video picked by mistake must not be pulled into memory
    // whole; a text file of this program's kind is a few kilobytes.
    const QString dir = fixtures::freshDir(QStringLiteral("huge"));
    const QString path = dir + QStringLiteral("/大 文件.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("line\n");
    ASSERT_TRUE(f.resize(textfiles::kMaxTextFileBytes + 1)); // sparse: no disk used
    f.close();
    EXPECT_EQ(textfiles::read(path).status, textfiles::Status::Unreadable);
    bool ok = true;
    EXPECT_EQ(ReadTextFile(path, QString(), &ok), QString());
    EXPECT_FALSE(ok);
    // A named pipe would block the reading until someone writes to it.
    const QString pipe = dir + QStringLiteral("/管道.txt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_EQ(textfiles::read(pipe).status, textfiles::Status::Unreadable);
    EXPECT_EQ(DetectBom(pipe), 0);
    // A link to a device passes QFileInfo::isFile() but never ends.
    const QString device = dir + QStringLiteral("/zero.txt");
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(device).constData()), 0);
    QByteArray bytes = "old";
    EXPECT_EQ(textfiles::readBytes(device, bytes), textfiles::Status::Unreadable);
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_EQ(textfiles::read(device).status, textfiles::Status::Unreadable);
    // Cut back to its text, the same file reads as ever.
    ASSERT_TRUE(QFile::resize(path, 5));
    EXPECT_EQ(ReadTextFile(path), QStringLiteral("line\n"));
}
