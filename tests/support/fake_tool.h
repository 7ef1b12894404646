#pragma once
// A stand-in for the video tool: a small script that logs every start (how
// its output is connected, the name it was started under, each argument)
// and behaves as the test asks through FAKE_TOOL_MODE. It is put in place
// of ffmpeg through TANDEMIX_FFMPEG and staged like the real tool.
//
// Modes (FAKE_TOOL_MODE):
//   ""        exits at once without writing anything
//   "abort"   with a pipe: prints the out-of-memory text cut in two pieces
//             a moment apart, then hangs; without a pipe: exits
//   "silent"  with a pipe: prints one line, then hangs; without: exits
//   "chatty"  prints a progress line ten times a second, forever
//   "hang"    prints nothing and hangs, with or without a pipe
//   "soundonly" writes two seconds of sound and no picture to the last
//             argument (the output), with the real ffmpeg
//   "soundonlybelow" the same when the last argument lies below the
//             folder FAKE_TOOL_FOLDER; any other command runs as the real
//             ffmpeg would run it
//   "cutindexbelow" runs the command as the real ffmpeg; when the last
//             argument lies below FAKE_TOOL_FOLDER, it then cuts the last
//             200 bytes off that output (an MP4's index, written last),
//             prints the lines of a full disk and exits with 0, as the
//             real tool does when the disk fills while it writes the index
//   "slow"    waits a second, then runs the command as the real ffmpeg
//             (waits that outlast the window's progress ticks)
#include <QString>
#include <QStringList>

namespace fakes {

struct ToolStart
{
    bool piped = false;     // its output went to a pipe
    QString name;           // file name it was started under
    QStringList args;
};

class FakeTool
{
public:
    // Writes the script into `folder` and points TANDEMIX_FFMPEG, the log
    // and the mode at it; the old TANDEMIX_FFMPEG comes back on destruction.
    explicit FakeTool(const QString &folder, const QString &mode = QString());
    ~FakeTool();
    void setMode(const QString &mode);
    QString scriptPath() const { return m_script; }
    // Every start logged so far, oldest first.
    QList<ToolStart> starts() const;
    // "pipe"/"null" for each start, e.g. {"pipe", "pipe", "null"}.
    QStringList startKinds() const;
    void clearLog();

private:
    QString m_script;
    QString m_log;
    QByteArray m_oldTool;
    bool m_hadTool = false;
};

} // namespace fakes
