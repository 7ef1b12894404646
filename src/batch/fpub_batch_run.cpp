// The batch: one press of the start button runs a whole batch inside the
// handler (checks, set-up, the loop of the job mode, the finish), and the
// stop button ends it from inside the loop's waits.
#include "app/fpub.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>

#include "app/field_events.h"
#include "app/resume_lists.h"
#include "batch/foreground_loop.h"
#include "batch/pair_loop.h"
#include "platform/folders.h"
#include "platform/numbers.h"
#include "platform/process_registry.h"
#include "platform/run_values.h"
#include "platform/settings.h"
#include "platform/ui_services.h"
#include "toolrun/tool_start.h"

namespace {

const QString kNeedForeVideos = QStringLiteral("请先添加前景视频文件入列表！");
const QString kNeedBackVideos = QStringLiteral("请先添加背景视频文件入列表！");

// A stored row number, or `fallback` when it is missing or no number.
int storedRow(const QString &key, int fallback)
{
    bool ok = false;
    const int v = settings::get(key).trimmed().toInt(&ok);
    return ok ? v : fallback;
}

// Copies the tool for every slot; a copy that cannot be made after a few
// attempts is left out (the slot's runs then fail and say so) instead of
// being tried for ever. The worker program itself is started from the
// program folder under each slot's name: it needs no copies.
void stageSlotCopies(const QString &workDir, int slotCount)
{
    for (int n = 1; n <= slotCount; ++n) {
        for (const QString &name : {QStringLiteral("RorIredi%1.exe").arg(n), QStringLiteral("RorIredi64%1.exe").arg(n)}) {
            for (int attempt = 0; attempt < 3; ++attempt)
                if (stageVideoTool(workDir, name))
                    break;
        }
    }
}

// The output names of job modes 2, 4 and 5 for the checks before a run.
QStringList perForegroundNames(const FlexGrid &fores, const QString &tnumText, bool video)
{
    QStringList names;
    for (int r = 1; r < fores.rows(); ++r)
        names << fores.textMatrix(r, 0);
    return batch::foregroundOutputNames(names, batch::outputsPerForeground(tnumText), video);
}

} // namespace

