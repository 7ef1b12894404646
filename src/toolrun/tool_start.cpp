#include "toolrun/tool_start.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include "platform/folders.h"
#include "platform/own_files.h"
#include "platform/process_registry.h"
#include "platform/tokenizer.h"

QString stagedToolPath(const QString &workDir, const QString &imageName)
{
    return workDir + u'/' + imageName;
}

bool stageVideoTool(const QString &workDir, const QString &imageName)
{
    const QString tool = folders::videoToolPath();
    if (tool.isEmpty())
        return false;
    const QString target = stagedToolPath(workDir, imageName);
    const QFileInfo existing(target);
    if (existing.isSymLink() && existing.symLinkTarget() == QFileInfo(tool).absoluteFilePath()
        && existing.isExecutable())
        return true;
    // Whatever else has the name goes as itself: a link, never what it
    // leads to.
    QFile::remove(target);
    // A link keeps staging instant. The tool it leads to is not ours: its
    // mode stays as it is, and a tool that cannot run is not staged.
    if (QFile::link(tool, target))
        return QFileInfo(target).isExecutable();
    // A copy, our own file, is the fall-back for folders that cannot hold
    // links; it is made runnable as it is made.
    struct stat st;
    if (::stat(QFile::encodeName(tool).constData(), &st) != 0)
        return false;
    return ownfiles::copyInto(tool, target, int((st.st_mode & 0777) | 0111)) == 0 &&
           QFileInfo(target).isExecutable();
}

QStringList toolArguments(const QString &argumentText)
{
    const QStringList argv = splitCommandText(argumentText);
    // (A last argument that follows "-i" is an input, a file of the
    // user's: never touched.)
    if (!argv.isEmpty() && (argv.size() < 2 || argv[argv.size() - 2] != QStringLiteral("-i")))
        ownfiles::dropLink(argv.last());
    return argv;
}

QProcess *startToolHidden(const QString &workDir, const QString &imageName,
                          const QString &argumentText)
{
    return procs::start(imageName, stagedToolPath(workDir, imageName), toolArguments(argumentText), workDir,
                        false);
}
