#pragma once
// A benchmark's own corner of the machine: the settings store, the data
// folder and the temp folder of the process, and of every program it
// starts, moved below one folder; the window on the offscreen platform.
#include <QString>
#include <QStringList>

namespace privatehome {

// Makes `root` + "/config", "/data", "/tmp" and each of `moreFolders`, and
// points the environment at them. Call before the application object.
void use(const QString &root, const QStringList &moreFolders = {});

} // namespace privatehome
