#include "composition/blend_worker.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include "composition/blend_series.h"
#include "imaging/picture_opacity.h"
#include "platform/numbers.h"
#include "platform/process_registry.h"
#include "platform/run_values.h"
#include "platform/settings.h"
#include "toolrun/failure_reason.h"
#include "toolrun/progress_parse.h"
#include "toolrun/short_step.h"
#include "toolrun/tool_start.h"

namespace blendworker {
namespace {

using namespace blendseries;

// How often the status text may be written, and how often the stop value
// is read.
constexpr int kWriteEveryMs = 500;
constexpr int kAbortEveryMs = 250;
// How long the job's last status is tried again when it cannot be written
// (a full memory folder, which other jobs' ends may free): the window judges
// the job by it.
constexpr int kLastWordMs = 10000;
constexpr int kLastWordRetryMs = 200;
// The reason of a line that is no job (a TAB inside a path shifts every
// field).
const QString kBadLineReason = QStringLiteral("任务参数无效");

// A store name is a folder name below the configuration folder.
QString storeName(const QString &app)
{
    const QString a = app.trimmed();
    return a.isEmpty() || a.contains(u'/') || a.startsWith(u'.') ? settings::kApp : a;
}

// The slot's status value, written when the text changed and at most
// twice a second; flush() writes the last text in any case.
class SlotStatus
{
public:
    SlotStatus(const QString &app, int slot) : m_app(app), m_key(slotStatusKey(slot)) {}
    void say(const QString &text)
    {
        if (text == m_written && m_pending.isNull())
            return;
        m_pending = text;
        if (!m_clock.isValid() || m_clock.elapsed() >= kWriteEveryMs)
            flush();
    }
    // A text that could not be written stays pending for the next write.
    settings::WriteResult flush()
    {
        if (m_pending.isNull())
            return {};
        if (m_pending != m_written) {
            const settings::WriteResult r = runvalues::set(m_key, m_pending, m_app);
            m_clock.restart();
            if (!r.ok())
                return r;
        }
        m_written = m_pending;
        m_pending = QString();
        m_clock.restart();
        return {};
    }
    // The last text is tried again for a while when it cannot be written;
    // no event tells when room comes back, so the tries are spaced.
    void flushLast()
    {
        QElapsedTimer waited;
        waited.start();
        while (!flush().ok() && waited.elapsed() < kLastWordMs)
            QThread::msleep(kLastWordRetryMs);
    }

private:
    QString m_app, m_key, m_written, m_pending;
    QElapsedTimer m_clock;
};

class AbortWatch
{
public:
    explicit AbortWatch(const QString &app) : m_app(app) {}
    bool operator()()
    {
        if (!m_clock.isValid() || m_clock.elapsed() >= kAbortEveryMs) {
            // A read that failed says nothing of the stop: the last value
            // holds until the next look.
            const settings::Lookup abort = runvalues::lookup(QStringLiteral("Abrt"), m_app);
            if (abort.readable)
                m_aborted = abort.value.trimmed() == QStringLiteral("1");
            m_clock.restart();
        }
        return m_aborted;
    }

private:
    QString m_app;
    QElapsedTimer m_clock;
    bool m_aborted = false;
};

int runOpacity(const QStringList &f)
{
    const int opacity = int(num::roundEven(num::leadingNumber(f[2])));
    const int width = int(num::leadingNumber(f[4]));
    const int height = int(num::leadingNumber(f[5]));
    return WritePictureWithOpacity(f[0], f[1], opacity, width, height, f[6].trimmed() == QStringLiteral("1"),
                                   f[7].trimmed() == QStringLiteral("1"))
               ? 0
               : 1;
}

int runJob(const WorkerLine &line)
{
    // The tool stays in this process's group: the program ends a worker by
    // its group, and the tool must go with it.
    procs::setOwnGroups(false);
    const QString app = storeName(line.app);
    SlotStatus status(app, line.slot);
    AbortWatch aborted(app);

    const Job job = jobForLine(line);

    JobHooks hooks;
    hooks.status = [&](const QString &text) { status.say(text); };
    hooks.stopRequested = [&] { return aborted(); };
    hooks.runTool = [&](const QString &command) {
        if (!QFileInfo(stagedToolPath(line.workDir, line.tool)).isExecutable())
            stageVideoTool(line.workDir, line.tool);
        status.say(kEncodeStage + QStringLiteral("..."));
        ShortStepWait wait;
        wait.stopRequested = [&] { return aborted(); };
        wait.tick = [&] {
            status.say(progress::runningStatus(kEncodeStage, num::fileMegabytes(line.output),
                                               num::elapsedSince(line.when)));
        };
        wait.tickMs = kWriteEveryMs;
        return runShortStep(line.workDir, line.tool, command, wait);
    };
    // A failure's last status carries its reason (a write that met a full
    // disk and on which folder, the tool's last error line or its end),
    // found here while the job's files still take their room: by the time
    // the program reads it they are gone.
    const JobEnd end = makeOutput(job, hooks);
    status.flushLast();
    return end == JobEnd::Ok ? 0 : 1;
}

} // namespace

int run(const QStringList &arguments)
{
    const QStringList fields = arguments.join(u' ').split(u'\t');
    if (fields.size() == 8)
        return runOpacity(fields);
    if (const auto line = parseWorkerLine(fields))
        return runJob(*line);
    bool ok = false;
    const int slot = fields.value(0).trimmed().toInt(&ok);
    if (ok && slot >= 1) {
        const QString app = storeName(fields.size() == 23 ? fields[7] : QString());
        runvalues::set(slotStatusKey(slot), failreason::withReason(kFailed, kBadLineReason), app);
    }
    return 2;
}

} // namespace blendworker
