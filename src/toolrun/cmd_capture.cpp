/*
 * Runs one tool process and waits on a local event loop until its output ends, a stop is
 * requested, the silence timer fires or the abort scanner finds a failure in the output. Each
 * chunk read is decoded as UTF-8, stripped of NULs and passed to the ToolRunEnd record and the
 * optional callback. The loop's final state decides what CaptureControl reports. A process still
 * running afterwards is ended through procs::end with the grace time.
 */
#include "toolrun/cmd_capture.h"

#include <QEventLoop>
#include <QPointer>
#include <QProcess>
#include <QStringDecoder>
#include <QTimer>

#include "platform/process_registry.h"
#include "toolrun/progress_parse.h"

namespace {
// How often a stop request is looked at while the tool is silent.
constexpr int kStopCheckMs = 100;
} // namespace

bool RunCmdCapture(const QString &imageName, const QString &program, const QStringList &args,
                   const QString &workDir, QString &output, CaptureControl &control)
{
    // Every result field is reset first, so a control reused across runs never carries an earlier
    // run's end.
    control.end = CaptureEnd::Finished;
    control.pid = 0;
    control.run = ToolRunEnd();
    if (control.pipeFailed)
        *control.pipeFailed = false;
    output.clear();

    QPointer<QProcess> proc = procs::start(imageName, program, args, workDir, true);
    if (!proc) {
        if (control.pipeFailed)
            *control.pipeFailed = true;
        control.end = CaptureEnd::StartFailed;
        return false;
    }
    control.pid = proc->processId();
    control.run.started = true;
    if (control.pipeDone)
        *control.pipeDone = false;

    enum class State { Running, Ended, Stopped, Aborted, TimedOut };
    State state = State::Running;
    QEventLoop loop;
    // One decoder serves all chunks, so a UTF-8 character split between two reads is still decoded
    // whole.
    QStringDecoder decoder(QStringDecoder::Utf8);
    progress::AbortScanner abort;

    QTimer silence;
    silence.setSingleShot(true);
    if (control.silenceTimeoutSec > 0)
        silence.setInterval(control.silenceTimeoutSec * 1000);

    // Every connection below uses the loop as its context, so none of them
    // outlives this call even if the process object lives on a little.
    auto consume = [&] {
        if (!proc)
            return;
        const QByteArray bytes = proc->readAll();
        // Bytes arriving after the state leaves Running are taken off the pipe but dropped. Output
        // after a stop or abort therefore never replaces the stored chunk.
        if (bytes.isEmpty() || state != State::Running)
            return;
        QString chunk = decoder.decode(bytes);
        chunk.remove(QChar(u'\0'));
        output = chunk;
        control.run.keepOutput(chunk);
        // Each chunk restarts the single-shot timer, so the silence limit counts from the latest
        // output.
        if (control.silenceTimeoutSec > 0)
            silence.start();
        if (control.onChunk)
            control.onChunk(chunk);
        if (abort.feed(chunk)) {
            state = State::Aborted;
            loop.quit();
        }
    };
    QObject::connect(proc, &QProcess::readyRead, &loop, consume);
    // The tool's own end, taken when it happens: the process object goes
    // soon after.
    bool exited = false;
    // Only the first exit seen while Running is recorded. An exit reported both by the signal and
    // by the loop's poll counts once, and an exit after a stop or timeout is not recorded.
    const auto noteExit = [&](int code, QProcess::ExitStatus status) {
        if (exited || state != State::Running)
            return;
        exited = true;
        control.run.noteExit(code, status == QProcess::NormalExit);
    };
    QObject::connect(proc, &QProcess::finished, &loop, [&](int code, QProcess::ExitStatus status) {
        consume();
        noteExit(code, status);
        if (state == State::Running)
            state = State::Ended;
        loop.quit();
    });
    QObject::connect(&silence, &QTimer::timeout, &loop, [&] {
        if (state == State::Running)
            state = State::TimedOut;
        loop.quit();
    });
    QTimer stopCheck;
    stopCheck.setInterval(kStopCheckMs);
    QObject::connect(&stopCheck, &QTimer::timeout, &loop, [&] {
        if (state == State::Running && control.stopRequested && control.stopRequested()) {
            state = State::Stopped;
            loop.quit();
        }
    });
    if (control.stopRequested)
        stopCheck.start();
    if (control.silenceTimeoutSec > 0)
        silence.start();

    // Output may already be waiting, or the tool may have ended, before the
    // connections were made.
    if (proc->bytesAvailable() > 0)
        consume();
    // The state is checked before each wait because the process may already have ended, or its
    // object been deleted, with no signal left to wake the loop.
    while (state == State::Running) {
        if (!proc || proc->state() == QProcess::NotRunning) {
            consume();
            if (proc)
                noteExit(proc->exitCode(), proc->exitStatus());
            if (state == State::Running)
                state = State::Ended;
            break;
        }
        // A stop requested before the first wait ends the run without waiting for the periodic
        // check.
        if (control.stopRequested && control.stopRequested()) {
            state = State::Stopped;
            break;
        }
        loop.exec();
    }
    stopCheck.stop();
    silence.stop();

    if (proc && proc->state() != QProcess::NotRunning)
        procs::end(proc, control.endGraceMs);

    switch (state) {
    case State::Ended:
    case State::Running:
        control.end = CaptureEnd::Finished;
        break;
    case State::Stopped:
        control.end = CaptureEnd::Stopped;
        // Marked as stopped only when the tool had not already exited by itself. The same holds
        // for timedOut below.
        control.run.stopped = !exited;
        break;
    case State::Aborted:
        control.end = CaptureEnd::Aborted;
        control.run.aborted = true;
        // Aborted and timed-out runs return before pipeDone is set, so it stays false.
        return false;
    case State::TimedOut:
        control.end = CaptureEnd::TimedOut;
        control.run.timedOut = !exited;
        return false;
    }
    if (control.pipeDone)
        *control.pipeDone = true;
    return true;
}
