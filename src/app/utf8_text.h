#pragma once
// Our captions and messages are written as UTF-8 literals in the source.
#include <QString>

inline QString u8(const char *s)
{
    return QString::fromUtf8(s);
}
