#include "toolrun/short_step.h"

#include <QEventLoop>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <memory>

#include "platform/process_registry.h"
#include "toolrun/tool_start.h"

namespace {

// Waits for processes already started (a null one could not start), as
// `wait` says; one end per process.
QList<ShortStepEnd> waitForSteps(QList<QPointer<QProcess>> procs, const ShortStepWait &wait)
{
    const int count = int(procs.size());
    QList<ShortStepEnd> ends(count);
    for (int i = 0; i < count; ++i)
        ends[i].started = !procs[i].isNull();
    // The end of each step's output, as bytes until the step is over.
    QList<QByteArray> tails(count);
    const auto readOutput = [&](int i) {
        if (!procs[i])
            return;
        tails[i] += procs[i]->readAll();
        if (tails[i].size() > ToolRunEnd::kOutputTail)
            tails[i] = tails[i].right(ToolRunEnd::kOutputTail);
    };

    // The registry deletes a process object some time after it ended, so
    // each exit is taken when it happens. The watcher goes before a step is
    // ended here, so that an ending forced by this wait never counts as the
    // step finishing.
    auto watcher = std::make_unique<QObject>();
    QEventLoop loop;
    const auto allEnded = [&] {
        for (int i = 0; i < count; ++i)
            if (ends[i].started && !ends[i].finished && procs[i] && procs[i]->state() != QProcess::NotRunning)
                return false;
        return true;
    };
    for (int i = 0; i < count; ++i) {
        if (!procs[i])
            continue;
        QObject::connect(procs[i], &QProcess::readyRead, watcher.get(), [&, i] { readOutput(i); });
        QObject::connect(procs[i], &QProcess::finished, watcher.get(),
                         [&, i](int code, QProcess::ExitStatus status) {
                             readOutput(i);
                             // A signal from here only comes after the
                             // watcher is gone: this one came from outside.
                             ends[i].noteExit(code, status == QProcess::NormalExit);
                             if (allEnded())
                                 loop.quit();
                         });
    }
    bool timedOut = false, stopped = false;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
        if (wait.tick)
            wait.tick();
        if (wait.stopRequested && wait.stopRequested()) {
            stopped = true;
            loop.quit();
        }
    });
    if (wait.limitMs > 0)
        limit.start(wait.limitMs);
    if (wait.tick || wait.stopRequested)
        ticker.start(qMax(10, wait.tickMs));

    if (wait.stopRequested && wait.stopRequested())
        stopped = true;
    else if (!allEnded())
        loop.exec();
    watcher.reset();
    for (int i = 0; i < count; ++i) {
        ShortStepEnd &end = ends[i];
        QPointer<QProcess> &p = procs[i];
        if (!end.started)
            continue;
        // A process that ended without the loop seeing it yet (the state is
        // read before its signal is delivered) finished by itself.
        if (!end.finished && p && p->state() == QProcess::NotRunning) {
            readOutput(i);
            end.noteExit(p->exitCode(), p->exitStatus() == QProcess::NormalExit);
        }
        if (!end.finished) {
            end.timedOut = timedOut;
            end.stopped = stopped;
            if (p && p->state() != QProcess::NotRunning) {
                readOutput(i);
                procs::end(p);
            }
        }
        end.keepOutput(QString::fromUtf8(tails[i]));
    }
    return ends;
}

} // namespace

ShortStepEnd runShortStep(const QString &workDir, const QString &imageName,
                          const QString &argumentText, const ShortStepWait &wait)
{
    return runShortStepsTogether(workDir, imageName, {argumentText}, wait).value(0);
}

QList<ShortStepEnd> runShortStepsTogether(const QString &workDir, const QString &imageName,
                                          const QStringList &argumentTexts, const ShortStepWait &wait)
{
    // Started with their output on a pipe, read by the wait.
    QList<QPointer<QProcess>> procs;
    for (const QString &text : argumentTexts)
        procs << QPointer<QProcess>(
            procs::start(imageName, stagedToolPath(workDir, imageName), toolArguments(text), workDir, true));
    return waitForSteps(procs, wait);
}

ShortStepEnd runShortProgram(const QString &imageName, const QString &program, const QStringList &args,
                             const QString &workDir, const ShortStepWait &wait)
{
    return waitForSteps({QPointer<QProcess>(procs::start(imageName, program, args, workDir, true))}, wait)
        .value(0);
}
