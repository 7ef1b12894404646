/*
 * Draws uniform numbers from a replaceable function held in one static slot, else from Qt's global
 * generator.
 */
#include "platform/random_source.h"

#include <QRandomGenerator>

namespace rng {
namespace {

std::function<double()> &source()
{
    static std::function<double()> s;
    return s;
}

} // namespace

double uniform()
{
    // An empty function converts to false, so the global generator answers then.
    if (const auto &s = source())
        return s();
    return QRandomGenerator::global()->generateDouble();
}

void setSource(std::function<double()> s)
{
    source() = std::move(s);
}

} // namespace rng
