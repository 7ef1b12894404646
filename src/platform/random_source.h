#pragma once
// The program's one source of random numbers, uniform in [0, 1). The
// random choices of the captions, subtitles and watermarks draw from it, so
// that a test can put a fixed sequence in its place.
#include <functional>

namespace rng {

// The next number in [0, 1).
double uniform();

// Replaces the generator (tests); an empty function restores the program's
// own.
void setSource(std::function<double()> source);

} // namespace rng
