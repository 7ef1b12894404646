// Unpacking an update package beside the program and swapping it in, and
// putting everything back when any step fails.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/rar_writer.h"
#include "update/package_install.h"
#include "update_fixtures.h"

using rar::Entry;

namespace {

// Each case gets a fresh temporary root with the program folder "prog", already filled by
// makeProgramFolder, and the package path beside it, so the package lies outside the folder being
// updated.
struct Folder
{
    QTemporaryDir root;
    QString dir = root.path() + "/prog";
    QString package = root.path() + "/Tandemix.rar";
    Folder() { updfix::makeProgramFolder(dir); }
    bool writePackage(const QByteArray &bytes) { return updfix::writeFile(package, bytes); }
};

} // namespace

TEST(PackageInstall, FilesLandFlatInTheProgramFolderWithTheirModes)
{
    Folder f;
    // This earlier backup holds other content, and after the swap it must hold the replaced
    // program, so an existing backup is overwritten rather than kept.
    updfix::writeFile(f.dir + "/Tandemix.exe.bak", "older program", 0755);
    ASSERT_TRUE(f.writePackage(updfix::samplePackage()));
    update::PackageInstall install(f.dir, "Tandemix");
    ASSERT_TRUE(install.unpack(f.package)) << install.error().toStdString();
    // Archive folders are dropped and each entry lands under the last part of its name:
    // "sub/a.txt", "../b.txt" and "/c.txt" give a.txt, b.txt and c.txt, and the folder entry "sub"
    // gives no file.
    EXPECT_EQ(install.files().join(u' ').toStdString(), "Tandemix VUDAvazur a.txt b.txt c.txt");
    const QString staging = install.stagingDir();
    // Staging sits inside the program folder, on the same file system, so the swap can move files
    // by rename.
    EXPECT_TRUE(staging.startsWith(f.dir + "/"));
    ASSERT_TRUE(install.swap()) << install.error().toStdString();
    // commit keeps the swap, and the first check below shows it also removes the staging folder.
    install.commit();

    EXPECT_FALSE(QFileInfo::exists(staging));
    EXPECT_EQ(updfix::readFile(f.dir + "/Tandemix"), "new program");
    EXPECT_EQ(updfix::readFile(f.dir + "/Tandemix.exe.bak"), "old program");
    EXPECT_EQ(updfix::readFile(f.dir + "/VUDAvazur"), "new worker");
    EXPECT_EQ(updfix::readFile(f.dir + "/a.txt"), "a");
    EXPECT_EQ(updfix::readFile(f.dir + "/b.txt"), "b");
    EXPECT_EQ(updfix::readFile(f.dir + "/c.txt"), "c");
    EXPECT_EQ(updfix::readFile(f.dir + "/settings-note.txt"), "kept");
    // Replaced files keep their mode; the program file runs; a new file
    // takes the archive's mode.
    EXPECT_EQ(updfix::modeOf(f.dir + "/Tandemix"), 0755);
    // VUDAvazur is 0644 in the archive but ends at 0750, the mode it had before; a.txt is new, so
    // its 0640 comes from the archive.
    EXPECT_EQ(updfix::modeOf(f.dir + "/VUDAvazur"), 0750);
    EXPECT_EQ(updfix::modeOf(f.dir + "/a.txt"), 0640);
    // Nothing outside the program folder, no folder from the archive.
    EXPECT_EQ(updfix::names(f.root.path()), "Tandemix.rar prog");
    EXPECT_EQ(updfix::names(f.dir),
              "Tandemix Tandemix.exe.bak VUDAvazur a.txt b.txt c.txt settings-note.txt");
}

TEST(PackageInstall, ANewProgramFileIsMadeRunnable)
{
    Folder f;
    QFile::remove(f.dir + "/Tandemix");
    // The entry path uses a backslash separator and mode 0640; it still lands as "Tandemix", and
    // because it is the program file it ends at 0750.
    ASSERT_TRUE(f.writePackage(rar::stored({{"bin\\Tandemix", "new", Entry::File, 0640}})));
    update::PackageInstall install(f.dir, "Tandemix");
    ASSERT_TRUE(install.unpack(f.package) && install.swap()) << install.error().toStdString();
    install.commit();
    EXPECT_EQ(updfix::modeOf(f.dir + "/Tandemix"), 0750);
    // With no old program file there is nothing to move aside, so no backup appears.
    EXPECT_FALSE(QFileInfo::exists(f.dir + "/Tandemix.exe.bak"));
}

TEST(PackageInstall, RollbackPutsTheFolderBackExactly)
{
    Folder f;
    // Backup and b.txt get unusual modes, so the snapshot, which records mode and content hash,
    // catches a restore that loses either one.
    updfix::writeFile(f.dir + "/Tandemix.exe.bak", "older program", 0700);
    updfix::writeFile(f.dir + "/b.txt", "old b", 0604);
    const auto before = updfix::snapshot(f.dir);
    ASSERT_TRUE(f.writePackage(updfix::samplePackage()));
    {
        update::PackageInstall install(f.dir, "Tandemix");
        ASSERT_TRUE(install.unpack(f.package) && install.swap());
        EXPECT_EQ(updfix::readFile(f.dir + "/b.txt"), "b");
        // rollback must put back b.txt's old content and mode, the old program and the old backup,
        // and remove the files the package added.
        install.rollback();
        EXPECT_EQ(updfix::snapshot(f.dir), before);
    }
    {
        // A swap neither kept nor undone is undone when the install goes.
        update::PackageInstall install(f.dir, "Tandemix");
        // Neither commit nor rollback is called; leaving the scope runs the destructor, which must
        // undo the swap just as rollback does.
        ASSERT_TRUE(install.unpack(f.package) && install.swap());
    }
    EXPECT_EQ(updfix::snapshot(f.dir), before);
}

