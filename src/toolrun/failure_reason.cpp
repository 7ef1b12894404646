#include "toolrun/failure_reason.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace failreason {

namespace {

QString nameOf(const QString &path)
{
    const QString n = QFileInfo(path).fileName();
    return n.isEmpty() ? path : n;
}

bool statOf(const QString &path, struct stat &st)
{
    return ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

// Free bytes for an unprivileged writer; -1 when the folder cannot be
// looked at.
qint64 freeBytes(const QString &dir)
{
    struct statvfs vs;
    if (::statvfs(QFile::encodeName(dir).constData(), &vs) != 0)
        return -1;
    return qint64(vs.f_bavail) * qint64(vs.f_frsize);
}

bool folderFull(const QString &dir, bool noSpaceSeen)
{
    const qint64 free = freeBytes(dir);
    if (free < 0)
        return false;
    return free < kFullMarginBytes || (noSpaceSeen && free < kNoSpaceMarginBytes);
}

// The lines a run prints that say nothing about why it failed: progress,
// the closing statistics, the dumps of streams and settings, and the
// closing "Conversion failed!" itself.
bool uninformative(const QString &line)
{
    static const QRegularExpression progress(QStringLiteral("^(frame|size|Lsize)=|\\btime=.*\\bbitrate="));
    static const QRegularExpression statistics(
        QStringLiteral("^video:\\S+ audio:|^\\[\\w+ @ [^\\]]*\\] (frame [IPB]:|mb [IPB]|kb/s:|Qavg|"
                       "final ratefactor|consecutive B-frames|ref [PB]|using |8x8 transform|coded y,|"
                       "i16 v,h,dc,p|i8 v,h,dc|i4 v,h,dc|i8c dc,h,v,p|Weighted P-Frames|using cpu capabilities|"
                       "profile |264 - core)"));
    static const QRegularExpression dump(QStringLiteral(
        "^(Input #|Output #|Stream mapping:|Press \\[q\\]|ffmpeg version|built with|configuration:|lib\\w+ +\\d)"));
    if (line.isEmpty() || line.front().isSpace())
        return true;
    const QString t = line.trimmed();
    return t == QStringLiteral("Conversion failed!") || t.startsWith(QStringLiteral("Exiting normally")) ||
           progress.match(t).hasMatch() || statistics.match(t).hasMatch() || dump.match(t).hasMatch();
}

} // namespace

FileIdentity identityOf(const QString &path)
{
    struct stat st;
    if (path.isEmpty() || !statOf(path, st) || !S_ISREG(st.st_mode))
        return {};
    FileIdentity id;
    id.size = qint64(st.st_size);
    id.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000LL + qint64(st.st_mtim.tv_nsec);
    return id;
}

QString inputUnusable(const QString &path)
{
    if (path.isEmpty())
        return {};
    struct stat st;
    if (!statOf(path, st))
        return QStringLiteral("输入文件不存在：") + nameOf(path);
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("不是普通文件：") + nameOf(path);
    if (st.st_size == 0)
        return QStringLiteral("输入文件为空：") + nameOf(path);
    // Only a regular file gets here, so the open cannot wait for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("输入文件无法读取：") + nameOf(path);
    ::close(fd);
    return {};
}

QString pictureRefusalWords(pictureio::Refusal why)
{
    switch (why) {
    case pictureio::Refusal::None: return {};
    case pictureio::Refusal::TooManyPixels: return QStringLiteral("图片尺寸超出上限");
    case pictureio::Refusal::Damaged: return QStringLiteral("图片文件已损坏");
    case pictureio::Refusal::Unreadable: break;
    }
    return QStringLiteral("无法读取图片");
}

QString pictureReason(const QString &path)
{
    pictureio::Refusal why = pictureio::Refusal::None;
    if (!pictureio::readPicture(path, &why).isNull())
        return {};
    return pictureRefusalWords(why == pictureio::Refusal::None ? pictureio::Refusal::Unreadable : why) +
           QStringLiteral("：") + nameOf(path);
}

QString inputReason(const QString &path, const FileIdentity &listed)
{
    const QString unusable = inputUnusable(path);
    if (!unusable.isEmpty() || !listed.known())
        return unusable;
    if (!(identityOf(path) == listed))
        return QStringLiteral("输入文件已改变：") + nameOf(path);
    return {};
}

QString outputFolderReason(const QString &dir, bool noSpaceSeen)
{
    if (dir.isEmpty())
        return {};
    struct stat st;
    if (!statOf(dir, st) || !S_ISDIR(st.st_mode))
        return QStringLiteral("输出目录不存在");
    // A read-only file system refuses writing to everyone, the superuser
    // included; access() says so.
    if (::access(QFile::encodeName(dir).constData(), W_OK) != 0 && (errno == EROFS || errno == EACCES))
        return QStringLiteral("输出目录只读");
    if (folderFull(dir, noSpaceSeen))
        return QStringLiteral("输出目录空间已满");
    return {};
}

QString workFolderReason(const QString &dir, bool noSpaceSeen)
{
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        return {};
    return folderFull(dir, noSpaceSeen) ? QStringLiteral("工作目录空间已满") : QString();
}

namespace {

bool holds(const QString &dir, const QString &folder)
{
    if (dir.isEmpty())
        return false;
    const QString d = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    const QString f = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    return f == d || f.startsWith(d + u'/');
}

} // namespace

QString fullFolderReason(const QString &folder, const QString &outputDir, const QString &workDir)
{
    if (folder.isEmpty())
        return {};
    // The work folder may lie inside the output folder or the other way
    // round: the nearer of the two is the one that filled.
    const bool inOutput = holds(outputDir, folder);
    const bool inWork = holds(workDir, folder);
    if (inOutput && inWork)
        return holds(outputDir, workDir) ? QStringLiteral("工作目录空间已满") : QStringLiteral("输出目录空间已满");
    if (inOutput)
        return QStringLiteral("输出目录空间已满");
    if (inWork)
        return QStringLiteral("工作目录空间已满");
    return {};
}

bool saysNoSpace(const QString &toolOutput)
{
    return toolOutput.contains(QStringLiteral("No space left on device"));
}

QString toolErrorLine(const QString &toolOutput)
{
    static const QRegularExpression lineEnds(QStringLiteral("[\\r\\n]+"));
    static const QRegularExpression address(QStringLiteral(" @ 0x[0-9a-fA-F]+\\]"));
    // A folder path says little on a row and would push the words that
    // matter out of it: only the file's own name stays.
    static const QRegularExpression folders(QStringLiteral("(?<![\\w.])/(?:[^/\\s:'\",]+/)+(?=[^/\\s:'\",])"));
    const QStringList lines = toolOutput.split(lineEnds, Qt::SkipEmptyParts);
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (uninformative(*it))
            continue;
        QString line = it->trimmed();
        line.replace(address, QStringLiteral("]"));
        line.replace(folders, QString());
        if (line.size() > kToolLineChars)
            line = line.left(kToolLineChars - 1) + QChar(u'…');
        return line;
    }
    return {};
}

