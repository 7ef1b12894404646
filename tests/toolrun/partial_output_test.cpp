// The hidden names outputs are written under, their commit and drop, and
// the sweep of what a killed run left.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "imaging/picture_io.h"
#include "support/media_fixtures.h"
#include "support/partial_checks.h"
#include "toolrun/partial_output.h"

namespace {

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

TEST(PartialOutput, TheHiddenNameLiesBesideTheOutputAndKeepsItsExtension)
{
    struct Row
    {
        QString finalPath;
        QString suffix;
        int pictureCode;
    };
    const Row rows[] = {
        {QStringLiteral("/out/fa_ba.mp4"), QStringLiteral(".mp4"), pictureio::Png},
        {QStringLiteral("/out/fa/fa(0001).jpg"), QStringLiteral(".jpg"), pictureio::Jpeg},
        {QStringLiteral("/out/mix(00001).jpg"), QStringLiteral(".jpg"), pictureio::Jpeg},
        // A final name holding ".jp" before its extension: the hidden name
        // asks for the format of its extension only.
        {QStringLiteral("/out/a.jpeg.mp4"), QStringLiteral(".mp4"), pictureio::Png},
        {QStringLiteral("/out/照片 1-2.bmp"), QStringLiteral(".bmp"), pictureio::Bmp},
        {QStringLiteral("/out/noext"), QString(), pictureio::Png},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.finalPath.toStdString());
        const QString part = partialout::partPath(r.finalPath);
        const QFileInfo fi(part);
        EXPECT_EQ(fi.path(), QFileInfo(r.finalPath).path());
        EXPECT_TRUE(fi.fileName().startsWith(QStringLiteral(".tandemix-part-")));
        EXPECT_TRUE(fi.fileName().endsWith(r.suffix));
        EXPECT_EQ(pictureio::pictureCodeForName(part), r.pictureCode);
        EXPECT_TRUE(partialout::isPartName(fi.fileName()));
        // Every output has a name of its own.
        EXPECT_EQ(part, partialout::partPath(r.finalPath));
    }
    EXPECT_NE(partialout::partPath(QStringLiteral("/out/1-1.mp4")), partialout::partPath(QStringLiteral("/out/1-2.mp4")));
    EXPECT_NE(partialout::partPath(QStringLiteral("/out/a.mp4")), partialout::partPath(QStringLiteral("/out/a(2).mp4")));
    // A name near the file system's limit gives a short hidden name.
    const QString longName = QStringLiteral("/out/") + QString(240, u'名') + QStringLiteral(".mp4");
    EXPECT_LT(QFile::encodeName(QFileInfo(partialout::partPath(longName)).fileName()).size(), 40);
}

TEST(PartialOutput, OnlyOurNamesAreOurs)
{
    const QString ours = QFileInfo(partialout::partPath(QStringLiteral("/o/x.jpg"))).fileName();
    EXPECT_TRUE(partialout::isPartName(ours));
    EXPECT_TRUE(partialout::isPartName(u'.' + ours + QStringLiteral(".Ab12Cd"))); // the picture writer's own
    EXPECT_TRUE(partialout::isPartName(ours + QStringLiteral(".part")));
    EXPECT_TRUE(partialout::isPartName(QStringLiteral(".tandemix-part-0123456789abcdef")));
    for (const QString &name :
         {QStringLiteral("x.jpg"), QStringLiteral(".tandemix-part-notes.mp4"),
          QStringLiteral(".tandemix-part-0123456789ABCDEF.mp4"), QStringLiteral(".tandemix-part-0123456789abcde.mp4"),
          QStringLiteral(".tandemix-part-0123456789abcdefg.mp4"), QStringLiteral("tandemix-part-0123456789abcdef.mp4"),
          QStringLiteral("...tandemix-part-0123456789abcdef.mp4"), QStringLiteral(".x.jpg.Ab12Cd"),
          QStringLiteral("a.tandemix-part-0123456789abcdef.mp4"), QString()})
        EXPECT_FALSE(partialout::isPartName(name)) << name.toStdString();
}

TEST(PartialOutput, CommitRenamesOverTheFinalNameAndAFailedCommitLeavesNothing)
{
    const QString dir = fixtures::freshDir(QStringLiteral("commit"));
    const QString final = dir + QStringLiteral("/out.mp4");
    const QString part = partialout::partPath(final);

    // A new output.
    write(part, "first");
    ASSERT_TRUE(partialout::commit(part, final));
    EXPECT_EQ(bytesOf(final), QByteArray("first"));
    EXPECT_FALSE(QFileInfo::exists(part));

    // An output of an earlier run is replaced.
    write(part, "second");
    ASSERT_TRUE(partialout::commit(part, final));
    EXPECT_EQ(bytesOf(final), QByteArray("second"));

    // Nothing to commit.
    EXPECT_FALSE(partialout::commit(part, final));
    EXPECT_EQ(bytesOf(final), QByteArray("second"));

    // A folder of the output's name stays, and the hidden file goes.
    const QString taken = dir + QStringLiteral("/taken.mp4");
    ASSERT_TRUE(QDir().mkpath(taken + QStringLiteral("/inside")));
    const QString takenPart = partialout::partPath(taken);
    write(takenPart, "made");
    EXPECT_FALSE(partialout::commit(takenPart, taken));
    EXPECT_TRUE(QFileInfo(taken + QStringLiteral("/inside")).isDir());
    EXPECT_FALSE(QFileInfo::exists(takenPart));
}

TEST(PartialOutput, DropRemovesTheHiddenFileOnly)
{
    const QString dir = fixtures::freshDir(QStringLiteral("drop"));
    const QString final = dir + QStringLiteral("/kept.mp4");
    write(final, "an earlier result");
    const QString part = partialout::partPath(final);
    write(part, "cut short");
    partialout::drop(part);
    EXPECT_FALSE(QFileInfo::exists(part));
    // A final name handed over by mistake is not ours to remove.
    partialout::drop(final);
    EXPECT_EQ(bytesOf(final), QByteArray("an earlier result"));
    partialout::drop(part); // already gone
}

TEST(PartialOutput, TheSweepRemovesOurLeftoversAndNothingElse)
{
    const QString dir = fixtures::freshDir(QStringLiteral("sweep"));
    partialcheck::Planted planted;
    partialcheck::plant(dir, planted);
    // A leftover in a subfolder is that folder's sweep's business.
    const QString deeper = partialout::partPath(dir + QStringLiteral("/sub/left.mp4"));
    QDir().mkpath(dir + QStringLiteral("/sub"));
    write(deeper, "cut short");
    // A file of our name that a list holds is an input, not a leftover.
    const QString listed = partialout::partPath(dir + QStringLiteral("/listed.mp4"));
    write(listed, "an input");
    const QStringList removed = partialout::sweep(dir, {QDir::cleanPath(listed)});
    EXPECT_EQ(removed.size(), planted.ours.size());
    partialcheck::expectSwept(planted);
    EXPECT_TRUE(QFileInfo::exists(deeper));
    EXPECT_EQ(bytesOf(listed), QByteArray("an input"));
    EXPECT_TRUE(partialout::sweep(dir, {QDir::cleanPath(listed)}).isEmpty());
    EXPECT_TRUE(partialout::sweep(dir + QStringLiteral("/missing")).isEmpty());
    EXPECT_TRUE(partialout::sweep(QString()).isEmpty());
}
