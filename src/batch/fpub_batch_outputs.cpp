// What the loops of a batch share: the names of the outputs made so far
// (an output is never overwritten by a later one of the same batch), the
// count of outputs made, the fall-back from a failing hardware encoder,
// the checks before the first output and the hourly restart.
#include "app/fpub.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <unistd.h>

#include "app/resume_lists.h"
#include "batch/output_names.h"
#include "batch/foreground_loop.h"
#include "batch/pair_commands.h"
#include "platform/folders.h"
#include "platform/process_registry.h"
#include "platform/ui_services.h"
#include "toolrun/partial_output.h"

namespace {

QString cleanPath(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

const QString kPanelFellBack = QStringLiteral("硬件加速失败，已改用软件编码");

} // namespace

void FPub::BeginBatchOutputs(const QStringList &resumed)
{
    BatchOutputs.clear();
    for (const QString &p : resumed)
        if (!p.isEmpty())
            BatchOutputs.insert(cleanPath(p));
    BatchOutputCount = 0;
    BatchFailedCount = 0;
    HwFellBack = false;
    BatchRowFailures.clear();
}

namespace {

bool failureText(const QString &cell)
{
    return cell.startsWith(QStringLiteral("失败")) || cell.startsWith(QStringLiteral("异常"));
}

} // namespace

void FPub::KeepRowFailuresShown()
{
    for (FlexGrid *g : {MSFF, MSFB}) {
        QHash<int, QString> &failed = BatchRowFailures[g];
        for (int r = 1; r < g->rows(); ++r) {
            const QString cell = g->textMatrix(r, 6);
            if (failureText(cell))
                failed.insert(r, cell);
            else if (failed.contains(r))
                g->setTextMatrix(r, 6, failed.value(r));
        }
    }
}

bool FPub::RowFailedInBatch(const FlexGrid *grid, int row) const
{
    return BatchRowFailures.value(grid).contains(row);
}

QString FPub::FreeOutputPath(const QString &path) const
{
    return batch::freeOutputPath(path, [this](const QString &p) {
        return BatchOutputs.contains(cleanPath(p));
    });
}

void FPub::NoteOutputMade(const QString &path)
{
    BatchOutputs.insert(cleanPath(path));
    ++BatchOutputCount;
}

bool FPub::HardwarePathInUse() const
{
    return !HwFellBack && batch::isHardwarePath(ChSpeed->isChecked(), CmbSpeed->currentIndex());
}

void FPub::FallBackToSoftware()
{
    if (HwFellBack)
        return;
    HwFellBack = true;
    Stb->setPanelText(5, kPanelFellBack);
}

bool FPub::CheckOutputsPossible(const QString &outDir, const QStringList &outputNames)
{
    if (!folders::makePath(outDir) || !QFileInfo(outDir).isDir() || !QFileInfo(outDir).isWritable()) {
        msgBox(QStringLiteral("输出目录无法创建：") + outDir, MsgButtons::Ok, MsgIcon::Critical);
        return false;
    }
    const QString tooLong = batch::firstNameTooLong(outDir, outputNames);
    if (!tooLong.isEmpty()) {
        msgBox(QStringLiteral("文件名过长：") + tooLong, MsgButtons::Ok, MsgIcon::Critical);
        return false;
    }
    return true;
}

void FPub::SweepPartialOutputs(int jobMode, const QString &outDir)
{
    // A file a list holds is an input, whatever its name.
    QSet<QString> listed;
    for (const QString &p : ListedFiles())
        listed.insert(cleanPath(p));
    partialout::sweep(outDir, listed);
    if (jobMode != 2 && jobMode != 4 && jobMode != 5)
        return;
    // Each foreground's folder, whatever the number of outputs asked for
    // now: an earlier batch may have asked for several.
    QSet<QString> done;
    for (int r = 1; r < MSFF->rows(); ++r) {
        const QString name = MSFF->textMatrix(r, 0);
        if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..") || name.contains(u'/'))
            continue;
        const QString folder = batch::foregroundOutputFolder(outDir, name, 2);
        if (!done.contains(folder) && QFileInfo(folder).isDir())
            partialout::sweep(folder, listed);
        done.insert(folder);
    }
}

bool FPub::RestartAfterHour(const QDateTime &runStart, const QStringList &remadeOutputs)
{
    // A batch that was stopped, or whose window was closed, ends instead of
    // coming back in a new copy.
    if (!ChReboot->isChecked() || StopRequested || !ownVisible(CmdStop) ||
        runStart.secsTo(QDateTime::currentDateTime()) <= RebootAfterSeconds)
        return false;

    // The new copy goes on with the option as this one had it, so that it
    // restarts again after its own hour, and knows the outputs made so far
    // except those it makes again.
    QSet<QString> kept = BatchOutputs;
    for (const QString &p : remadeOutputs)
        kept.remove(cleanPath(p));
    const QString temp = folders::tempDir();
    folders::makePath(temp);
    // Without the resume lists (these outputs, the lists and their rows,
    // the option itself, written by the close) there is nothing to restart
    // into: the batch goes on in this copy.
    if (!resume::saveLines(QStringList(kept.cbegin(), kept.cend()), temp + u'/' + resume::kOutputsFile))
        return false;
    RebootMe = true;
    if (!Form_Unload()) {
        RebootMe = false;
        return false;
    }
    const QString program = QCoreApplication::applicationFilePath();
    const QString folder = folders::programDir();
    if (RestartInstance) {
        RestartInstance(program, {QStringLiteral("1")}, folder);
        return true;
    }
    procs::startDetachedClean(program, {QStringLiteral("1")}, folder);
    // Nothing of this run may outlive it.
    procs::killEverything();
    ::_exit(0);
}
