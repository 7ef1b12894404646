// The run of job mode 8: for every main video its sound and frames are
// extracted once, then every picture is fitted, made semi-transparent and
// blended in, in this process with one slot or by worker programs, one
// per slot, with several. The window watches the workers through their
// processes and their status values (platform/run_values.h) and waits for
// their ends, never in a busy loop.
#include "app/fpub.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QTime>
#include <QTimer>
#include <memory>
#include <vector>

#include "batch/pair_loop.h"
#include "composition/blend_series.h"
#include "imaging/picture_files.h"
#include "imaging/picture_io.h"
#include "imaging/picture_opacity.h"
#include "imaging/picture_shown_part.h"
#include "platform/folders.h"
#include "platform/numbers.h"
#include "platform/own_files.h"
#include "platform/process_registry.h"
#include "platform/random_source.h"
#include "platform/run_values.h"
#include "platform/settings.h"
#include "platform/ui_services.h"
#include "toolrun/failure_reason.h"
#include "toolrun/media_list_rules.h"
#include "toolrun/media_probe.h"
#include "toolrun/output_verdict.h"
#include "toolrun/partial_output.h"
#include "toolrun/progress_parse.h"
#include "toolrun/short_step.h"
#include "toolrun/system_utils.h"
#include "toolrun/tool_start.h"

using namespace blendseries;

namespace {

// The most slots the window offers; their status values are cleared
// before a run.
constexpr int kMostSlots = 30;
// How long the opacity step may take.
constexpr int kOpacityLimitMs = 6000;
// How often the statuses of running workers are read while the window
// waits for one of them to end.
constexpr int kWatchMs = 500;
// How long a worker's end waits for a status that cannot be read (a
// passing error of the system) before its job is judged without its last
// word.
constexpr int kUnreadableStoreMs = 10000;
const QString kStoreUnreadable = QStringLiteral("无法读取运行状态");
const QString kCleaning = QStringLiteral("临时文件清理中...");

int wholeCell(const QString &text, bool *ok)
{
    return text.trimmed().toInt(ok);
}

// One slot: the job handed to it last, until its end has been read.
struct Slot
{
    int row = 0;
    QString output;
    // The job's own files in the work folder: its semi-transparent picture
    // and the fitted picture it was made from (empty when the user's own
    // picture served).
    QString semi, prepared;
    QPointer<QProcess> process;
    // How the worker ended, taken when it ends (the process object goes
    // soon after); shared with the watch on the process, which may outlive
    // the slot.
    std::shared_ptr<ToolRunEnd> end;
    bool open = false;
    // Since when the store could not be read after the worker's end.
    QElapsedTimer unreadable;
    bool running() const { return process && process->state() != QProcess::NotRunning; }
};

// What one main video's pass over the pictures needs.
class SeriesRun
{
public:
    SeriesRun(FPub &w, const QString &outDir, int slotCount)
        : w(w), outDir(outDir), slotCount(slotCount), m_slots(size_t(slotCount) + 1),
          programDir(folders::programDir()), worker(workerProgram(programDir)), listed(w.ListedFiles())
    {
    }

    bool workerMissing() const { return !QFileInfo(worker).isExecutable(); }
    bool stopped() const { return w.StopRequested || !w.batchRunning(); }

    // One main video: j, its path, cells, duration, rate and frame count.
    int j = 0;
    QString mainPath, widthCell, heightCell;
    int W = 0, H = 0;
    // The size of its extracted frames, which every picture is laid on.
    QSize frame;
    double duration = 0;
    int frameRate = 25, frameCount = 1;
    int baseOpacity = 0;

