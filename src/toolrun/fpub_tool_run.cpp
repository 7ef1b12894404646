// Running one video-tool command for a job, with its progress in the row of
// a list and in the window caption, and the progress monitor behind
// Timer1.
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <memory>

#include "app/fpub.h"
#include "platform/numbers.h"
#include "platform/process_registry.h"
#include "toolrun/cmd_capture.h"
#include "toolrun/media_probe.h"
#include "toolrun/progress_parse.h"
#include "toolrun/tool_start.h"

namespace {

// How long an ended tool gets to quit by itself before it is killed; short,
// so that a stop takes effect well within a second.
constexpr int kEndGraceMs = 500;
// How often a run without a pipe refreshes its status text.
constexpr int kRefreshMs = 500;
// How often a stop request is looked at while a run without a pipe waits.
constexpr int kStopCheckMs = 100;

void setCell(FlexGrid *grid, int row, int col, const QString &text)
{
    if (grid)
        grid->setTextMatrix(row, col, text);
}

// The staged tool; staged again when the work folder lost it.
QString toolProgram(const QString &workDir, const QString &toolName)
{
    const QString program = stagedToolPath(workDir, toolName);
    if (!QFileInfo(program).isExecutable())
        stageVideoTool(workDir, toolName);
    return program;
}

} // namespace

ToolRunEnd FPub::RunToolJob(const QString &workDir, const QString &args, const QString &outFile,
                            const QString &stage, const QString &toolName, const QDateTime &itemStart,
                            const QString &caption, FlexGrid *grid, int statusCol, int row,
                            double number, bool force)
{
    Q_UNUSED(caption);
    Q_UNUSED(number);
    if (grid && row == 0)
        row = grid->row();
    ToolOutputTail.clear();
    const bool pictureSequence = progress::isPictureSequence(args);
    if (!force && !batchRunning())
        return {};
    // The end of the run that wrote the output: each attempt replaces the
    // one before it, since each starts by deleting the output.
    ToolRunEnd result;

    const auto setCaption = [this] { ShowBatchCaption(); };
    // Every process this run starts; whatever of them still runs at the end
    // is ended, and nothing else of the same name is touched.
    QList<QPointer<QProcess>> started;
    const auto endOwn = [&started] {
        for (const QPointer<QProcess> &p : started)
            if (p)
                procs::end(p, kEndGraceMs);
    };

    const bool backup = ChBack && ChBack->isChecked();
    double duration = 0;
    bool judged = false;
    if (!backup) {
        JobStatusText = stage + QStringLiteral("...");
        const QString program = toolProgram(workDir, toolName);
        const QStringList argv = toolArguments(args);
        int attempts = 0;
        do {
            PipeFailed = false;
            PipeOutput.clear();
            setCell(grid, row, 6, stage + QStringLiteral("..."));
            if (grid)
                grid->showRow(row, 5);
            if (!outFile.isEmpty())
                QFile::remove(outFile);
            PipeDone = false;
            Timer1->start();

            CaptureControl control;
            control.pipeDone = &PipeDone;
            control.pipeFailed = &PipeFailed;
            control.stopRequested = [this] { return StopRequested; };
            control.silenceTimeoutSec = qMax(0, JobTimeout);
            control.endGraceMs = kEndGraceMs;
            RunCmdCapture(toolName, program, argv, workDir, PipeOutput, control);
            result = control.run;
            ToolOutputTail = control.run.lastOutput;

            Timer1->stop();
            // A run cut short for its silence counts as a failed one, whatever
            // it left behind.
            if (control.end == CaptureEnd::TimedOut)
                duration = 0;
            else
                duration = outFile.isEmpty() ? 10 : probeMedia(outFile, ProbeDepth::Quick).duration;
            judged = true;
            ++attempts;
        } while (duration == 0 && (ownVisible(CmdStop) || force) && attempts == 1 &&
                 !StopRequested);
        pumpEvents();
    }

    // The fall-back run without a pipe: after the piped attempts gave no
    // usable output, or at once with the back-up method. A picture sequence
    // is not repeated this way, but with the back-up method it must still
    // run once. After a stop nothing new is started.
    const bool noOutput = (judged && duration == 0) ||
                          (!outFile.isEmpty() && !QFileInfo::exists(outFile)) || backup;
    const bool plainRun = noOutput && (ownVisible(CmdStop) || force) && !StopRequested &&
                          (!pictureSequence || backup);
    if (plainRun) {
        QPointer<QProcess> proc;
        toolProgram(workDir, toolName);
        proc = startToolHidden(workDir, toolName, args);
        result = ToolRunEnd();
        result.started = proc != nullptr;
        // The tool's own end is taken when it happens (the process object
        // goes soon after); an end forced here comes after the watch is gone.
        auto exitWatch = std::make_unique<QObject>();
        if (proc) {
            started << proc;
            QObject::connect(proc, &QProcess::finished, exitWatch.get(),
                             [&result](int code, QProcess::ExitStatus status) {
                                 result.noteExit(code, status == QProcess::NormalExit);
                             });
        }

        QString lastSize;
        QDateTime lastGrowth = QDateTime::currentDateTime();
        bool silent = false;
        const auto refresh = [&] {
            const QString size = num::fileMegabytes(outFile);
            setCaption();
            setCell(grid, row, statusCol,
                    progress::runningStatus(stage, size, ElapsedText(itemStart)));
            // Without a pipe the growing output is the only sign of life.
            if (size != lastSize) {
                lastSize = size;
                lastGrowth = QDateTime::currentDateTime();
            } else if (JobTimeout > 0 && !outFile.isEmpty() &&
                       lastGrowth.secsTo(QDateTime::currentDateTime()) >= JobTimeout) {
                silent = true;
            }
        };
        const auto mustLeave = [&] {
            return StopRequested || silent || (!force && !ownVisible(CmdStop));
        };

        QEventLoop loop;
        QTimer refreshTimer;
        refreshTimer.setInterval(kRefreshMs);
        QObject::connect(&refreshTimer, &QTimer::timeout, &loop, &QEventLoop::quit);
        QTimer stopCheck;
        stopCheck.setInterval(kStopCheckMs);
        QObject::connect(&stopCheck, &QTimer::timeout, &loop, [&] {
            if (mustLeave())
                loop.quit();
        });
        if (proc)
            QObject::connect(proc, &QProcess::finished, &loop, &QEventLoop::quit);
        refreshTimer.start();
        stopCheck.start();
        while (proc && proc->state() != QProcess::NotRunning) {
            refresh();
            if (mustLeave())
                break;
            loop.exec();
        }
        refreshTimer.stop();
        stopCheck.stop();
        exitWatch.reset();
        if (result.started && !result.finished) {
            // Left running: ended below, by a stop, the batch's end or its
            // silence.
            result.stopped = !silent;
            result.timedOut = silent;
        }
    }

    const QString size = num::fileMegabytes(outFile);
    setCaption();
    setCell(grid, row, 6, progress::finishedStatus(stage, size, ElapsedText(itemStart)));
    Timer1->stop();
    endOwn();
    pumpEvents();
    // The run's last lines, for a failure to quote. The fall-back run
    // without a pipe prints nowhere: the piped attempt before it, which
    // failed the same way, says why.
    if (!result.lastOutput.isEmpty())
        ToolOutputTail = result.lastOutput;
    return result;
}