TEST(PackageInstall, RefusedPackagesLeaveTheFolderAsItWas)
{
    const QByteArray good = updfix::samplePackage();
    QList<Entry> withLink = updfix::sampleEntries();
    withLink << Entry{"evil", "/etc/passwd", Entry::Link, 0777};
    QList<Entry> withDevice = updfix::sampleEntries();
    // 020644 carries POSIX file-type bits above the permission bits 0644, so this entry is not a
    // plain file.
    withDevice << Entry{"dev", {}, Entry::File, 020644};
    QList<Entry> nameless = updfix::sampleEntries();
    nameless << Entry{"", "x", Entry::File, 0644};
    QList<Entry> folderAsFile = updfix::sampleEntries();
    // A trailing slash names a folder although the entry claims to be a file.
    folderAsFile << Entry{"sub/", "x", Entry::File, 0644};
    QList<Entry> dotDot = updfix::sampleEntries();
    dotDot << Entry{"sub/..", "x", Entry::File, 0644};
    QList<Entry> backupName = updfix::sampleEntries();
    // This entry would clash with the backup name that the swap uses for the old program.
    backupName << Entry{"Tandemix.exe.bak", "x", Entry::File, 0644};
    QList<Entry> noProgram = updfix::sampleEntries();
    // Index 1 of sampleEntries is "Tandemix", so this package lacks the program file.
    noProgram.removeAt(1);

    struct Case
    {
        const char *name;
        QByteArray package;
        // A relative path, created with a file "inside" before the package is written; these cases
        // are expected to unpack and then fail at swap.
        const char *folderInTheWay; // a folder in the program folder
        bool unpacks;
    } cases[] = {
        {"link entry", rar::stored(withLink), nullptr, false},
        {"device entry", rar::stored(withDevice), nullptr, false},
        {"nameless entry", rar::stored(nameless), nullptr, false},
        {"file named like a folder", rar::stored(folderAsFile), nullptr, false},
        {"dot-dot entry", rar::stored(dotDot), nullptr, false},
        {"entry named like the backup", rar::stored(backupName), nullptr, false},
        {"no program file", rar::stored(noProgram), nullptr, false},
        {"empty archive", rar::stored({}), nullptr, false},
        {"not an archive", QByteArray("PK\x03\x04 this is no rar at all"), nullptr, false},
        {"cut archive", good.left(good.size() - 20), nullptr, false},
        {"folder named like an entry", good, "a.txt", true},
        {"folder named like the program", good, "Tandemix.d/../Tandemix", true},
    };
    for (const Case &c : cases) {
        Folder f;
        // The program file is written back only when no folder takes its place, so
        // "Tandemix.d/../Tandemix" leaves a folder where the program file would go.
        QFile::remove(f.dir + "/Tandemix");
        updfix::writeFile(f.dir + "/Tandemix.exe.bak", "older", 0755);
        if (c.folderInTheWay) {
            ASSERT_TRUE(QDir().mkpath(f.dir + "/" + c.folderInTheWay)) << c.name;
            updfix::writeFile(f.dir + "/" + c.folderInTheWay + "/inside", "x");
        } else {
            updfix::writeFile(f.dir + "/Tandemix", "old program", 0755);
        }
        // Taken after setup, so each refused case must leave the kind, mode and content of every
        // entry unchanged, backup included.
        const auto before = updfix::snapshot(f.dir);
        ASSERT_TRUE(f.writePackage(c.package)) << c.name;
        update::PackageInstall install(f.dir, "Tandemix");
        const bool unpacked = install.unpack(f.package);
        EXPECT_EQ(unpacked, c.unpacks) << c.name << ": " << install.error().toStdString();
        if (unpacked)
            EXPECT_FALSE(install.swap()) << c.name;
        // Every refusal, whether at unpack or at swap, must leave a non-empty error.
        EXPECT_FALSE(install.error().isEmpty()) << c.name;
        EXPECT_EQ(updfix::snapshot(f.dir), before) << c.name;
    }
}

TEST(PackageInstall, TheRunningProgramFileIsReplacedByARename)
{
    // A real executable is needed to run as the program, and the system sleep serves without a
    // build step.
    const QString sleeper = QStandardPaths::findExecutable("sleep");
    if (sleeper.isEmpty())
        GTEST_SKIP() << "no sleep program";
    Folder f;
    QFile::remove(f.dir + "/Tandemix");
    ASSERT_TRUE(QFile::copy(sleeper, f.dir + "/Tandemix"));
    const QByteArray running = updfix::readFile(f.dir + "/Tandemix");
    QProcess program;
    // It sleeps for 30 seconds, long enough for the swap below to run while the program file is in
    // use.
    program.start(f.dir + "/Tandemix", {"30"});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(f.writePackage(updfix::samplePackage()));
    update::PackageInstall install(f.dir, "Tandemix");
    EXPECT_TRUE(install.unpack(f.package) && install.swap()) << install.error().toStdString();
    install.commit();
    EXPECT_EQ(updfix::readFile(f.dir + "/Tandemix"), "new program");
    // The backup holds the running binary's bytes and the process still runs, so the old file was
    // moved aside by rename, not rewritten in place.
    EXPECT_EQ(updfix::readFile(f.dir + "/Tandemix.exe.bak"), running);
    EXPECT_EQ(program.state(), QProcess::Running);
    // Kill and wait, so no process outlives the temporary folder.
    program.kill();
    program.waitForFinished();
}
