// Output names of a batch: free names for clashes, names too long.
#include <gtest/gtest.h>

#include <QDir>
#include <QSet>

#include "batch/output_names.h"
#include "batch/pair_loop.h"
#include "support/media_fixtures.h"

using namespace batch;

TEST(OutputNames, AClashTakesTheFirstFreeNumberedName)
{
    QSet<QString> taken;
    auto isTaken = [&](const QString &p) { return taken.contains(p); };
    const QString o = QStringLiteral("/out/fg_same_bg_ref.mp4");
    EXPECT_EQ(freeOutputPath(o, isTaken), o);
    taken << o;
    EXPECT_EQ(freeOutputPath(o, isTaken), QStringLiteral("/out/fg_same_bg_ref(2).mp4"));
    taken << QStringLiteral("/out/fg_same_bg_ref(2).mp4");
    EXPECT_EQ(freeOutputPath(o, isTaken), QStringLiteral("/out/fg_same_bg_ref(3).mp4"));
    // Dots inside the name stay with it; only the suffix follows the number.
    taken << QStringLiteral("/out/a.b_c.d.mp4");
    EXPECT_EQ(freeOutputPath(QStringLiteral("/out/a.b_c.d.mp4"), isTaken),
              QStringLiteral("/out/a.b_c.d(2).mp4"));
    EXPECT_EQ(freeOutputPath(o, {}), o);
}

TEST(OutputNames, NamesTheFileSystemCannotHold)
{
    const QString dir = fixtures::freshDir(QStringLiteral("names"));
    EXPECT_FALSE(fileNameTooLong(dir, QString(255, u'a')));
    EXPECT_TRUE(fileNameTooLong(dir, QString(256, u'a')));
    // Bytes count, not characters: 85 Chinese characters are 255 bytes.
    EXPECT_FALSE(fileNameTooLong(dir, QString(85, QChar(0x89C6))));
    EXPECT_TRUE(fileNameTooLong(dir, QString(86, QChar(0x89C6))));
    // A folder not made yet is asked about through its parent.
    EXPECT_TRUE(fileNameTooLong(dir + QStringLiteral("/new/er"), QString(300, u'a')));
    EXPECT_EQ(firstNameTooLong(dir, {QStringLiteral("a.mp4"), QString(260, u'b'), QString(270, u'c')}),
              QString(260, u'b'));
    EXPECT_EQ(firstNameTooLong(dir, {QStringLiteral("a.mp4")}), QString());
}

TEST(OutputNames, TheNamesOfARunThatTheCheckLooksAt)
{
    const QStringList fores = {QStringLiteral("f"), QStringLiteral("longer fore"), QStringLiteral("前景")};
    const QStringList backs = {QStringLiteral("b1"), QStringLiteral("背景背景")};
    // Any foreground with any background: the longest of each (in bytes).
    for (int mode : {0, 3})
        EXPECT_EQ(pairOutputNames(mode, fores, backs), QStringList{QStringLiteral("longer fore_背景背景.mp4")});
    // Job mode 1: the pairs it makes, (1,1) and (2,2).
    EXPECT_EQ(pairOutputNames(1, fores, backs),
              (QStringList{QStringLiteral("f_b1.mp4"), QStringLiteral("longer fore_背景背景.mp4")}));
    EXPECT_TRUE(pairOutputNames(0, {}, backs).isEmpty());
}