void keepTail(QString &tail, const QString &chunk, int maxChars)
{
    tail += chunk;
    if (tail.size() <= maxChars)
        return;
    const qsizetype cut = tail.size() - maxChars;
    const bool atLineStart = tail.at(cut - 1) == u'\n' || tail.at(cut - 1) == u'\r';
    tail.remove(0, cut);
    if (atLineStart)
        return;
    // The cut fell inside a line: the rest of it (the end of the tool's
    // long configuration line, say) would read as the tool's last word on
    // a run that printed nothing else. The tail starts at a whole line.
    for (qsizetype i = 0; i < tail.size(); ++i)
        if (tail.at(i) == u'\n' || tail.at(i) == u'\r') {
            tail.remove(0, i + 1);
            return;
        }
}

QString firstUnusable(const QList<Input> &inputs)
{
    for (const Input &in : inputs) {
        const QString r = inputUnusable(in.path);
        if (!r.isEmpty())
            return r;
    }
    return {};
}

QString firstChangedOrUnusable(const QList<Input> &inputs)
{
    for (const Input &in : inputs) {
        const QString r = inputReason(in.path, in.listed);
        if (!r.isEmpty())
            return r;
    }
    return {};
}

QString reasonFor(const Facts &facts)
{
    for (const Input &in : facts.inputs) {
        const QString r = inputReason(in.path, in.listed);
        if (!r.isEmpty())
            return r;
    }
    QString r = fullFolderReason(facts.noSpaceFolder, facts.outputDir, facts.workDir);
    if (r.isEmpty())
        r = outputFolderReason(facts.outputDir);
    if (r.isEmpty())
        r = workFolderReason(facts.workDir);
    // A run that said "no space" filled one of the folders even when what
    // it wrote is gone again: the one that is short of room then.
    if (r.isEmpty() && (facts.noSpaceSeen || saysNoSpace(facts.toolOutput))) {
        r = outputFolderReason(facts.outputDir, true);
        if (r.isEmpty())
            r = workFolderReason(facts.workDir, true);
    }
    if (r.isEmpty())
        r = toolErrorLine(facts.toolOutput);
    return r;
}

QString withReason(const QString &failureText, const QString &reason)
{
    if (reason.isEmpty() || failureText.endsWith(reason))
        return failureText;
    return failureText + QStringLiteral("；") + reason;
}

} // namespace failreason
