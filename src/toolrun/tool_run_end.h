#pragma once
// How one run of a tool (or of the worker program) ended. Every runner
// reports it: the piped tool run of the window, the short steps, the
// worker's own steps. An output is only ever judged together with the end
// of the run that wrote it: a file left by a run that failed, was stopped,
// killed or cut short is no result, however whole it looks.
#include <QString>

#include "toolrun/failure_reason.h"

struct ToolRunEnd
{
    bool started = false;  // the program could be started
    bool finished = false; // it ended by itself (whatever its exit code)
    int exitCode = -1;     // its exit code when it ended by itself, else -1
    bool killed = false;   // it died of a signal nobody here sent
    bool stopped = false;  // a stop came first and it was ended
    bool timedOut = false; // a limit (time or silence) came first and it was ended
    bool aborted = false;  // it reported a fatal failure and was ended
    // The end of what it printed (standard output and error merged), at
    // most kOutputTail characters from a line's start, for telling why a
    // run failed; empty for runs whose output is discarded.
    QString lastOutput;

    static constexpr int kOutputTail = 4096;

    // Ended by itself with exit status 0: the only end whose output counts.
    bool clean() const
    {
        return started && finished && exitCode == 0 && !killed && !stopped && !timedOut && !aborted;
    }
    // Takes the program's own end: its exit code, or its death by a signal
    // (`normalExit` false) that nobody here sent.
    void noteExit(int code, bool normalExit)
    {
        finished = true;
        exitCode = normalExit ? code : -1;
        killed = !normalExit;
    }
    // Why a run that nobody stopped ended without success, for a row that
    // has nothing better to say: it died of a signal (a kill from outside,
    // a crash) or left with an error exit. Empty for any other end.
    QString endReason() const
    {
        if (!started || stopped)
            return {};
        if (killed)
            return QStringLiteral("进程被意外终止");
        if (finished && exitCode != 0)
            return QStringLiteral("进程异常退出，退出码") + QString::number(exitCode);
        return {};
    }
    // Keeps the end of `more` after what was kept so far, within the tail's
    // length.
    void keepOutput(const QString &more) { failreason::keepTail(lastOutput, more, kOutputTail); }
};