    // Picture i of the current main video; false when the picture loop
    // must end (a stop).
    bool picture(int i);
    // Outputs that failed (not those a stop cut short): of the current
    // main video, and of the whole batch.
    int failedOfMain = 0;
    int failedInBatch = 0;
    void noteFailure()
    {
        ++failedOfMain;
        ++failedInBatch;
    }
    // Why a step of this program for output `outPath` failed: the output
    // or work folder (missing, read-only, full, or the folder where a
    // write of ours met a full disk), else `fallback`. The inputs were
    // checked when their picture's turn came; the steps after that read
    // only the work folder's copies.
    QString reasonNow(const QString &outPath, const QString &fallback,
                      const QString &noSpaceFolder = QString()) const
    {
        failreason::Facts facts;
        facts.outputDir = QFileInfo(outPath).absolutePath();
        facts.workDir = w.WorkDir;
        facts.noSpaceFolder = noSpaceFolder;
        const QString r = failreason::reasonFor(facts);
        return r.isEmpty() ? fallback : r;
    }
    // Waits until a slot is free (several slots).
    void waitForFreeSlot();
    // Waits until every worker has ended and its end has been read.
    void drain();

private:
    bool anyRunning() const;
    bool anyOpen() const;
    int firstFreeSlot() const;
    void refresh(int n);
    void refreshAll();
    void waitForAnEnd();
    QString prepare(int i, int n);
    QString semiTransparent(const QString &prepared, int n);
    void launch(int n, int i, const QString &picturePath, const QString &outPath);
    void dropJobFiles(int n, const QString &semi, const QString &prepared);

