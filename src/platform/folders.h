#pragma once
#include <QString>

#include <optional>

// Where the program keeps its files. These stand in for the Windows folders
// of the original design ("programdata", "temp", the program folder).
namespace folders {

// An environment variable looked up in any letter case ("programdata",
// "PROGRAMDATA", "ProgramData" ...); empty when none is set.
QString envAnyCase(const QString &name);

// Base of the work folder: $programdata when set, else the XDG data folder.
QString dataBase();
// The work folder: dataBase() + "/Velmora视频画中画输出" (not created here).
QString workDir();
// The temp folder ($temp in any case, else QDir::tempPath()), no trailing "/".
QString tempDir();
// The folder the program runs from, no trailing "/".
QString programDir();
// The program's own file name without folder ("Tandemix").
QString programFileName();

// The video tool: $TANDEMIX_FFMPEG, else "ffmpeg" found on PATH; empty when
// neither exists.
QString videoToolPath();

// Creates a folder and its parents; true when it exists afterwards.
bool makePath(const QString &path);

// The size of a regular file (a link to one included), nothing for anything
// else. QFileInfo::isFile() also holds for a device such as /dev/zero,
// whose reading never ends: files the program reads whole ask here first.
std::optional<qint64> regularFileSize(const QString &path);

} // namespace folders
