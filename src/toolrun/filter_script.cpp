/*
 * Builds the graph option of a command text: a graph without double quotes goes inline between
 * quotes, and a graph with one is tidied and written to a work file that the tool reads instead.
 */
#include "toolrun/filter_script.h"

#include "platform/own_files.h"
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
    // A graph that tidies down to blanks gives no option, so no empty script file is written.
    if (tidied.trimmed().isEmpty())
        return {};
    const QString path = scriptPath(workDir);
    // A non-zero result from the write counts as failure, and the empty option is returned, as for
    // an empty graph.
    if (ownfiles::replace(path, tidied.toUtf8(), true) != 0)
        return {};
    return QStringLiteral("-filter_complex_script \"") + path + u'"';
}

} // namespace filterscript
