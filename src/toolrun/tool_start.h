#pragma once
// Starting the staged video tool. The tool is ffmpeg, staged in the work
// folder under the image names the jobs use ("RorIredi.exe",
// "RorIredi64.exe", numbered copies for the worker slots), and every run is
// registered under that image name so that the program can ask whether one
// runs and end it, without ever touching processes it did not start.
#include <QString>
#include <QStringList>

class QProcess;

// Puts links (or copies) to the video tool into `workDir` under `imageName`.
// True when an executable file of that name exists afterwards.
bool stageVideoTool(const QString &workDir, const QString &imageName);
// The staged tool's path in the work folder.
QString stagedToolPath(const QString &workDir, const QString &imageName);
// The argument list of a command text for the tool (split by the command
// tokenizer). The tool writes its output, the last argument, with -y and
// through whatever lies at that name: a link there is removed first
// (ownfiles::dropLink), so the file it leads to is never emptied or made.
QStringList toolArguments(const QString &argumentText);
// Starts the staged tool without a pipe (its output discarded) in `workDir`
// with the arguments of a command text; the stand-in for starting it hidden
// through the shell. Returns the process or nullptr when it did not start.
QProcess *startToolHidden(const QString &workDir, const QString &imageName,
                          const QString &argumentText);
