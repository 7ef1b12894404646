#include "toolrun/filter_script.h"

#include <QSaveFile>

#include "toolrun/command_finish.h"

namespace filterscript {

QString scriptPath(const QString &workDir)
{
    return workDir + QStringLiteral("/FilterGraph.txt");
}

QString graphOption(const QString &graph, const QString &workDir)
{
    if (graph.isEmpty())
        return {};
    if (!graph.contains(u'"'))
        return QStringLiteral("-filter_complex \"") + graph + u'"';

    // The finisher never sees the file's graph, so it is tidied here.
    const QString tidied = cmdfinish::tidyFilterGraph(graph);
    if (tidied.trimmed().isEmpty())
        return {};
    const QString path = scriptPath(workDir);
    QSaveFile out(path);
    const QByteArray bytes = tidied.toUtf8();
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return {};
    }
    if (!out.commit())
        return {};
    return QStringLiteral("-filter_complex_script \"") + path + u'"';
}

} // namespace filterscript
