#include "platform/random_source.h"

#include <QRandomGenerator>

namespace rnd {

namespace {

QRandomGenerator &generator()
{
    static QRandomGenerator g(QRandomGenerator::global()->generate());
    return g;
}

std::function<double()> &override()
{
    static std::function<double()> f;
    return f;
}

} // namespace

double next()
{
    if (override())
        return override()();
    return generator().generateDouble();
}

void seed(quint32 value)
{
    generator().seed(value);
}

void setSource(std::function<double()> source)
{
    override() = std::move(source);
}

} // namespace rnd
