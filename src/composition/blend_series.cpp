#include "composition/blend_series.h"
#include "platform/tokenizer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

#include <unistd.h>

#include "imaging/avi_writer.h"
#include "imaging/blend_modes.h"
#include "imaging/picture_io.h"
#include "imaging/picture_opacity.h"
#include "platform/numbers.h"
#include "toolrun/failure_reason.h"
#include "toolrun/media_probe.h"
#include "toolrun/output_verdict.h"
#include "toolrun/video_format.h"

namespace blendseries {

namespace {

const QChar kQuote = u'"';
const QChar kTab = u'\t';

// A frame file given to another folder without copying its bytes: a hard
// link where the file system has them, a copy elsewhere. The linked file
// is never written through: every blended frame replaces its name.
bool placeFrame(const QString &source, const QString &target)
{
    if (QFileInfo::exists(target))
        return true;
    if (::link(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    return QFile::copy(source, target);
}

// A name the series writes next (a frame, the AVI file, the output the
// tool writes with -y) goes whatever lies there, a link that leads
// nowhere included: the tool would create the file such a link names.
// Folders stay.
void removeFile(const QString &path)
{
    const QFileInfo fi(path);
    if (fi.isSymLink() || fi.isFile())
        QFile::remove(path);
}

bool stopped(const JobHooks &hooks)
{
    return hooks.stopRequested && hooks.stopRequested();
}

void say(const JobHooks &hooks, const QString &text)
{
    if (hooks.status)
        hooks.status(text);
}

using pictureio::FullDiskWatch;

// Says `text` with the reason of the failed step, asked at once, while
// the step's files still take their room.
void sayFailure(const JobHooks &hooks, const QString &text, StepFailure failure, const FullDiskWatch &full,
                const QString &workDir, const QString &outputDir = QString())
{
    failure.noSpaceFolder = full.folder();
    say(hooks, failreason::withReason(text, stepReason(failure, workDir, outputDir)));
}

QString folderOf(const QString &path)
{
    return path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
}

// Why the blend of a frame failed, when no full disk explains it: which of
// its two pictures does not read, else its own write.
QString blendFailureDetail(const QString &frame, const QString &picture, const QString &target)
{
    if (pictureio::readPicture(frame).isNull())
        return QStringLiteral("无法读取视频帧：") + QFileInfo(frame).fileName();
    if (pictureio::readPicture(picture).isNull())
        return QStringLiteral("无法读取融合图片");
    return QStringLiteral("无法写入视频帧：") + QFileInfo(target).fileName();
}

const QString kFramesMissing = QStringLiteral("视频帧缺失");
const QString kAviFailed = QStringLiteral("无法写入临时视频");

// Blends the window's frames and places the untouched ones in the job's
// folder, each under the name of its position, so the AVI step finds
// every frame of the series whatever an earlier picture left there.
JobEnd framePass(const Job &job, const JobHooks &hooks, QString &lastElapsed)
{
    const FullDiskWatch full;
    const QStringList frames =
        QDir(job.srcDir).entryList({QStringLiteral("*.bmp")}, QDir::Files, QDir::Name);
    if (frames.isEmpty() || job.frameCount < 1) {
        sayFailure(hooks, kFailed, {{}, {}, kFramesMissing}, full, job.workDir, folderOf(job.output));
        return JobEnd::Failed;
    }
    QDir().mkpath(job.imagesDir);
    const FrameWindow window = frameWindow(job.startSeconds, job.endSeconds);
    const int count = int(qMin<qsizetype>(frames.size(), job.frameCount));
    // The picture is decoded once for the whole series, at the first frame
    // it is laid on: the reader keeps a decoded picture only up to a size,
    // and one beyond it would be decoded anew for every frame.
    QImage picture;
    bool pictureRead = false;
    for (int i = 1; i <= count; ++i) {
        const QString source = job.srcDir + u'/' + frames[i - 1];
        const QString target = job.imagesDir + u'/' + frameName(i);
        bool made = false;
        if (window.contains(i)) {
            // The blend writes under a temporary name and renames, and a
            // failed blend leaves nothing under the target's name, so an
            // earlier picture's frame can never pass for this one. The
            // picture came from the opacity step at the job's opacity: its
            // opaque pixels carry that opacity's alpha, its clear ones 0.
            if (!pictureRead) {
                picture = pictureio::readPicture(job.picture);
                pictureRead = true;
            }
            made = BlendPictureFile(source, picture, 0, 0, target, job.mode, false, 90, 300, job.opacity, true,
                                    true, true, opacityAlpha(job.opacity)) == 0;
        } else {
            made = placeFrame(source, target);
        }
        if (!made) {
            removeFile(target);
            const QString detail = window.contains(i)
                                       ? blendFailureDetail(source, job.picture, target)
                                       : QStringLiteral("无法写入视频帧：") + frameName(i);
            sayFailure(hooks, blendFailedText(i, job.frameCount), {{}, {}, detail}, full, job.workDir,
                       folderOf(job.output));
            return JobEnd::Failed;
        }
        lastElapsed = num::elapsedSince(job.start);
        say(hooks, blendProgressText(i, job.frameCount, lastElapsed));
        if (stopped(hooks)) {
            say(hooks, kStopped);
            return JobEnd::Stopped;
        }
    }
    if (count < job.frameCount) {
        sayFailure(hooks, blendFailedText(count + 1, job.frameCount), {{}, {}, kFramesMissing}, full, job.workDir,
                   folderOf(job.output));
        return JobEnd::Failed;
    }
    return JobEnd::Ok;
}

} // namespace

// ---------------------------------------------------------------------------

QString audioExtractArgs(const QString &mainVideo, const QString &workDir)
{
    return QStringLiteral("-i ") + quotedArg(mainVideo) + QStringLiteral(" -f mp3 -vn  -q:a 0 -y ") +
           quotedArg(workDir + QStringLiteral("/Audio.mp3"));
}

QString frameExtractArgs(const QString &mainVideo, const QString &workDir, const QString &squarePixels)
{
    return QStringLiteral("-i ") + quotedArg(mainVideo) +
           (squarePixels.isEmpty() ? QString() : QStringLiteral(" -vf ") + squarePixels) +
           QStringLiteral(" -f image2 -r 18  -an -q:v 0 -y ") +
           quotedArg(workDir + QStringLiteral("/Src/%09d.bmp"));
}

int framesNeeded(double duration)
{
    const double need = duration * kFramesPerSecond - 10;
    return need > 0 ? int(std::ceil(need - 1e-9)) : 0;
}

bool extractionShort(double duration, int found)
{
    return duration * kFramesPerSecond - 10 > found;
}

double pictureSeconds(double listedDuration, double generalDuration, double videoDuration)
{
    if (generalDuration <= 0 || videoDuration <= 0 || generalDuration <= videoDuration)
        return listedDuration;
    return listedDuration - (generalDuration - videoDuration);
}

bool failedText(const QString &text)
{
    return (text.startsWith(kFailed) && !text.startsWith(kStopped)) || text.startsWith(QStringLiteral("异常"));
}

QString extractionShortText(int found, int needed)
{
    return QStringLiteral("失败；视频预处理不完整 ") + QString::number(found) + u'/' + QString::number(needed);
}

QString frameName(int position)
{
    return QStringLiteral("%1.bmp").arg(position, 9, 10, QChar(u'0'));
}

FrameWindow frameWindow(double startSeconds, double endSeconds)
{
    return {int(num::roundEven(startSeconds * kFramesPerSecond)),
            int(num::roundEven(endSeconds * kFramesPerSecond))};
}

int encodeRate(int frameRate)
{
    return frameRate > kHighestRate ? kHighestRate : frameRate;
}

QString encodeCommand(const QString &threadsArg, const QString &audioFile, const QString &aviFile, int rate,
                      const QString &quality, const QString &output)
{
    // libx264 in both forms: with sound the quality value would otherwise
    // go to an encoder that ignores it. Planar 4:2:0 at even sides is what
    // players and browsers take.
    QString cmd = threadsArg;
    if (!audioFile.isEmpty())
        cmd += QStringLiteral("-i ") + quotedArg(audioFile) + QStringLiteral("  -i ") + kQuote + aviFile + kQuote +
               QStringLiteral(" -r ");
    else
        cmd += QStringLiteral(" -i ") + kQuote + aviFile + kQuote + QStringLiteral("  -r ");
    cmd += QString::number(rate) + QStringLiteral(" -q:v 0  -q:a 0 -vcodec libx264 ") + QStringLiteral(" -crf ") +
           quality + QStringLiteral("  -preset fast ") + QStringLiteral(" -pix_fmt yuv420p -vf ") +
           vformat::encodeFilter() + u' ' + QStringLiteral(" -y ") + quotedArg(output);
    return cmd;
}

QString usableAudio(const QString &audioFile)
{
    const QFileInfo f(audioFile);
    return f.isFile() && f.size() > 0 ? audioFile : QString();
}

bool durationAccepted(double got, double want)
{
    return std::abs(got - want) < kDurationTolerance;
}

QString blendProgressText(int position, int frameCount, const QString &elapsed)
{
    const double percent = frameCount > 0 ? position * 100.0 / frameCount : 0;
    return QStringLiteral("正片叠底中...") + num::shortest(num::roundEven(percent, 3)) + QStringLiteral("%；") +
           elapsed + QStringLiteral("；") + QString::number(position) + u'/' + QString::number(frameCount);
}

QString blendDoneText(const QString &lastElapsed)
{
    return QStringLiteral("正片叠底预处理Ok；") + lastElapsed;
}

QString blendFailedText(int position, int frameCount)
{
    return QStringLiteral("失败；正片叠底失败 ") + QString::number(position) + u'/' + QString::number(frameCount);
}

QString aviProgressText(int position, int frameCount)
{
    const double percent = frameCount > 0 ? double(position) / frameCount * 100 : 0;
    return QStringLiteral("压制临时视频中...") + QString::number(position) + u'/' + QString::number(frameCount) +
           QStringLiteral("  ") + num::shortest(num::roundEven(percent, 2)) + u'%';
}

QString resultText(bool ok, double outSeconds, const QString &outMb, const QString &elapsed,
                   const QString &mainMb)
{
    return (ok ? QStringLiteral("Ok！") : QStringLiteral("异常！")) + num::shortest(outSeconds) +
           QStringLiteral("秒；") + outMb + QStringLiteral("Mb；") + elapsed + QStringLiteral("；") + mainMb +
           QStringLiteral("Mb");
}

QString megabytesOneDecimal(const QString &path)
{
    const QFileInfo f(path);
    const qint64 bytes = f.isFile() ? f.size() : 0;
    return num::shortest(num::roundEven(bytes / 1048576.0, 1));
}

// ---------------------------------------------------------------------------

JobEnd writeAvi(const QString &imagesDir, const QString &aviFile, int frameCount, const JobHooks &hooks)
{
    const FullDiskWatch full;
    // The series goes to the AVI file's folder alone: no other folder can
    // be why it failed.
    const auto fail = [&] {
        sayFailure(hooks, kFailed, {{}, {}, kAviFailed}, full, folderOf(aviFile));
        return JobEnd::Failed;
    };
    const QString first = imagesDir + u'/' + frameName(1);
    const QString format = imagesDir + QStringLiteral("/0.bmp");
    removeFile(format);
    if (!placeFrame(first, format) || !AviOpen(0, format, aviFile, kFramesPerSecond))
        return fail();
    for (qint32 v = 1; v <= frameCount; ++v) {
        if (!AviAddFrame(v, imagesDir + u'/' + frameName(v))) {
            AviClose();
            removeFile(aviFile);
            return fail();
        }
        say(hooks, aviProgressText(v, frameCount));
        if (stopped(hooks)) {
            AviClose();
            removeFile(aviFile);
            say(hooks, kStopped);
            return JobEnd::Stopped;
        }
    }
    if (AviClose() != 0) {
        removeFile(aviFile);
        return fail();
    }
    say(hooks, kAviDone);
    return JobEnd::Ok;
}

QString stepReason(const StepFailure &failure, const QString &workDir, const QString &outputDir)
{
    const bool toolFailed = failure.tool.started && !failure.tool.clean();
    failreason::Facts facts;
    facts.outputDir = outputDir;
    facts.workDir = workDir;
    // A clean run's output holds no error, only its warnings.
    if (toolFailed)
        facts.toolOutput = failure.tool.lastOutput;
    facts.noSpaceFolder = failure.noSpaceFolder;
    QString r = failreason::reasonFor(facts);
    if (r.isEmpty() && toolFailed)
        r = failure.tool.endReason();
    if (r.isEmpty())
        r = failure.detail;
    return r.isEmpty() ? QStringLiteral("原因不明") : r;
}

JobEnd makeOutput(const Job &job, const JobHooks &hooks)
{
    for (int attempt = 1; attempt <= 2; ++attempt) {
        QString lastElapsed;
        JobEnd end = framePass(job, hooks, lastElapsed);
        if (end != JobEnd::Ok)
            return end;
        // Frames a longer series of an earlier main video may have left.
        for (int k = job.frameCount + 1; k <= job.frameCount + 10; ++k)
            removeFile(job.imagesDir + u'/' + frameName(k));
        say(hooks, blendDoneText(lastElapsed));

        end = writeAvi(job.imagesDir, job.aviFile, job.frameCount, hooks);
        if (end != JobEnd::Ok)
            return end;

        const QString command = encodeCommand(job.threadsArg, usableAudio(job.audioFile), job.aviFile,
                                              encodeRate(job.frameRate), job.quality, job.output);
        removeFile(job.output);
        const FullDiskWatch full;
        const ToolRunEnd run = hooks.runTool ? hooks.runTool(command) : ToolRunEnd();
        if (stopped(hooks)) {
            removeFile(job.aviFile);
            removeFile(job.output);
            say(hooks, kStopped);
            return JobEnd::Stopped;
        }
        if (hooks.encoded)
            hooks.encoded();

        const QString outMb = megabytesOneDecimal(job.output);
        const QString elapsed = num::elapsedSince(job.start);
        const QString mainMb = megabytesOneDecimal(job.mainVideo);
        const double got = GetMediaDuration(job.output);
        const bool whole = verdict::videoOutputGood(job.output, run);
        const bool ok = whole && durationAccepted(got, job.duration);
        if (ok) {
            // The series is big (raw frames) and made again for every
            // output.
            removeFile(job.aviFile);
            say(hooks, resultText(ok, got, outMb, elapsed, mainMb));
            return JobEnd::Ok;
        }
        // The reason is taken before the output and the series go: a disk
        // they filled is full only until then.
        sayFailure(hooks, resultText(ok, got, outMb, elapsed, mainMb),
                   {run, {}, whole ? QStringLiteral("输出时长与主视频不符") : kOutputInvalid}, full, job.workDir,
                   folderOf(job.output));
        removeFile(job.aviFile);
        removeFile(job.output);
    }
    return JobEnd::Failed;
}

// ---------------------------------------------------------------------------

QString opacityLine(const QString &picture, const QString &target, const QString &opacityText,
                    const QString &widthCell, const QString &heightCell, bool keep, bool cover)
{
    return QStringList{picture,
                       target,
                       opacityText,
                       QStringLiteral("png"),
                       widthCell,
                       heightCell,
                       keep ? QStringLiteral("1") : QStringLiteral("0"),
                       cover ? QStringLiteral("1") : QStringLiteral("0")}
        .join(kTab);
}

QString workerLine(const WorkerLine &l)
{
    return QStringList{QString::number(l.slot),
                       l.mainVideo,
                       l.picture,
                       l.output,
                       l.workDir,
                       QString::number(l.frameRate),
                       QStringLiteral("0"),
                       l.app,
                       l.tool,
                       l.workDir,
                       l.widthCell,
                       l.heightCell,
                       l.durationCell,
                       QString::number(l.row),
                       l.when.toString(kWhenFormat),
                       l.opacity,
                       QStringLiteral("png"),
                       l.startText,
                       l.endText,
                       l.accurate ? QStringLiteral("1") : QStringLiteral("0"),
                       l.quality,
                       QString::number(l.mode),
                       QString::number(l.frameCount)}
        .join(kTab);
}

std::optional<WorkerLine> parseWorkerLine(const QStringList &f)
{
    if (f.size() != 23)
        return std::nullopt;
    bool ok[6] = {};
    WorkerLine l;
    l.slot = f[0].trimmed().toInt(&ok[0]);
    l.mainVideo = f[1];
    l.picture = f[2];
    l.output = f[3];
    l.workDir = f[4];
    l.frameRate = f[5].trimmed().toInt(&ok[1]);
    l.app = f[7];
    l.tool = f[8];
    l.widthCell = f[10];
    l.heightCell = f[11];
    l.durationCell = f[12];
    l.row = f[13].trimmed().toInt(&ok[2]);
    l.when = QDateTime::fromString(f[14], kWhenFormat);
    l.opacity = f[15];
    l.startText = f[17];
    l.endText = f[18];
    l.accurate = f[19].trimmed() == QStringLiteral("1");
    l.quality = f[20];
    l.mode = f[21].trimmed().toInt(&ok[3]);
    l.frameCount = f[22].trimmed().toInt(&ok[4]);
    ok[5] = !l.mainVideo.isEmpty() && !l.picture.isEmpty() && !l.output.isEmpty() && !l.workDir.isEmpty() &&
            !l.tool.isEmpty() && !l.tool.contains(u'/');
    for (bool b : ok)
        if (!b)
            return std::nullopt;
    if (l.slot < 1 || l.frameCount < 1)
        return std::nullopt;
    if (!l.when.isValid())
        l.when = QDateTime::currentDateTime();
    return l;
}

Job jobForLine(const WorkerLine &line)
{
    Job job;
    job.mainVideo = line.mainVideo;
    job.picture = line.picture;
    job.output = line.output;
    job.srcDir = line.workDir + QStringLiteral("/Src");
    job.imagesDir = slotImagesDir(line.workDir, line.slot);
    job.aviFile = slotAviFile(line.workDir, line.slot);
    job.workDir = line.workDir;
    job.audioFile = line.workDir + QStringLiteral("/Audio.mp3");
    job.duration = num::leadingNumber(line.durationCell);
    job.frameCount = line.frameCount;
    job.frameRate = line.frameRate;
    job.opacity = int(num::roundEven(num::leadingNumber(line.opacity)));
    job.mode = line.mode;
    job.startSeconds = num::leadingNumber(line.startText);
    job.endSeconds = num::leadingNumber(line.endText);
    job.quality = line.quality;
    job.start = line.when;
    return job;
}

QString slotStatusKey(int slot)
{
    return QStringLiteral("Thrs") + QString::number(slot);
}

QString workerImageName(int slot)
{
    return QStringLiteral("VUDAvazur") + QString::number(slot) + QStringLiteral(".exe");
}

QString workerProgram(const QString &programDir)
{
    return programDir + QStringLiteral("/VUDAvazur");
}

QString slotToolName(int slot)
{
    return QStringLiteral("RorIredi") + QString::number(slot) + QStringLiteral(".exe");
}

QString slotImagesDir(const QString &workDir, int slot)
{
    return workDir + QStringLiteral("/Images") + (slot > 0 ? QString::number(slot) : QString());
}

QString slotAviFile(const QString &workDir, int slot)
{
    return workDir + QStringLiteral("/Avi") + (slot > 0 ? QString::number(slot) : QString()) +
           QStringLiteral(".avi");
}

int randomOpacity(int base, double upper, double r)
{
    return int(num::roundEven(std::abs(upper - base) * r + base));
}

} // namespace blendseries
