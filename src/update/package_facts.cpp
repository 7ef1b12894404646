/*
 * Reads the package's hash and size out of the downloaded version text, checks a saved file
 * against them by size and then by SHA-256, and supplies the save path, the backup name and the
 * texts the update shows. packageFacts has to succeed before fileMatches has anything to compare
 * against. The other functions depend only on their arguments.
 */
#include "update/package_facts.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <algorithm>

namespace update {
namespace {

bool isDecimalDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c)
{
    return isDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Each byte is compared itself: a NUL in a downloaded text is a byte like
// any other, and no digit.
bool allDigits(const QByteArray &s, bool (*isDigit)(char))
{
    // An empty field fails here even though std::all_of would accept an empty range.
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), isDigit);
}

} // namespace

std::optional<PackageFacts> packageFacts(const QByteArray &versionText)
{
    // Splitting on LF alone leaves a CR at the end of each line, and trimmed() removes it along
    // with any blanks. For example, "1.2\r\n<hash>\r\n1048576\r\n" gives "1.2\r", "<hash>\r",
    // "1048576\r" and a trailing "".
    const QList<QByteArray> lines = versionText.split('\n');
    if (lines.size() < 3)
        return std::nullopt;
    const QByteArray hash = lines[1].trimmed();
    const QByteArray size = lines[2].trimmed();
    if (hash.size() != 64 || !allDigits(hash, isHexDigit))
        return std::nullopt;
    // At most 18 digits keeps the value below 10^18, so it fits in qint64 and toLongLong cannot
    // overflow. "0" and "000" pass the digit test and are refused just below.
    if (size.size() > 18 || !allDigits(size, isDecimalDigit))
        return std::nullopt;
    PackageFacts facts;
    facts.sha256 = QByteArray::fromHex(hash);
    facts.size = size.toLongLong();
    if (facts.size <= 0)
        return std::nullopt;
    return facts;
}

bool fileMatches(const QString &path, const PackageFacts &facts)
{
    QFile f(path);
    // A wrong size refuses the file before any hashing. Facts whose hash is not 32 bytes long
    // never match.
    if (facts.sha256.size() != 32 || !f.open(QIODevice::ReadOnly) || f.size() != facts.size)
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The position has to equal the published size after hashing, so a file whose length changed
    // while it was being read does not match.
    if (!hash.addData(&f) || f.pos() != facts.size)
        return false;
    return hash.result() == facts.sha256;
}

bool installedUnderProgramFiles(const QString &programDir, const QString &programFilesDir,
                                bool isWin7OrLater)
{
    // programFilesDir may occur anywhere in programDir, not only at its start.
    return isWin7OrLater && !programFilesDir.isEmpty()
           && programDir.contains(programFilesDir, Qt::CaseSensitive);
}

QString packagePath(const QString &programDir, const QString &workDir, bool underProgramFiles)
{
    return (underProgramFiles ? workDir : programDir) + QStringLiteral("/Tandemix.rar");
}

QString backupFileName(const QString &programFile)
{
    // completeBaseName drops only the last suffix, so "a.b.exe" gives "a.b.exe.bak".
    return QFileInfo(programFile).completeBaseName() + QStringLiteral(".exe.bak");
}

QString completionMessage(bool underProgramFiles)
{
    return QString::fromUtf8("更新升级文件包下载完毕！") + QStringLiteral("\r\n")
           + QString::fromUtf8("单击【确定】后即将自动解压覆盖原文件以完成更新升级！")
           + QStringLiteral("\r\n") + QString::fromUtf8("如果自动解压以完成更新升级失败，请人工右键选中的【")
           + QStringLiteral("Tandemix") + QString::fromUtf8(".rar】，") + QStringLiteral("\r\n")
           + (underProgramFiles
                  ? QString::fromUtf8("复制到本程序安装目录下，再执行解压到当前文件夹下覆盖所有即可成功完成更新升级！")
                  : QString::fromUtf8("执行解压到当前文件夹下覆盖所有即可成功完成更新升级！"));
}

QString failureMessage()
{
    return QString::fromUtf8("更新升级文件包下载失败，请稍后重试！");
}

} // namespace update
