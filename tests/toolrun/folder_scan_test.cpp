// The order a dropped folder is listed in, and folders reached twice.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "support/media_fixtures.h"
#include "toolrun/folder_scan.h"

using namespace medialist;

namespace {

// Creates the parent folders first, then writes one byte; a failed open ends the test.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// Makes the paths relative to root, so the expectations do not depend on where the fixture folder
// lives.
QStringList relative(const QString &root, const QStringList &paths)
{
    QStringList out;
    for (const QString &p : paths)
        out << QDir(root).relativeFilePath(p);
    return out;
}

} // namespace

TEST(FolderScan, DepthFirstInNaturalOrderWithoutHiddenEntries)
{
    const QString root = fixtures::freshDir(QStringLiteral("scan-order"));
    for (const char *f : {"b10.mp4", "b2.mp4", "a.txt", ".hidden.mp4", "sub2/y.mp4",
                          "sub2/deeper/z.mp4", "sub10/w.mp4", "sub1/x.mp4", ".cache/h.mp4"})
        touch(root + u'/' + QString::fromUtf8(f));

    // Without recursion only the top-level files come back, with hidden ones left out, in natural
    // order so that b2 comes before b10.
    EXPECT_EQ(relative(root, scanOrder(root, false)),
              (QStringList{"a.txt", "b2.mp4", "b10.mp4"}));
    // With recursion each folder's files come before its subfolders, sub1, sub2 and sub10 follow
    // natural order, sub2/deeper comes right after sub2's own file, and the hidden .cache is never
    // entered.
    EXPECT_EQ(relative(root, scanOrder(root, true)),
              (QStringList{"a.txt", "b2.mp4", "b10.mp4", "sub1/x.mp4", "sub2/y.mp4",
                           "sub2/deeper/z.mp4", "sub10/w.mp4"}));

    const FolderEntries e = readFolder(root);
    EXPECT_TRUE(e.opened);
    // readFolder lists subfolders in the same natural order; a missing path or a plain file
    // reports opened as false.
    EXPECT_EQ(relative(root, e.folders), (QStringList{"sub1", "sub2", "sub10"}));
    EXPECT_FALSE(readFolder(root + QStringLiteral("/nope")).opened);
    EXPECT_FALSE(readFolder(root + QStringLiteral("/b2.mp4")).opened);
}

TEST(FolderScan, SymbolicLinksNeverLeadIntoAFolderTwice)
{
    const QString root = fixtures::freshDir(QStringLiteral("scan-links"));
    touch(root + QStringLiteral("/top.mp4"));
    touch(root + QStringLiteral("/sub/inner.mp4"));
    touch(root + QStringLiteral("/other/o.mp4"));
    // A loop back to the top, and two more ways into "other".
    ASSERT_TRUE(QFile::link(root, root + QStringLiteral("/sub/loop")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/other"), root + QStringLiteral("/sub/again")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/other"), root + QStringLiteral("/zlink")));

    // other is listed once through its real path, although zlink and sub/again also lead there,
    // and the loop back to root adds nothing.
    const QStringList files = relative(root, scanOrder(root, true));
    EXPECT_EQ(files, (QStringList{"top.mp4", "other/o.mp4", "sub/inner.mp4"}));

    QSet<QString> visited;
    // enterFolder records a folder the first time and refuses it afterwards; the loop link
    // resolves to the root already recorded, and a missing folder is refused as well.
    EXPECT_TRUE(enterFolder(visited, root));
    EXPECT_FALSE(enterFolder(visited, root + QStringLiteral("/sub/loop")));
    EXPECT_FALSE(enterFolder(visited, root + QStringLiteral("/missing")));
}