    FPub &w;
    QString outDir;
    int slotCount;
    std::vector<Slot> m_slots;
    QString programDir, worker;
    // The lists' files: an output named like one of them is never written.
    QSet<QString> listed;
};

QString SeriesRun::prepare(int i, int n)
{
    const QString picture = w.MSFF->rowPath(i);
    bool okW = false, okH = false;
    const int pw = wholeCell(w.MSFF->textMatrix(i, 3), &okW);
    const int ph = wholeCell(w.MSFF->textMatrix(i, 4), &okH);
    const bool keep = w.ChKeep->isChecked();
    const bool cover = w.ChOverFull->isChecked();
    const QString slotPart = n > 0 ? QString::number(n) : QString();
    if (!keep && !cover) {
        // Laid at its own size on the frame's top-left corner, only the
        // part of the picture inside the frame can show: only that part
        // goes on to the opacity step and the blend, however large the
        // photo (the whole of a 48-megapixel one would outlast the opacity
        // step's limit).
        return shownpart::shownPartFile(picture, w.WorkDir + u'/' + slotPart + QStringLiteral("TmpMe3.png"),
                                        frame.width(), frame.height());
    }
    const QString prepared = w.WorkDir + u'/' + (n > 0 ? slotPart : (keep && !cover ? QStringLiteral("1") : QString())) +
                             QStringLiteral("TmpMe3.png");
    QFile::remove(prepared);
    // Fitted, nothing of the picture lies outside the frame: cover cuts it
    // to the frame, stretch gives it the frame's size, and keep alone gives
    // it the frame's width unless the height that follows (rounded) passes
    // the frame's, and then the frame's height, with which the width that
    // follows stays within the frame's.
    const PictureFit fit = fitPicture(W, H, okW ? pw : 0, okH ? ph : 0, keep, cover);
    if (fit.unchanged) // no size to fit by: the opacity step fits the picture itself
        return picture;
    ZoomPic(picture, prepared, fit.width, fit.height);
    if (fit.crop)
        DrawPicZone(prepared, prepared, fit.cropX, fit.cropY, fit.cropWidth, fit.cropHeight, 90);
    return prepared;
}

QString SeriesRun::semiTransparent(const QString &prepared, int n)
{
    const QString slotPart = n > 0 ? QString::number(n) : QString();
    QString target = w.WorkDir + u'/' + slotPart + QStringLiteral("For2.png");
    QFile::remove(target);
    if (QFileInfo::exists(target))
        target = w.WorkDir + u'/' + slotPart +
                 QString::number(QTime::currentTime().msecsSinceStartOfDay() / 10) + QStringLiteral("3.png");
    ShortStepWait wait;
    wait.limitMs = kOpacityLimitMs;
    wait.stopRequested = [this] { return w.StopRequested; };
    runShortProgram(kOpacityImageName, worker,
                    {opacityLine(prepared, target, w.TMixTouM->text(), widthCell, heightCell, w.ChKeep->isChecked(),
                                 w.ChOverFull->isChecked())},
                    programDir, wait);
    if (!QFileInfo::exists(target)) {
        // The picture goes on as it is, unfitted, and is laid at its own
        // size: of a picture larger than the frame, only the part inside
        // it is written.
        const QString shown = shownpart::shownPartFile(
            prepared, w.WorkDir + u'/' + slotPart + QStringLiteral("Shown.png"), frame.width(), frame.height());
        BmpToJpg(shown, target, 88, 0);
        if (shown != prepared)
            QFile::remove(shown);
    }
    return QFileInfo::exists(target) ? target : QString();
}

// A job's files go as soon as its end is known, whatever the end: its AVI
// file (raw frames, tens of megabytes; a worker ended while writing it
// leaves it under its temporary name) and its pictures. The frame folders
// stay for the next job of the main video.
void SeriesRun::dropJobFiles(int n, const QString &semi, const QString &prepared)
{
    ownfiles::removeWithTemporaries(slotAviFile(w.WorkDir, n));
    for (const QString &f : {semi, prepared})
        if (!f.isEmpty() && QFileInfo(f).isFile())
            QFile::remove(f);
}

void SeriesRun::launch(int n, int i, const QString &picturePath, const QString &outPath)
{
    Slot &s = m_slots[size_t(n)];
    s.row = i;
    s.output = outPath;
    s.semi = picturePath;
    s.unreadable.invalidate();
    // Nothing of an earlier job or run may pass for this one's status: a
    // job whose slot cannot be cleared is not started.
    const settings::WriteResult cleared = runvalues::remove(slotStatusKey(n));
    if (!cleared.ok()) {
        s.open = false;
        w.MSFF->setTextMatrix(i, 6,
                              failreason::withReason(kFailed, QStringLiteral("无法写入运行状态：") +
                                                                  settings::causeText(cleared)));
        dropJobFiles(n, s.semi, s.prepared);
        noteFailure();
        return;
    }
    w.MSFF->setTextMatrix(i, 6, QString());
    WorkerLine line;
    line.slot = n;
    line.mainVideo = mainPath;
    line.picture = picturePath;
    // The worker writes the output's hidden name; the output takes its own
    // name here, after the worker's end has been judged.
    line.output = partialout::partPath(outPath);
    line.workDir = w.WorkDir;
    line.frameRate = frameRate;
    line.app = settings::kApp;
    line.tool = slotToolName(n);
    line.widthCell = widthCell;
    line.heightCell = heightCell;
    line.durationCell = w.MSFB->textMatrix(j, 5);
    line.row = i;
    line.when = QDateTime::currentDateTime();
    line.opacity = w.TMixTouM->text();
    line.startText = w.TStart->text();
    line.endText = w.TEnd->text();
    line.accurate = w.ChAcurrate->isChecked();
    line.quality = w.CmbMixComp->currentText();
    line.mode = w.CmbMixEffect->currentIndex() - 1;
    line.frameCount = frameCount;
    s.process = procs::start(workerImageName(n), worker, {workerLine(line)}, programDir, false);
    s.open = s.process != nullptr;
    s.end = std::make_shared<ToolRunEnd>();
    s.end->started = s.open;
    if (!s.open) {
        w.MSFF->setTextMatrix(i, 6,
                              failreason::withReason(kFailed, reasonNow(outPath, QStringLiteral("无法启动处理进程"))));
        dropJobFiles(n, s.semi, s.prepared);
        noteFailure();
        return;
    }
    QObject::connect(s.process, &QProcess::finished, s.process,
                     [end = s.end](int code, QProcess::ExitStatus status) {
                         end->noteExit(code, status == QProcess::NormalExit);
                     });
}

bool SeriesRun::picture(int i)
{
    if (stopped())
        return false;
    if (w.ChRndToum->isChecked())
        w.TMixTouM->setText(QString::number(
            randomOpacity(baseOpacity, num::leadingNumber(w.TMixTouM2->text()), rng::uniform())));
    w.BatchForeRow = i - 1;
    w.BatchCaptionPrefix = progress::batchCaption(w.tagText(), w.BatchDoneCount, j, w.MSFB->rows() - 1, i,
                                                  w.MSFF->rows() - 1, QString());
    w.MSFF->showRow(i, 5);
    const QString outPath = outDir + u'/' + QString::number(j) + u'-' + QString::number(i) + QStringLiteral(".mp4");
    w.ItemStart = QDateTime::currentDateTime();

    // A main video listed from the output folder may carry an output's
    // name ("1-1.mp4"): that output is given up instead of written over it.
    if (batch::pairPathsRefused(outPath, {mainPath, w.MSFF->rowPath(i), w.WorkDir}, listed)) {
        bool badPath = false;
        for (const QString &p : {outPath, mainPath, w.MSFF->rowPath(i), w.WorkDir})
            badPath = badPath || !medialist::isUsablePath(p);
        w.MSFF->setTextMatrix(i, 6,
                              failreason::withReason(kFailed, badPath ? QStringLiteral("路径含有无法使用的字符")
                                                                      : QStringLiteral("输出文件与列表中的文件同名")));
        noteFailure();
        return true;
    }
    // A picture whose row is damaged, or that is gone, empty, unreadable or
    // no regular file (a named pipe would hold its reader for ever), fails
    // at once; so does one changed since it was listed, whose row no longer
    // gives its shape.
    QString unusable = medialist::rowProblem(w.MSFF->rowCells(i), false);
    if (unusable.isEmpty()) {
        const failreason::Input in = w.RowInput(w.MSFF, i);
        unusable = failreason::inputReason(in.path, in.listed);
    }
    if (!unusable.isEmpty()) {
        w.MSFF->setTextMatrix(i, 6, failreason::withReason(kFailed, unusable));
        noteFailure();
        return true;
    }

    // The slot is chosen once: its prepared picture, its semi-transparent
    // picture, its worker and its row all belong to this picture.
    const int n = slotCount > 1 ? firstFreeSlot() : 0;
    // The pictures made on the way go to the work folder, and a write that
    // met a full disk gives its room back at once: it is watched for.
    const pictureio::FullDiskWatch full;
    const QString prepared = prepare(i, n);
    const QString ownPrepared = prepared == w.MSFF->rowPath(i) ? QString() : prepared;
    const QString semi = semiTransparent(prepared, n);
    if (w.StopRequested) {
        // Stopped while the picture was being made: no job is started.
        dropJobFiles(n, semi, ownPrepared);
        w.MSFF->setTextMatrix(i, 6, kStopped);
        return false;
    }
    if (semi.isEmpty()) {
        // Nothing else to blame: the picture itself does not decode.
        QString why = reasonNow(outPath, QString(), full.folder());
        if (why.isEmpty())
            why = failreason::pictureReason(w.MSFF->rowPath(i));
        if (why.isEmpty())
            why = QStringLiteral("无法生成融合图片");
        dropJobFiles(n, semi, ownPrepared);
        w.MSFF->setTextMatrix(i, 6, failreason::withReason(kFailed, why));
        noteFailure();
    } else if (slotCount == 1) {
        bool made = false;
        w.BlendPictureIntoVideo(mainPath, semi, outPath, W, H, duration, i, w.ItemStart,
                                int(num::roundEven(num::leadingNumber(w.TMixTouM->text()))), QStringLiteral("png"),
                                frameCount, frameRate, made);
        dropJobFiles(n, semi, ownPrepared);
        ++w.BatchDoneCount;
        if (made)
            w.NoteOutputMade(outPath);
        if (w.StopRequested)
            return false;
        if (!made)
            noteFailure();
    } else {
        // The launch returns once the worker has started, so the slot reads
        // as busy at once: no pause is needed before the next picture.
        m_slots[size_t(n)].prepared = ownPrepared;
        launch(n, i, semi, outPath);
        ++w.BatchDoneCount;
    }
    if (w.StopRequested)
        return false;
    if (slotCount > 1)
        waitForFreeSlot();
    return true;
}

bool SeriesRun::anyRunning() const
{
    for (int n = 1; n <= slotCount; ++n)
        if (m_slots[size_t(n)].running())
            return true;
    return false;
}

bool SeriesRun::anyOpen() const
{
    for (int n = 1; n <= slotCount; ++n)
        if (m_slots[size_t(n)].open && m_slots[size_t(n)].row > 0)
            return true;
    return false;
}

int SeriesRun::firstFreeSlot() const
{
    for (int n = 1; n <= slotCount; ++n)
        if (!m_slots[size_t(n)].running() && !m_slots[size_t(n)].open)
            return n;
    return 1;
}

void SeriesRun::refresh(int n)
{
    Slot &s = m_slots[size_t(n)];
    if (s.row < 1 || !s.open)
        return;
    const settings::Lookup status = runvalues::lookup(slotStatusKey(n));
    const QString text = status.readable ? status.value : QString();
    if (s.running()) {
        // A worker's last text can arrive before its process has ended: its
        // "Ok！" waits for the verdict on the output, below.
        if (!text.isEmpty() && !text.startsWith(QStringLiteral("Ok！")))
            w.MSFF->setTextMatrix(s.row, 6, text);
        return;
    }
    // The worker's last word may be its "Ok！": a read that failed gives no
    // verdict, and the store is read again at the next look. One that
    // stays unreadable has the job judged without it in the end; so does a
    // stopped one, which the stop judges.
    if (!status.readable && !w.StopRequested) {
        if (!s.unreadable.isValid())
            s.unreadable.start();
        if (s.unreadable.elapsed() < kUnreadableStoreMs)
            return;
    }
    // The worker has ended: its last text is its verdict, checked with its
    // exit and on the output itself; whatever a failed, stopped or killed
    // worker left is removed, and the job's own files go in any case.
    s.open = false;
    const ToolRunEnd end = s.end ? *s.end : ToolRunEnd();
    const QString part = partialout::partPath(s.output);
    const bool ok = text.startsWith(QStringLiteral("Ok！")) && verdict::videoOutputGood(part, end);
    // A worker's failure says why itself: its last text carries the reason
    // its step found while the job's files still took their room. A worker
    // ended in the middle of a step, or whose output does not pass here, is
    // judged now, before what it left goes: the folders, else its own end.
    const bool workerSaidWhy = !ok && failedText(text);
    QString why;
    if (!ok && !workerSaidWhy && !w.StopRequested) {
        why = reasonNow(s.output, status.readable ? end.endReason() : kStoreUnreadable);
        if (why.isEmpty())
            why = text.startsWith(QStringLiteral("Ok！")) ? kOutputInvalid : QStringLiteral("处理进程未报告结果");
    }
    dropJobFiles(n, s.semi, s.prepared);
    w.setWindowTitle(progress::batchCaption(w.tagText(), w.BatchDoneCount, j, w.MSFB->rows() - 1, s.row,
                                            w.MSFF->rows() - 1, w.ElapsedText(w.BatchStart)));
    if (ok && partialout::commit(part, s.output)) {
        w.NoteOutputMade(s.output);
        w.MSFF->setTextMatrix(s.row, 6, text);
        return;
    }
    partialout::drop(part);
    if (w.StopRequested || text == kStopped) {
        // Such a worker's row says it was stopped instead of naming its
        // step; only a stop of this program's own is no failure.
        w.MSFF->setTextMatrix(s.row, 6, kStopped);
        if (!w.StopRequested)
            noteFailure();
        return;
    }
    if (ok) // whole, but it could not take its name
        why = reasonNow(s.output, kOutputNotSaved);
    w.MSFF->setTextMatrix(s.row, 6, workerSaidWhy ? text : failreason::withReason(kFailed, why));
    noteFailure();
}

void SeriesRun::refreshAll()
{
    bool shown = false;
    for (int n = 1; n <= slotCount; ++n) {
        if (!shown && m_slots[size_t(n)].running() && m_slots[size_t(n)].row > 0) {
            w.MSFF->showRow(m_slots[size_t(n)].row, 10);
            shown = true;
        }
        refresh(n);
    }
}

void SeriesRun::waitForAnEnd()
{
    QEventLoop loop;
    for (int n = 1; n <= slotCount; ++n)
        if (m_slots[size_t(n)].running())
            QObject::connect(m_slots[size_t(n)].process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kWatchMs, &loop, &QEventLoop::quit);
    loop.exec();
}

void SeriesRun::waitForFreeSlot()
{
    while (true) {
        refreshAll();
        bool free = false;
        for (int n = 1; n <= slotCount; ++n)
            free = free || (!m_slots[size_t(n)].running() && !m_slots[size_t(n)].open);
        if (free)
            return;
        waitForAnEnd();
    }
}

void SeriesRun::drain()
{
    refreshAll();
    while (anyRunning() || anyOpen()) {
        waitForAnEnd();
        refreshAll();
    }
}

} // namespace

