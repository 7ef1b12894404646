#pragma once
// One run of the video tool with its console output on a pipe. The output
// (standard output and standard error merged) is read as it arrives, so the
// tool never blocks on a full pipe, and the latest chunk is kept for the
// progress monitor. The window stays alive while the tool runs: the wait is
// an event loop that wakes on new output, on the tool's end, on a stop
// request and on the silence limit.
#include <QString>
#include <QStringList>
#include <functional>

#include "toolrun/tool_run_end.h"

enum class CaptureEnd {
    Finished,    // the tool ended and its output was read to the end
    Stopped,     // a stop was requested; the tool was ended
    Aborted,     // the tool reported "Failed to reallocate"; it was ended
    TimedOut,    // the tool printed nothing for the silence limit; it was ended
    StartFailed, // the tool could not be started
};

struct CaptureControl
{
    // The window's tool-run state: set to false once the tool has started
    // and to true when the read loop ends by end of output or by a stop.
    bool *pipeDone = nullptr;
    // Set to false on entry, true when the tool could not be started.
    bool *pipeFailed = nullptr;
    // Asked several times a second while the tool runs.
    std::function<bool()> stopRequested;
    // Seconds without any output after which the tool is ended; 0: no limit.
    int silenceTimeoutSec = 0;
    // How long an ended tool gets to quit on its own before it is killed.
    int endGraceMs = 500;
    // Called after each chunk has been stored (optional).
    std::function<void(const QString &chunk)> onChunk;

    // How the run ended and the process id it had (0 when it never started).
    CaptureEnd end = CaptureEnd::Finished;
    qint64 pid = 0;
    // The same end as the output's verdict takes it: the exit code, whether
    // a signal from outside ended the tool, and the end of everything it
    // printed (not only the latest chunk).
    ToolRunEnd run;
};

// Starts `program` with `args` in `workDir`, registered under `imageName`,
// and reads its output into `output` chunk by chunk (each chunk replaces the
// previous one). Returns true when the read ended by end of output or by a
// stop, false when the run was aborted, timed out or could not start. No
// process of the run is left running when it returns.
bool RunCmdCapture(const QString &imageName, const QString &program, const QStringList &args,
                   const QString &workDir, QString &output, CaptureControl &control);
