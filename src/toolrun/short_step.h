#pragma once
// The one runner of short tool steps outside the piped tool run: a frame
// grab, a cover attach, a picture step. The staged tool starts hidden in
// the work folder and the caller waits for that process's own end, not
// for every process of its name, with the window alive. What the step
// prints is read as it comes (so it never blocks on a full pipe) and its
// end is kept with the step's end, for telling why it failed. A time limit
// or a stop ends the wait; a step still running then is ended through the
// process registry together with its process group, so that no step
// outlives its caller.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "toolrun/tool_run_end.h"

// A step's end: whether it started, ended by itself and with which exit
// code, or was ended by the limit or a stop; `clean()` tells whether its
// output may count.
using ShortStepEnd = ToolRunEnd;

struct ShortStepWait
{
    // Milliseconds the step may run; 0 or less: no limit of its own.
    int limitMs = 0;
    // Asked every `tickMs` (and once before the wait): true ends the wait.
    std::function<bool()> stopRequested;
    // Runs every `tickMs` while the step runs (progress texts).
    std::function<void()> tick;
    int tickMs = 500;
};

// Runs `argumentText` (split by the command tokenizer) with the tool
// staged in `workDir` under `imageName` and waits as `wait` says.
ShortStepEnd runShortStep(const QString &workDir, const QString &imageName,
                          const QString &argumentText, const ShortStepWait &wait = {});

// Runs the steps of `argumentTexts` side by side, each as its own process
// of `imageName`, and waits as `wait` says until every one has ended (the
// limit and a stop end the wait for all of them). One end per step, in the
// order of the texts.
QList<ShortStepEnd> runShortStepsTogether(const QString &workDir, const QString &imageName,
                                          const QStringList &argumentTexts,
                                          const ShortStepWait &wait = {});

// The same wait for another program of the program's own (the worker
// program in its picture-opacity form): `program` started hidden in
// `workDir` with `args`, registered under `imageName`.
ShortStepEnd runShortProgram(const QString &imageName, const QString &program, const QStringList &args,
                             const QString &workDir, const ShortStepWait &wait = {});
