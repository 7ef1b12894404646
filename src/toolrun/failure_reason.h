#pragma once
// Why a row failed, in one short text. A failed pair, picture or group
// keeps its own failure text and gets one reason appended, found in this
// order: an input that is missing, not a regular file, empty, unreadable or
// changed since it was listed; the output folder missing, read-only or
// full; the work folder full; else the last error line the tool printed.
// Nothing known: no reason.
#include <QList>
#include <QString>

#include "imaging/picture_io.h"

namespace failreason {

// A listed file as it was when it was added: its size and modification
// time. A row restored from a saved list has none (then no change is ever
// claimed for it).
struct FileIdentity
{
    qint64 size = -1;
    qint64 mtimeNs = 0;
    bool known() const { return size >= 0; }
    bool operator==(const FileIdentity &o) const { return size == o.size && mtimeNs == o.mtimeNs; }
};

// The identity of the regular file at `path` now (unknown for anything
// else). Never opens the file.
FileIdentity identityOf(const QString &path);

// Free bytes below this make a folder count as full.
inline constexpr qint64 kFullMarginBytes = 1024 * 1024;
// A tool or writer that said "no space" names the full folder when its
// free bytes are below this.
inline constexpr qint64 kNoSpaceMarginBytes = 16 * 1024 * 1024;
// The longest tool line a row shows.
inline constexpr int kToolLineChars = 80;

// Why the file at `path` cannot be an input at all: missing, not a
// regular file (a named pipe, a folder), empty or unreadable; empty when it
// can. Never blocks: a named pipe is never opened. Used before any tool
// runs, so that such a row fails at once.
QString inputUnusable(const QString &path);

// Why the picture reader refused a picture, in words: "图片尺寸超出上限"
// when its header claims more pixels than the reader takes, "图片文件已损坏"
// when more than its bytes could hold, "无法读取图片" when no reader takes
// it; empty for no refusal.
QString pictureRefusalWords(pictureio::Refusal why);
// Why the picture at `path` is not read, for the row of a picture step
// that failed: those words, "：" and the file's name. Empty when the
// picture reads.
QString pictureReason(const QString &path);

// inputUnusable(), else "changed" when `listed` is known and the file's
// size or modification time differs from it.
QString inputReason(const QString &path, const FileIdentity &listed = {});

// The output folder: missing, read-only, or full (below kFullMarginBytes
// free, or below kNoSpaceMarginBytes when `noSpaceSeen`). Empty: none of
// these.
QString outputFolderReason(const QString &dir, bool noSpaceSeen = false);
// The work folder: full, by the same rule.
QString workFolderReason(const QString &dir, bool noSpaceSeen = false);
// The folder of `outputDir` and `workDir` that holds `folder` (the folder
// itself or one below it), named as full; empty when neither does.
QString fullFolderReason(const QString &folder, const QString &outputDir, const QString &workDir);

// Whether a tool's output reports a full disk.
bool saysNoSpace(const QString &toolOutput);
// The tool's last error line: the last line of its output that is not a
// progress, stream-dump or closing-statistics line nor the bare
// "Conversion failed!", trimmed, without the memory address of its
// "[name @ 0x...]" tag and with the folders of the paths in it left out,
// cut to kToolLineChars. Empty when there is none.
QString toolErrorLine(const QString &toolOutput);
// Appends `chunk` to `tail`, keeping only the last `maxChars` characters,
// from the start of a whole line: enough of a run's output to find its
// last lines in.
void keepTail(QString &tail, const QString &chunk, int maxChars = 8192);

struct Input
{
    QString path;
    FileIdentity listed;
};

// What is known about one failure.
struct Facts
{
    QList<Input> inputs;
    QString outputDir; // empty: not looked at
    QString workDir;   // empty: not looked at
    QString toolOutput;
    bool noSpaceSeen = false; // a writer of ours met a full disk
    // The folder where a write of ours met a full disk, when it is known:
    // that disk is named whatever room it has again by now.
    QString noSpaceFolder;
};

// The reason, in the order above (a full disk that a write of ours met,
// `noSpaceFolder`, right after the inputs); empty when nothing is known.
QString reasonFor(const Facts &facts);
// The first unusable input of `inputs` (inputUnusable), empty when all can
// be used.
QString firstUnusable(const QList<Input> &inputs);
// The first input of `inputs` that is unusable or changed since it was
// listed (inputReason), empty when none is: for the steps that take a
// file's size and length from its row, which a changed file no longer has.
QString firstChangedOrUnusable(const QList<Input> &inputs);

// The reason of a row whose step the user's Stop cut short.
inline const QString kStoppedReason = QStringLiteral("用户终止");

// `failureText` with "；" and `reason` appended; unchanged when the reason
// is empty or the text already ends with it.
QString withReason(const QString &failureText, const QString &reason);

} // namespace failreason
