#pragma once
// The loop of job modes 2, 4 and 5 from plain values: every foreground row
// gets TNum outputs, a video (mode 2) or a picture (modes 4 and 5) each,
// in a folder of its own when there are several.
#include <QString>
#include <QStringList>

namespace batch {

// The number of outputs per foreground: the leading number of TNum's text
// (0 when it has none).
int outputsPerForeground(const QString &tnumText);

// Where the outputs of a foreground go: the output folder, or with more
// than one output per foreground its subfolder named after the foreground.
QString foregroundOutputFolder(const QString &outDir, const QString &foreName, int perForeground);

// Output n of a foreground: "<out>/<name>/<name>(0001).mp4" with several
// outputs per foreground, else "<out>/<name>.mp4"; ".jpg" for pictures.
QString foregroundOutputPath(const QString &outDir, const QString &foreName, int perForeground,
                             int n, bool video);

// The names a run can write that the name-length check before the run must
// see: every foreground's subfolder and the longest numbered name in it, or
// the plain output names.
QStringList foregroundOutputNames(const QStringList &foreNames, int perForeground, bool video);

// Window caption of an output without its elapsed time.
QString foregroundCaptionPrefix(const QString &tag, int total, int n, const QString &tnumText,
                                int foreRow, int foreCount);

} // namespace batch
