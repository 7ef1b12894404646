/*
 * Resolves the program's folders, first from environment variables and then from Qt's standard
 * locations, and also checks paths on disk.
 */
#include "platform/folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <sys/stat.h>

namespace folders {

QString envAnyCase(const QString &name)
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString exact = env.value(name);
    // An exact-case match wins. A variable that is set but empty is skipped, just like an unset
    // one.
    if (!exact.isEmpty())
        return exact;
    for (const QString &k : env.keys()) {
        if (k.compare(name, Qt::CaseInsensitive) == 0 && !env.value(k).isEmpty())
            return env.value(k);
    }
    return {};
}

QString dataBase()
{
    QString base = envAnyCase(QStringLiteral("programdata"));
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    // Trailing slashes are removed but a lone "/" is kept: "/data//" becomes "/data".
    while (base.size() > 1 && base.endsWith(u'/'))
        base.chop(1);
    return base;
}

QString workDir()
{
    return dataBase() + QStringLiteral("/Velmora视频画中画输出");
}

QString tempDir()
{
    QString t = envAnyCase(QStringLiteral("temp"));
    if (t.isEmpty())
        t = QDir::tempPath();
    while (t.size() > 1 && t.endsWith(u'/'))
        t.chop(1);
    return t;
}

QString programDir()
{
    // Before the application object exists, the current folder is used instead.
    QString d = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (d.isEmpty())
        d = QDir::currentPath();
    return d;
}

QString programFileName()
{
    const QString f = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    return f.isEmpty() ? QStringLiteral("Tandemix") : QFileInfo(f).fileName();
}

QString videoToolPath()
{
    const QString over = qEnvironmentVariable("TANDEMIX_FFMPEG");
    // A set override that does not name a file gives an empty path; PATH is then not searched at
    // all.
    if (!over.isEmpty())
        return QFileInfo(over).isFile() ? QFileInfo(over).absoluteFilePath() : QString();
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

bool makePath(const QString &path)
{
    if (path.isEmpty())
        return false;
    // mkpath also succeeds for an existing folder. isDir confirms that the path really is a
    // folder.
    return QDir().mkpath(path) && QFileInfo(path).isDir();
}

std::optional<qint64> regularFileSize(const QString &path)
{
    struct stat st {};
    // stat follows links. S_ISREG rejects folders, devices and pipes.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return qint64(st.st_size);
}

} // namespace folders
