#pragma once
// What streams a media file holds, read with the MediaInfo library.
#include <QString>

namespace batch {

// Whether the file has at least one audio stream. A file that cannot be read
// counts as having sound, so that a probe failure never silences an output
// (the tool's optional mapping copes with a file that has none).
bool mediaHasAudio(const QString &path);

} // namespace batch
