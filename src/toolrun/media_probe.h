#pragma once
// Media probing through libmediainfo: width, height, frame rate and
// duration of a video, a picture or a sound file. Each probe opens the file
// once and keeps nothing afterwards. Paths with non-ASCII characters need
// an UTF-8 LC_CTYPE (see ensureUtf8CharacterType).
#include <QString>
#include <QStringList>

struct MediaProbe
{
    bool opened = false;     // the library recognised the file
    // The size of the picture as it is shown: first video stream, else
    // first picture stream; 0 when none. A video stored on its side with a
    // quarter turn to show (phone clips) reports the turned size, the size
    // the tool decodes it to; so does a photo whose orientation turns it a
    // quarter, the size the picture reader gives.
    int width = 0;
    int height = 0;
    int rotation = 0;        // display rotation in degrees (0, 90, 180, 270)
    // The shape of one stored pixel of the first video stream, its width
    // over its height (the sample aspect ratio): 1 for square pixels. A
    // clip recorded with other pixels (DV, HDV 1440x1080, broadcast
    // recordings) is shown wider or narrower than it is stored: width and
    // height above are its shown size (the stored width times this, made
    // even; the height kept), and storedWidth x storedHeight the frame the
    // tool decodes (turned like the shown size). squarePixelsFilter() turns
    // such a clip into square pixels of its shown size.
    double pixelAspect = 1;
    int storedWidth = 0;
    int storedHeight = 0;
    bool squarePixels() const { return pixelAspect == 1; }
    bool hasFrameRate = false;
    double frameRate = 0;    // as the library reports it (e.g. 29.97)
    double duration = 0;     // general duration in seconds, with its decimals; 0 when none
    // The longest video stream's own duration in seconds; 0 when the file
    // has no video stream or its video holds no frame (a sound-only file
    // has a duration, but none here).
    double videoDuration = 0;
    int audioStreams = 0;
    int videoStreams = 0;
    // The format of every sound track in order, as the library names it
    // ("AAC", "PCM", "MPEG Audio", "Opus" ...).
    QStringList audioFormats;
    // The file ends before its own structure says it does: a part of it
    // (an MP4's index, written last) is missing. The library still gives
    // the streams and durations of the part it read.
    bool truncated = false;
};

// The library turns a path into bytes through the C character type, and
// the application object takes that from the environment, which may be a
// plain "C" (LANG unset, a service, a bare session): then no file whose
// name is not ASCII could be opened. Switches the character type to UTF-8
// (the encoding of names here) unless it is already; every probe does.
void ensureUtf8CharacterType();

// How far the library reads into a file. A file the program has just
// written (an MP4 with its index) needs only its headers; a user's file is
// read the library's usual way, which also finds the durations of
// streams without an index.
enum class ProbeDepth { Full, Quick };

// Everything in one open of the file; a missing file is not opened at all.
// The last few results are kept with the file's identity, size and
// modification time, so a file asked about again unchanged (the output a
// step was just judged by) is not read twice.
MediaProbe probeMedia(const QString &path, ProbeDepth depth = ProbeDepth::Full);

// Width and height as whole-number texts ("1920"), "0" when the file has
// no picture size or cannot be read. The frame rate is rounded to a whole
// number (halves to even: 29.97 -> 30, 23.976 -> 24); without one the
// caller's value is kept; a rate below 12 becomes 30. Returns true when the
// file could be read.
bool GetVideoInfo(const QString &path, QString &width, QString &height, int &frameRate);
// The same frame-rate rule on a probe already made.
int wholeFrameRate(const MediaProbe &probe, int fallback);

// The filters that turn the frames of a clip with non-square pixels into
// square pixels at the clip's shown size: "scale=640:360,setsar=1" for a
// 480x360 clip whose pixels are 4:3. Empty for square pixels (and for a
// file without a picture), so that such a clip's commands stay as they are.
// Composers put it ahead of anything that places, sizes or blends a frame.
// A composer that lays its canvas out from a list's cells gives their size
// (`width` x `height`, both above 0) to be made instead of the probed one.
QString squarePixelsFilter(const MediaProbe &probe, int width = 0, int height = 0);

// Whether the file has sound. A file that cannot be read, or in which the
// library finds no stream at all, counts as having sound, so that a probe
// failure never silences an output (the tool's optional mapping copes with
// a file that has none).
bool mediaHasAudio(const QString &path);
// The same rule on a probe already made.
bool probeHasAudio(const MediaProbe &probe);

// Duration in seconds with its decimals (2.04, not "00:00:02"); 0 when the
// file does not exist or has no readable duration (a still picture).
double GetMediaDuration(const QString &path);
