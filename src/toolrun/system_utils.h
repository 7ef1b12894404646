#pragma once
// Process, timing, file and folder utilities.
//
// Processes: the program asks only about its own children, registered under
// the image names the jobs use ("RorIredi.exe", "RorIredi64.exe",
// "RorIredi3.exe" ...). A process of the same name that another program
// started (a user's own ffmpeg) is never seen and never ended.
#include <QString>

class QWidget;

// Whether one of the program's own children of that image name runs (the
// name compared without letter case). With `moreThanOne`, whether at least
// two run.
bool IsProcessRunning(const QString &imageName, bool moreThanOne = false);

// Ends the first (oldest) of the program's own children of that image name,
// with its process group; true when there was one. It has ended when this
// returns. Further children of the same name keep running.
bool KillProcessByName(const QString &imageName);
// Report-only form: with `reportOnly` set nothing is ended and `reportOnly`
// stays set when such a child runs and is cleared when none does; the
// result is then 0. Without it, the first child is ended: result 1 when
// there was one, else 0 (and `reportOnly` stays cleared).
int KillProcessByName(const QString &imageName, bool &reportOnly);

// Waits `seconds` with the window kept alive (its events are handled while
// waiting); 0 or less returns at once.
void DelaySeconds(double seconds);

// The short form of a path. Paths have no short form here, so an existing
// path is returned unchanged; "" when it does not exist.
QString GetShortName(const QString &path);

// Whether the system is 64-bit (the 64-bit copy of the video tool may be
// used).
bool IsWow64();

// The number of processors the program may run on (at least 1).
int GetCpuCoreCount();

// Lets the user pick a folder, starting at `startFolder` (its root when
// empty). The start folder and the answer get one trailing "/" and doubled
// separators made single; an answer that is no existing folder gives the
// program's folder; cancel gives "". `newStyle` and `owner` are kept for
// the callers; the dialog is the desktop's own (through UiServices).
QString BrowseForFolder(const QString &title, const QString &startFolder, bool &newStyle,
                        QWidget *owner = nullptr);
// The start folder as the dialog is given it (see BrowseForFolder).
QString folderDialogStart(const QString &startFolder);
// An answer of the dialog as BrowseForFolder returns it.
QString folderDialogResult(const QString &picked);

// File operation on one path. Operation code "3" deletes `source` (a file,
// or a folder with everything below it) at once, without asking and not
// into a waste basket; a link is removed, never what it points to. Refused
// (false, nothing touched): other codes, an empty or relative path, the
// root folder, the home folder. True when the path is gone afterwards and
// it existed before.
bool ShellFileOp(const QString &source, const QString &destination, const QString &operation);
