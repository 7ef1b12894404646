#pragma once
// The one judgement of a step's output. A tool run reports its progress
// whatever happened; whether what it wrote is a result is decided here, by
// every composer in the same way, and a failed output is then deleted by
// its caller. An output is judged together with the end of the run that
// wrote it: a run that ended with an error, was stopped, killed or cut
// short wrote no result, whatever file it left.
#include <QString>

#include "toolrun/tool_run_end.h"

namespace verdict {

// A video output is good when the run that wrote it ended cleanly
// (ToolRunEnd::clean) and the file holds a video stream whose duration is
// above 0. A file with a length but only sound (a still that gave the tool
// no frame) is a failure, as is a missing or unreadable file, and one that
// ends before its own structure does (cut short by a full disk, also when
// the tool still left with exit code 0).
bool videoOutputGood(const QString &path, const ToolRunEnd &run);

// A picture output written by a tool run is good when that run ended
// cleanly and the file reads back as a picture of the expected size
// (width x height in pixels).
bool pictureOutputGood(const QString &path, int width, int height, const ToolRunEnd &run);

// The file half of the rule alone, for a picture this process wrote
// itself: it reads back as a picture of the expected size.
bool pictureOutputGood(const QString &path, int width, int height);

// The file half of the rule for a video: for a file whose run was already
// judged (an output renamed after its verdict, a test's own look).
bool videoFileGood(const QString &path);

} // namespace verdict
