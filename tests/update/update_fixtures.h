#pragma once
// Program folders, packages and version texts for the update tests.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>
#include <string>

#include "support/rar_writer.h"

namespace updfix {

// Writes `bytes` to `path` with `mode`; false when it could not.
bool writeFile(const QString &path, const QByteArray &bytes, int mode = 0644);
QByteArray readFile(const QString &path);
int modeOf(const QString &path);

// Every entry below `dir` (hidden ones and links included, links not
// followed) with its kind, mode and content hash.
std::map<std::string, std::string> snapshot(const QString &dir);
// The names in `dir` (hidden ones too), sorted, joined by blanks.
std::string names(const QString &dir);

// A program folder as installed: "Tandemix" and "VUDAvazur" (executable)
// and a file the update does not touch.
void makeProgramFolder(const QString &dir);

// The new program's files as a package: "Tandemix", "VUDAvazur",
// "sub/a.txt", "../b.txt", "/c.txt" and the folder "sub".
QList<rar::Entry> sampleEntries();
QByteArray samplePackage();

// A version text naming `package` by hash and size.
QByteArray versionText(const QByteArray &version, const QByteArray &package);

} // namespace updfix