void FPub::ShowBatchCaption()
{
    // A preview runs its tools outside any batch: its caption is its own.
    if (batchRunning() && !BatchCaptionPrefix.isEmpty())
        setWindowTitle(BatchCaptionPrefix + ElapsedText(BatchStart));
}

void FPub::Timer1_Timer()
{
    if (!batchRunning()) {
        Timer1->stop();
        return;
    }
    const QString itemElapsed = ElapsedText(ItemStart);
    const QFileInfo out(CurOutFile);
    const QString fileSize = !CurOutFile.isEmpty() && out.isFile() ? num::megabytes(out.size())
                                                                    : QString();
    if (PipeFailed) {
        Timer1->stop();
        ActiveList = 3;
    } else if (!Timer1->isActive()) {
        Timer1->start();
    }

    const bool background = progress::worksOnBackground(JobStatusText);
    FlexGrid *grid = background ? MSFB : MSFF;
    const int row = background ? CurBackRow : CurForeRow;

    progress::TickInput in;
    in.pipeOutput = PipeOutput;
    in.pipeDone = PipeDone;
    in.jobStatusText = JobStatusText;
    in.durationCell = grid->textMatrix(row, 5);
    in.fileSize = fileSize;
    in.itemElapsed = itemElapsed;
    const progress::TickResult r = progress::tick(in);
    if (r.matched)
        PipeOutput = r.pipeOutput;
    setCell(grid, row, 6, r.status);

    ShowBatchCaption();
    MSFF->showRow(CurForeRow, 10);
    MSFB->showRow(CurBackRow, 10);
}
