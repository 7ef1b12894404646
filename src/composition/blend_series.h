#pragma once
// The blend series: one picture blended into the frames of one main video
// within a time window, the frames written into an AVI file and encoded
// with the main video's sound. One job, two callers: the window makes an
// output in-process with one slot, the worker program makes one per slot.
// Each caller gives the job a status sink, a stop test and a tool-run
// step; everything else (frame pass, AVI, encode command, check) is here.
//
// Also the plain pieces around it: the extraction commands, the blend
// window, the encode command, the acceptance rule, the status texts and
// the two argument lines the batch hands to the worker program.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "toolrun/tool_run_end.h"

namespace blendseries {

// Frames are extracted at this rate, and the AVI file is written at it.
constexpr int kFramesPerSecond = 18;
// The highest frame rate an output is encoded at.
constexpr int kHighestRate = 30;
// An output whose duration is this far from the main video's, or farther,
// is not accepted.
constexpr double kDurationTolerance = 3.0;

// ---------------------------------------------------------------------------
// Extraction
// ---------------------------------------------------------------------------
// The tool arguments that write the main video's sound as workDir/Audio.mp3
// and its frames as workDir/Src/%09d.bmp at 18 frames a second.
QString audioExtractArgs(const QString &mainVideo, const QString &workDir);
// `squarePixels` (squarePixelsFilter) is given for a main video whose
// pixels are not square: its frames are then written as square pixels of
// its shown size, the size its picture is made at, so the output shows it
// in its own shape.
QString frameExtractArgs(const QString &mainVideo, const QString &workDir,
                         const QString &squarePixels = QString());
// How many frame files a main video of `duration` seconds must give at
// least: duration x 18 - 10, rounded up (0 for very short videos).
int framesNeeded(double duration);
// Whether `found` frame files are too few for that duration.
bool extractionShort(double duration, int found);
// The seconds the frames of a main video cover: its listed duration less
// the end that only its sound covers (a general duration longer than the
// video stream's), so that a video whose sound outlasts its pictures is
// not taken for a short extraction. The listed duration itself when either
// probed duration is unknown.
double pictureSeconds(double listedDuration, double generalDuration, double videoDuration);
// Row text of a main video whose extraction gave too few frames.
QString extractionShortText(int found, int needed);
// Frame file name of position i: nine digits and ".bmp".
QString frameName(int position);

// ---------------------------------------------------------------------------
// The blend window
// ---------------------------------------------------------------------------
// Frame positions (counted from 1) inside the window are first < i <= last;
// both bounds are the seconds times 18, rounded halves to even.
struct FrameWindow
{
    int first = 0;
    int last = 0;
    bool contains(int position) const { return position > first && position <= last; }
};
FrameWindow frameWindow(double startSeconds, double endSeconds);

// ---------------------------------------------------------------------------
// Encode and check
// ---------------------------------------------------------------------------
// The output frame rate: the main video's, lowered to 30.
int encodeRate(int frameRate);
// The final encode: the AVI file (and `audioFile` unless it is empty) into
// `output` with libx264 at quality `quality` (the crf value), planar 4:2:0
// at even sides. `threadsArg` goes first.
QString encodeCommand(const QString &threadsArg, const QString &audioFile, const QString &aviFile, int rate,
                      const QString &quality, const QString &output);
// The extracted sound to encode with: the file when it holds something,
// else "" (a silent main video gives none).
QString usableAudio(const QString &audioFile);
// Whether an output of `got` seconds matches a main video of `want`.
bool durationAccepted(double got, double want);

// ---------------------------------------------------------------------------
// Status texts
// ---------------------------------------------------------------------------
inline const QString kStopped = QStringLiteral("失败，用户终止");
inline const QString kFailed = QStringLiteral("失败");
// Whether a status text is a failure the job could not help (not a stop):
// such a text gets its reason.
bool failedText(const QString &text);
inline const QString kAviDone = QStringLiteral("临时视频压制Ok!");
inline const QString kEncodeStage = QStringLiteral("视频生成中");
// The reason of an output that passed its checks and still could not take
// its name, when its folder does not tell why.
inline const QString kOutputNotSaved = QStringLiteral("无法保存输出文件");
// The reason of an output that a clean run left and that is no whole video.
inline const QString kOutputInvalid = QStringLiteral("输出文件无效");
QString blendProgressText(int position, int frameCount, const QString &elapsed);
QString blendDoneText(const QString &lastElapsed);
QString blendFailedText(int position, int frameCount);
QString aviProgressText(int position, int frameCount);
// "Ok！" or "异常！" and the output's duration, megabytes, elapsed time and
// the main video's megabytes.
QString resultText(bool ok, double outSeconds, const QString &outMb, const QString &elapsed,
                   const QString &mainMb);
// A file's length in megabytes with one decimal ("0" when missing).
QString megabytesOneDecimal(const QString &path);

// ---------------------------------------------------------------------------
// The job
// ---------------------------------------------------------------------------
struct Job
{
    QString mainVideo;    // its size goes into the result text
    QString picture;      // the picture the opacity step made at `opacity`
    QString output;
    QString srcDir;       // the extracted frames
    QString imagesDir;    // this caller's folder of frames to encode
    QString aviFile;      // this caller's AVI file
    QString workDir;      // holds the frames, the sound and the AVI file
    QString audioFile;    // the extracted sound (may be missing)
    double duration = 0;  // the main video's, seconds
    int frameCount = 0;   // frame files counted after the extraction
    int frameRate = 25;   // the main video's
    int opacity = 100;    // 0 the frame unchanged .. 100 the full blend
    int mode = 0;         // blend mode, -1 .. 22
    double startSeconds = 0, endSeconds = 0;
    QString quality = QStringLiteral("22");
    QString threadsArg;
    QDateTime start;      // of this output, for the elapsed texts
};

// What a failed step of the job knows about its failure, taken before the
// job gives up its files: a disk it filled is full only until then.
struct StepFailure
{
    // The encode's end (not started when another step failed).
    ToolRunEnd tool;
    // The folder where a write of the job met a full disk, if one did.
    QString noSpaceFolder;
    // The step's own account, for when the folders and the tool say
    // nothing.
    QString detail;
};

struct JobHooks
{
    // Every status text of the job, in order.
    std::function<void(const QString &)> status;
    // Asked after every frame of the frame pass and of the AVI step, and
    // after the encode; true ends the job (the window handles its events
    // here).
    std::function<bool()> stopRequested;
    // Runs the encode command and returns how the tool's run ended, once
    // it has ended or was ended by a stop: the output counts only after a
    // clean end.
    std::function<ToolRunEnd(const QString &command)> runTool;
    // After each encode, before its check (optional).
    std::function<void()> encoded;
};

// Why a step of the job failed, which wrote to `workDir` (and to
// `outputDir` when given): a full disk that one of its writes met or that
// the encode reported, a folder missing or read-only, the encode's last
// error line or its own end, else the step's own account. Never empty.
// The job's inputs play no part: they were checked before the job began,
// and its steps read only the work folder's copies.
QString stepReason(const StepFailure &failure, const QString &workDir, const QString &outputDir = QString());

enum class JobEnd { Ok, Failed, Stopped };

// Makes the job's output: at most two attempts when the output's duration
// is not accepted; a stop or a frame that cannot be made ends it at once.
// A failed or stopped job leaves no output file. Every failure text it
// says carries its reason (stepReason()).
JobEnd makeOutput(const Job &job, const JobHooks &hooks);

// The AVI step alone: frames 1..frameCount of `imagesDir` into `aviFile`
// at 18 frames a second, the status after each frame and the stop test
// after each; a stopped or failed step leaves no AVI file, and a failed
// one says why. Frame numbers are 32-bit all the way.
JobEnd writeAvi(const QString &imagesDir, const QString &aviFile, int frameCount, const JobHooks &hooks);

// ---------------------------------------------------------------------------
// Argument lines of the worker program
// ---------------------------------------------------------------------------
// The picture-opacity form: eight TAB-separated fields.
QString opacityLine(const QString &picture, const QString &target, const QString &opacityText,
                    const QString &widthCell, const QString &heightCell, bool keep, bool cover);

// The worker job: 23 TAB-separated fields.
struct WorkerLine
{
    int slot = 1;
    QString mainVideo, picture, output, workDir;
    int frameRate = 25;
    QString app;          // the store whose running values the worker reports into
    QString tool;         // the slot's tool copy in the work folder
    QString widthCell, heightCell, durationCell;
    int row = 1;
    QDateTime when;       // the job's start
    QString opacity, startText, endText;
    bool accurate = true;
    QString quality;
    int mode = 0;
    int frameCount = 0;
};
QString workerLine(const WorkerLine &line);
// The job a worker reads from its 23 fields; none when a field count or a
// number is wrong.
std::optional<WorkerLine> parseWorkerLine(const QStringList &fields);
// The job of a worker line: slot n's own frame folder and AVI file (slot 0:
// the one-slot names), the work folder's frames and sound, the texts read
// as numbers.
Job jobForLine(const WorkerLine &line);
// Date and time as field 15 carries them.
inline const QString kWhenFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// The key of slot n's status text among the running values.
QString slotStatusKey(int slot);
// The image names the batch registers the worker program under.
QString workerImageName(int slot);
inline const QString kOpacityImageName = QStringLiteral("DARarEriZireroz.exe");
// The worker program's file in the program folder.
QString workerProgram(const QString &programDir);
// The tool copy of slot n.
QString slotToolName(int slot);
// A slot's folders and files in the work folder.
QString slotImagesDir(const QString &workDir, int slot);
QString slotAviFile(const QString &workDir, int slot);

// The random opacity of a picture: between the base opacity and the upper
// bound, from a number r in [0, 1).
int randomOpacity(int base, double upper, double r);

} // namespace blendseries
