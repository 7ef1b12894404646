#pragma once
// The media probe as the lists use it. The lists ask one question per file
// (size and duration together) so that every added file is opened once.
// This adapter holds a small libmediainfo reader of its own until the
// shared media probe of the tool runner is in place; then probeMediaFile()
// maps onto it and the rest of the lists stays as it is.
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

// The two probes under the names the rest of the program uses. Both open
// the file once; the lists use probeMediaFile() instead of calling both.
// GetVideoInfo leaves width and height empty ("") when they are not found.
int GetVideoInfo(const QString &path, QString &width, QString &height, int &frameRate);
double GetMediaDuration(const QString &path);

// How many files the probe has opened since the program started (the lists
// promise one open per added file; the tests and the benchmark count).
long long openCount();

} // namespace mediaprobe
