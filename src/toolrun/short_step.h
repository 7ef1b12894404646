#pragma once
// The one runner of short tool steps outside the piped tool run: a frame
// grab, a cover attach, a picture step. The staged tool starts hidden in
// the work folder (no pipe, its output discarded) and the caller waits for
// that process's own end, not for every process of its name, with the
// window alive. A time limit or a stop ends the wait; a step still running
// then is ended through the process registry together with its process
// group, so that no step outlives its caller.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

struct ShortStepEnd
{
    bool started = false;  // the tool could be started
    bool finished = false; // it ended by itself (whatever its exit code)
    bool timedOut = false; // the limit came first and it was ended
    bool stopped = false;  // a stop came first and it was ended
    int exitCode = -1;     // its exit code when it finished normally
};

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
