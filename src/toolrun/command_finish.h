#pragma once
// The last step before a composed tool command runs: the hardware decoder
// options in front when acceleration is on, an optional forced software
// re-encode, and a tidy-up of the filter graphs that the composers build
// piece by piece (doubled commas, commas at either end, empty graphs).
//
// The tidy-up only ever looks inside the value of a filter-graph option
// (-filter_complex, -vf, -af), and inside it only at the commas that
// separate filters: file paths, metadata and quoted drawtext text keep
// every character, ",," included.
#include <QString>

namespace cmdfinish {

// Acceleration kinds, as the index of the acceleration-kind combo.
enum AccelKind { AccelNone = 0, AccelIntel = 1, AccelNvidia = 2 };

// Decoder options put in front of a command ("" for no acceleration).
QString decoderOptions(int kind);
// Encoder options of the kind (used by the probe and the pair composer).
QString encoderOptions(int kind);

// One graph value without its surrounding double quotes: empty filters
// between separators and commas at either end are dropped; quoted parts
// ('...') and backslash-escaped characters are left alone.
QString tidyFilterGraph(const QString &graph);

// Tidies the value of every filter-graph option of a command text; an
// option whose graph is (or tidies to) empty is removed with its value.
QString tidyCommandGraphs(const QString &command);

// Replaces every occurrence of `what` that lies outside double quotes (so
// never inside a quoted path) by `replacement`.
QString replaceOutsideQuotes(const QString &command, const QString &what,
                             const QString &replacement);

// The whole finishing step. `kind` is the acceleration kind in force for
// this command (AccelNone when acceleration is off or not allowed here).
// With kind 1 or 2 the decoder options go in front and, with `reencode`,
// every " -y " becomes " -y -c:v mpeg4 ".
QString finishCommand(const QString &command, bool reencode, int kind);

} // namespace cmdfinish
