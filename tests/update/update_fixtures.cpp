/*
 * Helpers for the update tests that build a program folder and a sample package, write and read
 * files with exact modes, and capture a folder as a map from relative path to kind, octal mode and
 * SHA-256 of the content, so a case can compare snapshots taken before and after an install. The
 * version text puts the version, the package's hex hash and its size on three lines.
 */
#include "update_fixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <sys/stat.h>

namespace updfix {

bool writeFile(const QString &path, const QByteArray &bytes, int mode)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    // The mode is set with chmod after the write, so the process umask cannot change it; a failed
    // open or a short write returns false before the mode is touched.
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A missing file reads as an empty array, so it cannot be told apart from an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int modeOf(const QString &path)
{
    struct stat st;
    // lstat does not follow a link; the mask keeps the permission bits plus setuid, setgid and
    // sticky, and -1 means the path could not be examined.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

std::map<std::string, std::string> snapshot(const QString &dir)
{
    std::map<std::string, std::string> out;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        QString kind = S_ISDIR(st.st_mode) ? "dir" : S_ISLNK(st.st_mode) ? "link" : "file";
        // The mode is written in octal without a leading zero, so a file at 0604 gives "file 604"
        // followed by its content hash; folders and links carry no hash.
        QString what = kind + QStringLiteral(" %1").arg(st.st_mode & 07777, 0, 8);
        if (S_ISREG(st.st_mode))
            what += u' '
                    + QString::fromLatin1(
                        QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256).toHex());
        out[QDir(dir).relativeFilePath(path).toStdString()] = what.toStdString();
    }
    return out;
}

std::string names(const QString &dir)
{
    QStringList list = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                           | QDir::NoDotAndDotDot);
    list.sort();
    return list.join(u' ').toStdString();
}

void makeProgramFolder(const QString &dir)
{
    QDir().mkpath(dir);
    writeFile(dir + "/Tandemix", "old program", 0755);
    writeFile(dir + "/VUDAvazur", "old worker", 0750);
    writeFile(dir + "/settings-note.txt", "kept", 0600);
}

QList<rar::Entry> sampleEntries()
{
    using E = rar::Entry;
    // "../b.txt" and "/c.txt" check that names reaching outside the folder are flattened; index 1
    // is the program entry that cases remove or replace.
    return {
        {"sub", {}, E::Folder, 0755},
        {"Tandemix", "new program", E::File, 0644},
        {"VUDAvazur", "new worker", E::File, 0644},
        {"sub/a.txt", "a", E::File, 0640},
        {"../b.txt", "b", E::File, 0644},
        {"/c.txt", "c", E::File, 0644},
    };
}

QByteArray samplePackage()
{
    return rar::stored(sampleEntries());
}

QByteArray versionText(const QByteArray &version, const QByteArray &package)
{
    // For example "082", a newline, 64 lowercase hex digits, a newline, the size in decimal and a
    // final newline.
    return version + "\n" + QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex()
           + "\n" + QByteArray::number(package.size()) + "\n";
}

} // namespace updfix
