#pragma once
// The picture format of every video the program encodes. libx264 and
// yuv420p take only even widths and heights, and a full-range source (a
// JPEG still, a camera's MJPEG) would otherwise make the encoder write
// full-range yuvj420p and shift the colours laid over it. So every encode
// ends its filter graph with encodeFilter(), and every size written into a
// command for an encoder passes evenSide().
#include <QString>
#include <QStringList>

namespace vformat {

// A side as the encoder takes it: an odd side grows by one pixel.
int evenSide(int side);

// The last filters before an encoder: planar 4:2:0 at limited range first
// (so that anything ahead of it, an overlay above all, works on that
// format), then an odd side scaled up by one pixel, then square pixels
// stated. The scale would otherwise keep the odd frame's shape by giving
// the grown one pixels a hair wider or taller than square (853x479 shown
// as 854x480 with 27369:27344), and a picture without a stated shape (a
// BMP canvas) would give an output that states none. A frame that already
// fits, with square pixels, passes unchanged.
QString encodeFilter();

// Whether an MP4 file can carry a sound track of this format as it is (the
// format as the media probe names it: "AAC", "PCM", "MPEG Audio" ...).
bool mp4CarriesAudio(const QString &format);
// The sound codec options of an MP4 output that keeps the tracks of an
// input with these formats: "-c:a copy", and for every track MP4 cannot
// carry "-c:a:N aac" behind it.
QString mp4AudioCodecArgs(const QStringList &formats);

} // namespace vformat
