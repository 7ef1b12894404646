/*
 * Puts the program's process registry, a timed wait, folder-dialog paths and a guarded delete
 * behind the names the callers use. Process questions go only through procs, which counts and ends
 * the program's own children by image name. BrowseForFolder shapes the start folder with
 * folderDialogStart, asks UiServices for a pick and shapes the answer with folderDialogResult.
 * ShellFileOp deletes only after deletable() has passed the path.
 */
#include "toolrun/system_utils.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>
#include <QTimer>

#include "platform/folders.h"
#include "platform/process_registry.h"
#include "platform/ui_services.h"

bool IsProcessRunning(const QString &imageName, bool moreThanOne)
{
    const int n = procs::count(imageName);
    return moreThanOne ? n > 1 : n > 0;
}

bool KillProcessByName(const QString &imageName)
{
    return procs::killFirst(imageName);
}

int KillProcessByName(const QString &imageName, bool &reportOnly)
{
    // The flag is both question and answer: when set, it is overwritten with whether such a child
    // runs and nothing is ended.
    if (reportOnly) {
        reportOnly = procs::isRunning(imageName);
        return 0;
    }
    return procs::killFirst(imageName) ? 1 : 0;
}

void DelaySeconds(double seconds)
{
    if (!(seconds > 0))
        return;
    QEventLoop loop;
    // The timer belongs to the loop, and window events are handled until it quits the loop; 0.0004
    // seconds truncates to 0 ms, which quits on the next pass.
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

QString GetShortName(const QString &path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return {};
    return path;
}

bool IsWow64()
{
    const QString arch = QSysInfo::currentCpuArchitecture();
    return arch.contains(QStringLiteral("64"));
}

int GetCpuCoreCount()
{
    // Kept between 1 and 32767 whatever the thread count reports.
    return qBound(1, QThread::idealThreadCount(), 32767);
}

static QString withOneTrailingSlash(QString path)
{
    // Repeated replacing collapses any run of slashes: "a///b" becomes "a//b", then "a/b", and the
    // appended slash gives "a/b/".
    while (path.contains(QStringLiteral("//")))
        path.replace(QStringLiteral("//"), QStringLiteral("/"));
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

QString folderDialogStart(const QString &startFolder)
{
    if (startFolder.isEmpty()) {
        // The root of the program's own folder.
        return QDir::rootPath();
    }
    return withOneTrailingSlash(startFolder);
}

QString folderDialogResult(const QString &picked)
{
    if (picked.isEmpty())
        return {};
    const QString result = withOneTrailingSlash(picked);
    if (!QFileInfo(result).isDir())
        return folders::programDir();
    return result;
}

QString BrowseForFolder(const QString &title, const QString &startFolder, bool &newStyle,
                        QWidget *owner)
{
    Q_UNUSED(newStyle);
    Q_UNUSED(owner);
    const QString picked = UiServices::get().pickFolder(title, folderDialogStart(startFolder));
    return folderDialogResult(picked);
}

// Paths a delete is never allowed to take: the root, anything directly
// below it, and the home folder with everything above it.
static bool deletable(const QString &path)
{
    if (path.trimmed().isEmpty() || QDir::isRelativePath(path))
        return false;
    const QString clean = QDir::cleanPath(path);
    // Fewer than two segments is refused: "/" and "/tmp" fail, "/tmp/x" passes.
    if (clean.split(u'/', Qt::SkipEmptyParts).size() < 2)
        return false;
    const QString home = QDir::cleanPath(QDir::homePath());
    // With home "/home/u", "/home" is refused by the prefix test, and so is "/home/u" by equality.
    if (!home.isEmpty() && (home == clean || home.startsWith(clean + u'/')))
        return false;
    return true;
}

bool ShellFileOp(const QString &source, const QString &destination, const QString &operation)
{
    Q_UNUSED(destination);
    bool ok = false;
    const int code = operation.trimmed().toInt(&ok);
    if (!ok || code != 3)
        return false;
    if (!deletable(source))
        return false;
    const QFileInfo fi(source);
    // A dangling link does not exist, yet it is still removed.
    if (!fi.exists() && !fi.isSymLink())
        return false;
    if (fi.isSymLink() || !fi.isDir())
        return QFile::remove(source);
    // Links inside the tree are removed themselves; their targets stay.
    return QDir(source).removeRecursively();
}
