#pragma once
// The program's own child processes, registered under an image name (the
// name the original design gives the program file, such as "RorIredi.exe").
// "Is one of that name running" and "end the one of that name" look only at
// these children: a user's own ffmpeg or another program is never touched.
// Each child runs in a process group of its own, so ending it also ends the
// processes it started itself; a child is killed when the program dies.
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace procs {

// Starts `program` with `args` in `workDir` (empty: inherit) and registers
// it under `imageName`. With `piped`, standard output and standard error are
// merged into one read channel; without, both are discarded. Returns the
// process, owned by the registry (it is deleted some time after it ended),
// or nullptr when it could not be started.
QProcess *start(const QString &imageName, const QString &program, const QStringList &args,
                const QString &workDir, bool piped);

// Whether children get a process group of their own (the program: the
// default) or stay in this process's group. The worker program keeps its
// tool in its own group, so that ending the worker's group ends its tool.
void setOwnGroups(bool own);

// Whether a registered child of that image name (compared without letter
// case) has not yet ended.
bool isRunning(const QString &imageName);
// The running children of that image name, oldest first.
QList<QProcess *> running(const QString &imageName);
// Ends the oldest running child of that image name and its process group:
// SIGTERM, then SIGKILL when it has not ended within `graceMs`. Returns
// whether there was one. It has ended when this returns.
bool killFirst(const QString &imageName, int graceMs = 1000);
// Ends one particular child (and its process group) the same way; false
// when it had already ended. It has ended when this returns.
bool end(QProcess *process, int graceMs = 1000);
// How many children of that image name run.
int count(const QString &imageName);
// Ends every running child of that image name; returns how many.
int killAll(const QString &imageName, int graceMs = 1000);
// Ends every running child of the program.
int killEverything(int graceMs = 1000);
// Waits, with the event loop running, until no child of that image name
// runs or `timeoutMs` passed (negative: no limit). True when none runs.
bool waitWhileRunning(const QString &imageName, int timeoutMs);
// Image names of all running children.
QStringList runningNames();

// Starts a program that is not the program's child to look after (the new
// copy of the hourly restart), in `workDir`; true when it started. Like
// every child it gets none of the program's open files.
bool startDetachedClean(const QString &program, const QStringList &args, const QString &workDir);
// Marks every descriptor of the process above the standard streams to be
// closed by an exec: in a child between its start and the exec of its
// program, and in the program itself before a detached start.
void markCloseOnExec();

} // namespace procs
