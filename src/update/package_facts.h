#pragma once
// What an update needs to know before it touches anything: the package the
// maker published (its hash and size, read from the version text), where
// the package is saved, and the texts the update shows.
#include <QByteArray>
#include <QString>
#include <optional>

namespace update {

// The package as published: its SHA-256 (32 bytes) and its size in bytes.
struct PackageFacts
{
    QByteArray sha256;
    qint64 size = 0;
};

// Lines 2 and 3 of a version text: the package's SHA-256 as 64 hex digits
// and its size in bytes as plain digits (above 0). Line 1 stays the
// version, so a program that reads only line 1 reads it as before. Blanks
// and a CR around a line do not count. Empty when either line is missing
// or not of that form.
std::optional<PackageFacts> packageFacts(const QByteArray &versionText);

// Whether the file at `path` is exactly the published package: its size,
// then its hash.
bool fileMatches(const QString &path, const PackageFacts &facts);

// Whether the program counts as installed under the program-files folder:
// on a system with the program-data folder, when `programFilesDir` occurs
// in `programDir` (letter case counts). An empty program-files folder
// never matches.
bool installedUnderProgramFiles(const QString &programDir, const QString &programFilesDir,
                                bool isWin7OrLater);
// Where the package is saved: the program folder, or the work folder when
// the program is installed under the program-files folder.
QString packagePath(const QString &programDir, const QString &workDir, bool underProgramFiles);

// The name the old program file is moved aside to ("Tandemix" and
// "Tandemix.exe" both give "Tandemix.exe.bak"); start-up after the restart
// deletes it.
QString backupFileName(const QString &programFile);

// The message after the package arrived, four lines.
QString completionMessage(bool underProgramFiles);
// The message for every update that could not be downloaded or installed.
QString failureMessage();

} // namespace update
