#pragma once
// The media probe as the lists use it. The lists ask one question per file
// (size and duration together) so that every added file is opened once.
// It maps onto the tool runner's probe and counts the opens.
#include <QString>

namespace mediaprobe {

struct MediaFacts
{
    bool opened = false;   // the library could read the file
    int width = 0;         // pixels; 0 when not found
    int height = 0;        // pixels; 0 when not found
    int frameRate = 30;    // whole frames per second; 30 when none or below 12
    double duration = 0;   // seconds with decimals; 0 when none
};

// One open of the file: width, height, frame rate and duration.
MediaFacts probeMediaFile(const QString &path);

// How many files the probe has opened since the program started (the lists
// promise one open per added file; the tests and the benchmark count).
long long openCount();

} // namespace mediaprobe
