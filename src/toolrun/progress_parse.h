#pragma once
// Turning the video tool's console output into the texts the window shows:
// the progress line of a chunk (size written, position reached), the
// percent of the source's duration, the status-cell texts of a tool run and
// the window caption of a running batch. Pure functions over plain values,
// so they can be checked without a window.
#include <QString>

namespace progress {

// The pattern looked for in the latest chunk of output, case-insensitive:
// either a "time=hh:mm:ss.ff" or everything from "size=" to the last "kb"
// (or "KiB", as newer tool versions write it) before the next line feed.
QString patternText();

// What the first match of the pattern in a chunk holds.
struct LineMatch
{
    bool found = false;
    QString text;          // the whole match
    bool hasSize = false;  // the match holds "size="
    double sizeKb = 0;     // the number after "size=" (0 without one)
    bool hasTime = false;  // the match holds "time="
    QString timeText;      // after "time=" up to the first blank ("00:01:23.45")
};
LineMatch matchChunk(const QString &chunk);

// "hh:mm:ss.ff" as seconds; false when it is not such a clock text.
bool clockSeconds(const QString &clock, double *seconds);

// "45.67%" for a position against a duration cell (two decimals, halves to
// even, at most "100%"); "" when the position is no clock text or the
// duration cell is 0, negative or not a number.
QString percentText(const QString &timeText, const QString &durationCell);

// One tick of the progress monitor over its inputs.
struct TickInput
{
    QString pipeOutput;     // the latest chunk (or the time text of the last tick)
    bool pipeDone = false;  // the read loop has ended
    QString jobStatusText;  // stage text as shown, e.g. "画中画生成中..."
    QString durationCell;   // column 5 of the row worked on
    QString fileSize;       // megabyte text of the output so far, "" when missing
    QString itemElapsed;    // elapsed text of the item
};
struct TickResult
{
    bool matched = false;
    QString percent;        // "", "25%", "100%"
    QString size;           // megabyte text shown
    QString status;         // the status-cell text
    QString pipeOutput;     // what the latest chunk is replaced by
};
TickResult tick(const TickInput &in);

// A stage text containing "背景" works on the background list.
bool worksOnBackground(const QString &jobStatusText);

// Caption of the main window while a batch runs:
// tag + "   正在处理中...已处理：" + done + "；" + back row + "/" + back rows
// + "；" + fore row + "/" + fore rows + "；共耗时：" + elapsed. Rows are the
// 1-based numbers shown, counts exclude the header row.
QString batchCaption(const QString &tag, int doneCount, int backRowShown, int backRows,
                     int foreRowShown, int foreRows, const QString &batchElapsed);

// Status cell while a run without a pipe is polled: stage + "..." + size +
// "Mb；" + elapsed.
QString runningStatus(const QString &stage, const QString &size, const QString &elapsed);
// Status cell when a run has ended: stage without any "中" + "OK！" + size +
// "Mb；" + elapsed.
QString finishedStatus(const QString &stage, const QString &size, const QString &elapsed);

// A command that writes (or reads) a numbered picture sequence: "-f image2"
// with a "%" pattern at the start of a file name.
bool isPictureSequence(const QString &argumentText);

// Finds the tool's out-of-memory abort text in a stream of chunks, also when
// a chunk boundary cuts it in two.
class AbortScanner
{
public:
    static QString abortText() { return QStringLiteral("Failed to reallocate"); }
    // Feeds the next chunk; true once the text has been seen.
    bool feed(const QString &chunk);
    bool found() const { return m_found; }
    void reset();

private:
    QString m_tail;
    bool m_found = false;
};

} // namespace progress
