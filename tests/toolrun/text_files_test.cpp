#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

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