void FPub::CmdDo_Click()
{
    const int jobMode = CmbMatch->currentIndex();
    // A box still holding the focus has not had its leaving check (the
    // start pressed by its shortcut or from code): it gets it first, so
    // that no unchecked value reaches a command.
    fieldevents::leaveNow(QApplication::focusWidget());
    // The boxes restored from the settings store (a resumed batch has no
    // other source) pass their rules once more before any value is used.
    CheckStoredBoxes();

    QStringList resumedOutputs;
    if (RebootMe) {
        // Resumed after the hourly restart: straight to the set-up, from the
        // saved rows, with the restart option as the stopped copy had it
        // and the outputs it had made.
        CurForeRow = storedRow(QStringLiteral("DoFi"), MSFF->row());
        CurBackRow = storedRow(QStringLiteral("DoBi"), MSFB->row());
        ChReboot->setChecked(settings::get(QStringLiteral("DoReboot")).trimmed() == QStringLiteral("1"));
        const QString outputsList = folders::tempDir() + u'/' + resume::kOutputsFile;
        resume::Read read = resume::Read::Ok;
        resumedOutputs = resume::loadLines(outputsList, &read);
        if (read == resume::Read::Refused)
            msgBox(resume::refusedMessage(outputsList), MsgButtons::Ok, MsgIcon::Critical);
        // Lists that cannot fill one output would make a batch of nothing,
        // closed as if it had gone well: the resumed start says why, as the
        // button does, and is resumed no longer.
        if ((jobMode == 6 || jobMode == 7) && !TilingSourcesSuffice()) {
            RebootMe = false;
            return;
        }
    } else {
        if (ownEnabled(CmdUpdate)) {
            msgBox(QStringLiteral("请先更新再行使用！"), MsgButtons::Ok, MsgIcon::Critical);
            CmdUpdate->setFocus();
            return;
        }
        // The blend window. A start text that is no number counts as 0; an
        // end text that is no number is refused in the mode that uses it.
        bool endOk = false;
        const double tEnd = TEnd->text().trimmed().toDouble(&endOk);
        const double tStart = num::leadingNumber(TStart->text());
        if (jobMode == 8 && (!endOk || tEnd - 3 <= tStart)) {
            msgBox(QStringLiteral("正片叠底起止时刻不合法！"), MsgButtons::Ok, MsgIcon::Critical);
            TStart->setFocus();
            return;
        }

        const bool foreEmpty = MSFF->isEmptyList();
        const bool backEmpty = MSFB->isEmptyList();
        // Refuses with a message and opens the add dialog of the list.
        auto refuse = [&](const QString &text, void (FPub::*add)(), bool threadsRule) {
            msgBox(text, MsgButtons::Ok, MsgIcon::Critical);
            (this->*add)();
            if (threadsRule)
                CmbThreaads->setEnabled(jobMode == 8);
        };
        switch (jobMode) {
        case 6:
        case 7:
            if (foreEmpty) {
                refuse(QStringLiteral("请先添加前景文件入列表！"), &FPub::CmdAddFor_Click, false);
                return;
            }
            // Without the list order the box's number of outputs counts. The
            // group count of a list shorter than one output writes 0 into
            // it from code, which would make a batch of nothing: it gets the
            // box's own check, as a number typed into it does.
            if (!ChOrder->isChecked())
                TCouple_Validate();
            if (!TilingSourcesSuffice())
                return;
            if (!CheckOutputsPossible(LOutDir->text(), {TilingOutputName(1)}))
                return;
            break;
        case 2:
            if (ChPicBack->isChecked() && backEmpty) {
                refuse(QStringLiteral("请先加载背景图片列表！"), &FPub::CmdAddBack_Click, false);
                return;
            }
            if (msgBox(QStringLiteral("请确保输出磁盘具有足够量的储存空间！\r\n准备就绪？"), MsgButtons::YesNo,
                       MsgIcon::Information) != MsgResult::Yes)
                return;
            break;
        case 4:
        case 5:
            if (foreEmpty) {
                refuse(QStringLiteral("请先添加前景图片文件入列表！"), &FPub::CmdAddFor_Click, false);
                return;
            }
            if (backEmpty) {
                refuse(QStringLiteral("请先添加背景图片文件入列表！"), &FPub::CmdAddBack_Click, false);
                return;
            }
            break;
        default: // 0, 1, 3, 8, 9
            if (foreEmpty) {
                refuse(kNeedForeVideos, &FPub::CmdAddFor_Click, true);
                return;
            }
            if (backEmpty) {
                refuse(kNeedBackVideos, &FPub::CmdAddBack_Click, true);
                return;
            }
            break;
        }

        // An output folder that cannot be made, or an output name the file
        // system cannot hold, would fail every output without a reason:
        // the run is refused before the first one.
        QStringList names;
        if (jobMode == 0 || jobMode == 1 || jobMode == 3) {
            QStringList fores, backs;
            for (int r = 1; r < MSFF->rows(); ++r)
                fores << MSFF->textMatrix(r, 0);
            for (int r = 1; r < MSFB->rows(); ++r)
                backs << MSFB->textMatrix(r, 0);
            names = batch::pairOutputNames(jobMode, fores, backs);
        }
        if (jobMode == 2 || jobMode == 4 || jobMode == 5)
            names = perForegroundNames(*MSFF, TNum->text(), jobMode == 2);
        if (!CheckOutputsPossible(LOutDir->text(), names))
            return;
    }

    // The stop value and the options are written before anything of the
    // batch begins: the workers of job mode 8 stop at their first look when
    // an earlier Stop's value stays, and a batch that cannot record its
    // options would resume with others. A store that cannot be written
    // stops the batch here, with its cause.
    settings::WriteResult stored = settings::setMany(OptionValues());
    QString storeFile = settings::filePath();
    if (stored.ok()) {
        stored = runvalues::set(QStringLiteral("Abrt"), QStringLiteral("0"));
        storeFile = runvalues::folderPath();
    }
    if (!stored.ok()) {
        RebootMe = false;
        msgBox(QStringLiteral("无法写入设置文件，批处理未开始！\n") + storeFile + QStringLiteral("\n原因：") +
                   settings::causeText(stored),
               MsgButtons::Ok, MsgIcon::Critical);
        return;
    }

    // Set-up.
    for (FlexGrid *g : {MSFF, MSFB})
        for (int r = 1; r < g->rows(); ++r)
            g->setTextMatrix(r, 6, QString());
    StopRequested = false;
    CmdStop->setVisible(true);
    Frame1->setEnabled(false);
    Frame2->setEnabled(false);
    StopRequested = false;
    CmbThreaads->setEnabled(false);
    const QDateTime runStart = QDateTime::currentDateTime();
    const QString outDir = LOutDir->text();
    CmdDo->setEnabled(false);
    CmdStop->setVisible(true);
    CmdStop->setEnabled(true);
    SSTab1->setEnabled(false);
    folders::makePath(outDir);
    BatchDoneCount = 0;
    BatchCaptionPrefix.clear();
    BeginBatchOutputs(resumedOutputs);
    // A run of ours that was killed may have left outputs cut short under
    // their hidden names: they go before this batch writes anything.
    SweepPartialOutputs(jobMode, outDir);
    const int slotCount = qMax(1, CmbThreaads->currentIndex() + 1);
    BatchStart = QDateTime::currentDateTime();
    if (slotCount > 1)
        stageSlotCopies(WorkDir, slotCount);

    // A window closed while the batch runs (its close runs nested in the
    // batch's waits and ends every tool) gets no finish message.
    const bool shownAtStart = isVisible();
    QDateTime stageStart = QDateTime::currentDateTime();
    QString finishText = batch::finishMessage();
    switch (jobMode) {
    case 0:
    case 1:
    case 3:
        if (!PairingLoop(jobMode, outDir, runStart, stageStart))
            return; // the program is restarting
        break;
    case 2:
    case 4:
    case 5:
        if (!PerForegroundLoop(jobMode, outDir, runStart, stageStart))
            return; // the program is restarting
        break;
    case 6:
    case 7:
        TilingLoop(stageStart, finishText);
        break;
    case 8:
        if (!BlendSeriesDispatch(outDir, slotCount, finishText))
            return; // the window was unloaded
        break;
    default:
        // Job mode 9 makes nothing; the loops of the other modes are run by
        // their own composers.
        break;
    }

    // A resumed start whose loop never took the saved rows (a job mode
    // without the hourly restart, an empty list) is resumed no longer:
    // closing the window later asks as usual and saves no lists.
    RebootMe = false;

    // Finish.
    StopRequested = false;
    if (shownAtStart && !isVisible())
        return;
    // A step cut short by a stop (or a row the progress monitor wrote
    // beside the one its composer judged) must not look as if it were still
    // running: its text goes.
    for (FlexGrid *g : {MSFF, MSFB})
        for (int r = 1; r < g->rows(); ++r)
            if (batch::inProgressText(g->textMatrix(r, 6)))
                g->setTextMatrix(r, 6, QString());
    const MsgResult answer = msgBox(finishText, MsgButtons::OkCancel, MsgIcon::Information);
    setWindowTitle(tagText());
    // The summary counts the outputs made, not the pairs tried, and the
    // outputs that failed.
    Stb->setPanelText(5, batch::finishPanelText(BatchOutputCount, ElapsedText(stageStart), BatchFailedCount));
    Frame1->setEnabled(true);
    Frame2->setEnabled(true);
    CmdDo->setEnabled(true);
    if (answer == MsgResult::Ok)
        UiServices::get().shellOpen(batch::folderToOpen(LOutDir->text()));
    CmdStop->setVisible(false);
    CmdStop->setEnabled(false);
    SSTab1->setEnabled(true);
    CmbThreaads->setEnabled(jobMode == 8);
}

void FPub::CmdStop_Click()
{
    MsgAnswer = int(msgBox(QStringLiteral("终止当前操作？"), MsgButtons::OkCancel, MsgIcon::Critical));
    if (MsgAnswer != int(MsgResult::Ok))
        return;
    StopRequested = true;
    CmdStop->setEnabled(false);
    CmdStop->setVisible(false);
    setWindowTitle(tagText());
    Frame1->setEnabled(true);
    CmdDo->setEnabled(true);
    SSTab1->setEnabled(true);
    Frame2->setEnabled(true);
    // Every child of the program goes: both tool names, the numbered copies
    // of the slots and the workers, each with what it started. Each end is
    // waited for, so no pause is needed between them; nothing that this
    // program did not start is touched. The stop value, for any worker
    // that outlived its end, takes no lock.
    procs::killEverything();
    runvalues::set(QStringLiteral("Abrt"), QStringLiteral("1"));
}
