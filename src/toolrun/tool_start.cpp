#include "toolrun/tool_start.h"

#include <QFile>
#include <QFileInfo>

#include "platform/folders.h"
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
    QFile::remove(target);
    // A link keeps staging instant; a copy is the fall-back for folders that
    // cannot hold links.
    if (!QFile::link(tool, target) && !QFile::copy(tool, target))
        return false;
    QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::ExeOwner |
                                      QFileDevice::ExeGroup | QFileDevice::ExeOther);
    return QFileInfo(target).isExecutable();
}

QProcess *startToolHidden(const QString &workDir, const QString &imageName,
                          const QString &argumentText)
{
    return procs::start(imageName, stagedToolPath(workDir, imageName),
                        splitCommandText(argumentText), workDir, false);
}
