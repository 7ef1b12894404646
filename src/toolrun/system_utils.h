#pragma once
// Process, timing, file and folder utilities.
#include <QString>

// Whether one of the program's own children of that image name runs.
bool IsProcessRunning(const QString &imageName);
// Ends the first of the program's own children of that image name; true
// when there was one.
bool KillProcessByName(const QString &imageName);
// Waits `seconds` with the window kept alive.
void DelaySeconds(double seconds);
