#pragma once
// The one judgement of a step's output. A tool run reports its progress
// whatever happened; whether what it wrote is a result is decided here, by
// every composer in the same way, and a failed output is then deleted by
// its caller.
#include <QString>

namespace verdict {

// A video output is good when it holds a video stream whose duration is
// above 0. A file with a length but only sound (a still that gave the tool
// no frame) is a failure, as is a missing or unreadable file.
bool videoOutputGood(const QString &path);

// A picture output is good when it reads back as a picture of the expected
// size (width x height in pixels).
bool pictureOutputGood(const QString &path, int width, int height);

} // namespace verdict
