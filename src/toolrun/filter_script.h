#pragma once
// A filter graph handed to the video tool. A command text carries its graph
// between double quotes, so a graph that holds a double quote itself (a
// subtitle such as say "hi") cannot stand there: such a graph is written
// into a work file that the tool reads with -filter_complex_script, and the
// text is drawn exactly as typed.
#include <QString>

namespace filterscript {

// The file in the work folder that carries such a graph.
QString scriptPath(const QString &workDir);

// The graph option of a command text for `graph`:
//   -filter_complex "<graph>"
// or, when the graph holds a double quote,
//   -filter_complex_script "<workDir>/FilterGraph.txt"
// after writing the graph (tidied as the command finisher would tidy it
// on the command line) into that file, UTF-8 without a byte-order mark.
// Empty when the file cannot be written, or when the graph is empty.
QString graphOption(const QString &graph, const QString &workDir);

} // namespace filterscript
