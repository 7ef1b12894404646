#pragma once
// Installing an update package: its files are unpacked into a staging
// folder inside the program folder, then moved into place by renames. Every
// rename is noted, so that any failure, up to a restart that cannot start,
// puts the program folder back exactly as it was.
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace update {

class PackageInstall
{
public:
    // `programFile` is the program's own file name in `programDir`; the
    // package must carry a file of that name.
    PackageInstall(const QString &programDir, const QString &programFile);
    // A swap neither kept nor undone is undone.
    ~PackageInstall();
    PackageInstall(const PackageInstall &) = delete;
    PackageInstall &operator=(const PackageInstall &) = delete;

    // Unpacks the RAR (or RAR5) archive `package` into the staging folder:
    // every file under its base name alone, folders skipped. A link, a
    // device or a nameless entry, an entry named like the old program's
    // backup, a damaged archive or one without the program file refuses the
    // whole package (false, nothing left behind).
    bool unpack(const QString &package);
    // Moves the unpacked files into the program folder: a replaced file
    // goes into the staging folder, the program file becomes the backup
    // (backupFileName), whose earlier copy goes into the staging folder too.
    // False when a rename fails; everything is then put back.
    bool swap();
    // Puts back what swap() moved and removes the staging folder.
    void rollback();
    // Keeps the new files: removes the staging folder with the files they
    // replaced.
    void commit();

    // Why the last step failed (for the tests; the user sees one message).
    QString error() const { return m_error; }
    // The base names unpacked, in archive order.
    QStringList files() const { return m_files; }
    // The staging folder (empty before unpack and after commit/rollback).
    QString stagingDir() const { return m_staging; }

private:
    bool fail(const QString &why);
    bool move(const QString &from, const QString &to);
    void removeStaging();

    QString m_dir;
    QString m_program;
    QString m_staging;
    QString m_error;
    QStringList m_files;
    std::vector<std::pair<QString, QString>> m_journal;
    bool m_swapped = false;
};

} // namespace update
