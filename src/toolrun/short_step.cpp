#include "toolrun/short_step.h"

#include <QEventLoop>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <memory>

#include "platform/process_registry.h"
#include "toolrun/tool_start.h"

namespace {

ShortStepEnd waitForStep(QPointer<QProcess> p, const ShortStepWait &wait)
{
    ShortStepEnd end;
    if (!p)
        return end;
    end.started = true;

    // The registry deletes the process object some time after it ended, so
    // its exit is taken when it happens. The watcher goes before the step
    // is ended here, so that an ending forced by this wait never counts as
    // the step finishing.
    auto watcher = std::make_unique<QObject>();
    QEventLoop loop;
    QObject::connect(p, &QProcess::finished, watcher.get(),
                     [&](int code, QProcess::ExitStatus status) {
                         end.finished = true;
                         end.exitCode = status == QProcess::NormalExit ? code : -1;
                         loop.quit();
                     });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        end.timedOut = true;
        loop.quit();
    });
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
        if (wait.tick)
            wait.tick();
        if (wait.stopRequested && wait.stopRequested()) {
            end.stopped = true;
            loop.quit();
        }
    });
    if (wait.limitMs > 0)
        limit.start(wait.limitMs);
    if (wait.tick || wait.stopRequested)
        ticker.start(qMax(10, wait.tickMs));

    if (wait.stopRequested && wait.stopRequested())
        end.stopped = true;
    else if (p->state() != QProcess::NotRunning)
        loop.exec();
    // A process that ended without the loop seeing it yet (the state is
    // read before its signal is delivered) finished by itself.
    if (!end.finished && !end.timedOut && !end.stopped && p && p->state() == QProcess::NotRunning) {
        end.finished = true;
        end.exitCode = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
    }
    watcher.reset();
    if (end.finished) {
        end.timedOut = false;
        end.stopped = false;
    } else if (p && p->state() != QProcess::NotRunning) {
        procs::end(p);
    }
    return end;
}

} // namespace

ShortStepEnd runShortStep(const QString &workDir, const QString &imageName,
                          const QString &argumentText, const ShortStepWait &wait)
{
    return waitForStep(startToolHidden(workDir, imageName, argumentText), wait);
}

ShortStepEnd runShortProgram(const QString &imageName, const QString &program, const QStringList &args,
                             const QString &workDir, const ShortStepWait &wait)
{
    return waitForStep(procs::start(imageName, program, args, workDir, false), wait);
}