bool FPub::BlendSeriesDispatch(const QString &outDir, int slotCount, QString &finishText)
{
    const int pictures = MSFF->rows() - 1;
    const int mains = MSFB->rows() - 1;
    SeriesRun run(*this, outDir, slotCount);
    if (slotCount > 1) {
        runvalues::removeLeftovers();
        for (int n = 1; n <= kMostSlots; ++n)
            runvalues::remove(slotStatusKey(n));
    }

    for (int j = 1; j <= mains; ++j) {
        CurBackRow = j;
        const QString row1Before = MSFF->textMatrix(1, 6);
        MSFF->setTextMatrix(1, 6, kCleaning);
        QStringList trees{WorkDir + QStringLiteral("/Src"), slotImagesDir(WorkDir, 0)};
        if (slotCount > 1)
            for (int n = 1; n <= slotCount; ++n)
                trees << slotImagesDir(WorkDir, n);
        for (const QString &f : trees) {
            ShellFileOp(f, QString(), QStringLiteral("3"));
            folders::makePath(f);
        }

        run.j = j;
        BatchCaptionPrefix = progress::batchCaption(tagText(), BatchDoneCount, j, mains, 1, pictures, QString());
        run.duration = MSFB->textMatrix(j, 5).trimmed().toDouble();
        CurFileDuration = run.duration;
        MSFB->setTextMatrix(j, 6, QStringLiteral("初始化中..."));
        run.mainPath = MSFB->rowPath(j);
        // A main video that is gone, empty, unreadable or no regular file
        // (a named pipe would hold the probe and the tool for ever), or
        // whose row a damaged saved list left unusable (a name carrying a
        // folder, a folder that is no full path, a length that is no
        // number), fails at once and its outputs count as failed; the next
        // one can still be made. Its size cells keep their own check below.
        QStringList mainCells = MSFB->rowCells(j);
        if (mainCells.size() > 4)
            mainCells[3] = mainCells[4] = QStringLiteral("1");
        const QString mainProblem = medialist::rowProblem(mainCells, true);
        // A main video changed since it was listed no longer has the size
        // its row gives, which its pictures are fitted to.
        const failreason::Input mainIn = RowInput(MSFB, j);
        const QString mainUnusable =
            mainProblem.isEmpty() ? failreason::inputReason(mainIn.path, mainIn.listed) : mainProblem;
        if (!mainUnusable.isEmpty()) {
            run.failedInBatch += pictures;
            MSFB->setTextMatrix(j, 6, failreason::withReason(kFailed, mainUnusable));
            if (MSFF->textMatrix(1, 6) == kCleaning)
                MSFF->setTextMatrix(1, 6, row1Before);
            continue;
        }
        CurFilePath = run.mainPath;
        QString probedW, probedH;
        run.frameRate = 25;
        GetVideoInfo(run.mainPath, probedW, probedH, run.frameRate);
        CurFileWidth = probedW.toInt();
        CurFileHeight = probedH.toInt();
        QFile::remove(WorkDir + QStringLiteral("/Audio.mp3"));
        MSFB->showRow(j, 5);

        // The sound is extracted beside the frames; how that run ends is
        // taken when it ends (the process object goes soon after).
        run.failedOfMain = 0;
        auto audioEnd = std::make_shared<ToolRunEnd>();
        if (QPointer<QProcess> audio =
                startToolHidden(WorkDir, QStringLiteral("RorIredi.exe"), audioExtractArgs(run.mainPath, WorkDir))) {
            audioEnd->started = true;
            QObject::connect(audio, &QProcess::finished, audio, [audioEnd](int code, QProcess::ExitStatus status) {
                audioEnd->noteExit(code, status == QProcess::NormalExit);
            });
        }
        ItemStart = QDateTime::currentDateTime();
        JobStatusText = QStringLiteral("视频预处理中");
        if (slotCount == 1)
            Timer1->start();
        CurForeRow = 1;
        // A main video whose pixels are not square gives its frames as
        // square pixels of its shown size, the size in its row that its
        // pictures are fitted to.
        bool cellW = false, cellH = false;
        const QString squarePixels = squarePixelsFilter(probeMedia(run.mainPath),
                                                        wholeCell(MSFB->textMatrix(j, 3), &cellW),
                                                        wholeCell(MSFB->textMatrix(j, 4), &cellH));
        const ToolRunEnd frameEnd =
            RunToolJob(WorkDir, frameExtractArgs(run.mainPath, WorkDir, squarePixels), QString(),
                       QStringLiteral("视频预处理中"), QStringLiteral("RorIredi.exe"), QDateTime::currentDateTime(),
                       windowTitle(), MSFB, 6, j, 0, false);
        Timer1->stop();
        procs::waitWhileRunning(QStringLiteral("RorIredi.exe"), -1);
        setWindowTitle(tagText());
        if (run.stopped()) {
            // The tool runner's "OK" of a cut-off extraction, and the
            // cleaning text on the first picture, would outlive the stop.
            MSFB->setTextMatrix(j, 6, kStopped);
            if (MSFF->textMatrix(1, 6) == kCleaning)
                MSFF->setTextMatrix(1, 6, row1Before);
            break;
        }

        const QStringList frameFiles =
            QDir(WorkDir + QStringLiteral("/Src")).entryList({QStringLiteral("*.bmp")}, QDir::Files, QDir::Name);
        const int found = int(frameFiles.size());
        run.frameCount = found > 0 ? found : 1;
        const MediaProbe probed = probeMedia(run.mainPath);
        const double framed = pictureSeconds(run.duration, probed.duration, probed.videoDuration);
        const bool shortOfFrames = extractionShort(framed, run.frameCount);
        // Frames or sound from a run that ended in an error are not the
        // whole main video (a silent one gives no sound, and needs none).
        const bool extracted = frameEnd.clean() && (audioEnd->clean() || !probeHasAudio(probed));
        if (shortOfFrames || !extracted) {
            // This main video cannot be made whole; the next one can. None
            // of its outputs is made: each counts as failed. Its frames go
            // to the work folder only: the output folder has no part in it.
            QString why = FailureReason({RowInput(MSFB, j)}, QString(),
                                        frameEnd.clean() ? audioEnd->lastOutput : frameEnd.lastOutput);
            if (why.isEmpty())
                why = frameEnd.clean() ? audioEnd->endReason() : frameEnd.endReason();
            if (why.isEmpty() && !shortOfFrames)
                why = QStringLiteral("视频预处理失败");
            MSFB->setTextMatrix(j, 6,
                                failreason::withReason(shortOfFrames ? extractionShortText(found, framesNeeded(framed))
                                                                     : kFailed,
                                                       why));
            run.failedInBatch += pictures;
            if (MSFF->textMatrix(1, 6) == kCleaning)
                MSFF->setTextMatrix(1, 6, row1Before);
            continue;
        }

        run.widthCell = MSFB->textMatrix(j, 3);
        run.heightCell = MSFB->textMatrix(j, 4);
        bool okW = false, okH = false;
        run.W = wholeCell(run.widthCell, &okW);
        run.H = wholeCell(run.heightCell, &okH);
        if (!okW || !okH || run.workerMissing()) {
            msgBox(QStringLiteral("未知错误，请关闭程序，重启程序之后再行重试！"), MsgButtons::Ok, MsgIcon::Critical);
            close();
            return false;
        }
        run.baseOpacity = int(num::roundEven(num::leadingNumber(TMixTouM->text())));
        // The size of the frames the pictures are laid on, read from the
        // first of them (the cells' size when it does not tell).
        run.frame = shownpart::shownSize(WorkDir + QStringLiteral("/Src/") + frameFiles.value(0));
        if (!run.frame.isValid())
            run.frame = QSize(run.W, run.H);

        for (int i = 1; i <= pictures; ++i)
            if (!run.picture(i))
                break;
        if (slotCount > 1)
            run.drain();
        // The main video's row keeps, to the end of the batch, how many of
        // its outputs failed; the pictures' rows are written again by the
        // next main video.
        if (run.failedOfMain > 0)
            MSFB->setTextMatrix(j, 6, MSFB->textMatrix(j, 6) + batch::outputsFailedText(run.failedOfMain));
        if (run.stopped())
            break;
    }

    // Every output made counts, over all main videos, and so does every
    // one that failed.
    BatchFailedCount = run.failedInBatch;
    if (slotCount > 1) {
        const int made = BatchOutputCount;
        const qint64 seconds = BatchStart.secsTo(QDateTime::currentDateTime());
        const qint64 average = made > 0 ? num::roundEven(double(seconds) / made) : seconds;
        finishText = batch::finishMessageSlots(slotCount, made, QString::number(average), run.failedInBatch);
    } else if (run.failedInBatch > 0) {
        finishText = batch::finishMessageWithFailures(BatchOutputCount, run.failedInBatch);
    }
    for (FlexGrid *g : {MSFF, MSFB}) {
        g->setRow(1);
        g->setTopRow(1);
        g->setColSel(g->cols() - 1);
    }
    return true;
}
