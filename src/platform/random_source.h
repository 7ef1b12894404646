#pragma once
// The program-wide random numbers: uniform in [0, 1). Composers that want
// a new sequence seed it; tests put a scripted source in its place.
#include <QtGlobal>
#include <functional>

namespace rnd {

// The next number in [0, 1).
double next();
// Starts the sequence anew from `seed`.
void seed(quint32 seed);
// Replaces the generator (tests); an empty function restores it.
void setSource(std::function<double()> source);

} // namespace rnd
