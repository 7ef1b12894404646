#include "toolrun/system_utils.h"

#include <QEventLoop>
#include <QTimer>

#include "platform/process_registry.h"

bool IsProcessRunning(const QString &imageName)
{
    return procs::isRunning(imageName);
}

bool KillProcessByName(const QString &imageName)
{
    return procs::killFirst(imageName);
}

void DelaySeconds(double seconds)
{
    if (seconds <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}
