/*
 * Writes a bash script into a test folder and steers it through environment variables:
 * TANDEMIX_FFMPEG names the script, FAKE_TOOL_LOG the file each start appends to, and
 * FAKE_TOOL_MODE its behaviour. The object restores TANDEMIX_FFMPEG and unsets the other variables
 * when destroyed, and starts() parses the log back into records.
 */
#include "support/fake_tool.h"

#include <QFile>

namespace fakes {

// Each start appends one tab-separated line: pipe or null (whether stdout is a FIFO), the script's
// base name, then every argument. The case matches on "output kind:mode", so the pipe-only modes
// fall through to a plain exit 0 without a pipe, and the empty loop over the arguments leaves
// `out` holding the last one.
static const char *kScript = R"SH(#!/bin/bash
mode=null
[ -p /dev/stdout ] && mode=pipe
{
  printf '%s\t%s' "$mode" "$(basename "$0")"
  for a in "$@"; do printf '\t%s' "$a"; done
  printf '\n'
} >> "$FAKE_TOOL_LOG"
case "$mode:$FAKE_TOOL_MODE" in
  pipe:abort)
    printf 'frame=    1 fps=0.0 Failed to re'
    sleep 0.3
    printf 'allocate memory\n'
    exec sleep 1000 ;;
  pipe:silent)
    printf 'Press [q] to stop\n'
    exec sleep 1000 ;;
  *:chatty)
    while :; do
      printf 'frame=   10 fps=0.0 q=28.0 size=       1kB time=00:00:00.40 bitrate=  20.5kbits/s speed=1x    \r'
      sleep 0.1
    done ;;
  *:hang)
    exec sleep 1000 ;;
  *:soundonly)
    for out; do :; done
    exec ffmpeg -v error -y -f lavfi -i sine=duration=2 -c:a aac "$out" ;;
  *:soundonlybelow)
    for out; do :; done
    case "$out" in
      "$FAKE_TOOL_FOLDER"/*) exec ffmpeg -v error -y -f lavfi -i sine=duration=2 -c:a aac "$out" ;;
    esac
    exec ffmpeg "$@" ;;
  *:cutindexbelow)
    for out; do :; done
    case "$out" in
      "$FAKE_TOOL_FOLDER"/*)
        ffmpeg "$@" || exit $?
        truncate -s -200 "$out"
        printf 'Error writing trailer of %s: No space left on device\n' "$out"
        printf 'Error closing file %s: No space left on device\n' "$out"
        exit 0 ;;
    esac
    exec ffmpeg "$@" ;;
  *:slow)
    sleep 1
    exec ffmpeg "$@" ;;
esac
exit 0
)SH";

FakeTool::FakeTool(const QString &folder, const QString &mode)
{
    m_script = folder + QStringLiteral("/fake-ffmpeg.sh");
    m_log = folder + QStringLiteral("/fake-ffmpeg.log");
    QFile f(m_script);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        f.write(kScript);
        f.close();
    }
    // Permissions are set after writing so the script can run; only the owner may write it.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                     QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    m_hadTool = qEnvironmentVariableIsSet("TANDEMIX_FFMPEG");
    m_oldTool = qgetenv("TANDEMIX_FFMPEG");
    qputenv("TANDEMIX_FFMPEG", m_script.toUtf8());
    qputenv("FAKE_TOOL_LOG", m_log.toUtf8());
    setMode(mode);
    // The log is removed last, so starts() sees only runs after construction.
    clearLog();
}

FakeTool::~FakeTool()
{
    if (m_hadTool)
        qputenv("TANDEMIX_FFMPEG", m_oldTool);
    else
        qunsetenv("TANDEMIX_FFMPEG");
    qunsetenv("FAKE_TOOL_LOG");
    qunsetenv("FAKE_TOOL_MODE");
    qunsetenv("FAKE_TOOL_FOLDER");
}

void FakeTool::setMode(const QString &mode)
{
    qputenv("FAKE_TOOL_MODE", mode.toUtf8());
}

QList<ToolStart> FakeTool::starts() const
{
    QList<ToolStart> out;
    QFile f(m_log);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        // e.g. "pipe\tfake-ffmpeg.sh\t-i\tin.mp4" gives piped true, name "fake-ffmpeg.sh" and args
        // {"-i", "in.mp4"}; a missing log gives an empty list.
        QStringList parts = line.split(u'\t');
        ToolStart s;
        s.piped = parts.value(0) == QStringLiteral("pipe");
        s.name = parts.value(1);
        s.args = parts.mid(2);
        out << s;
    }
    return out;
}

QStringList FakeTool::startKinds() const
{
    QStringList kinds;
    for (const ToolStart &s : starts())
        kinds << (s.piped ? QStringLiteral("pipe") : QStringLiteral("null"));
    return kinds;
}

void FakeTool::clearLog()
{
    QFile::remove(m_log);
}

} // namespace fakes
