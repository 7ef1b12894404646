#pragma once
#include <QtGlobal>

// Whether `files` sources can fill `wanted` outputs of `perOutput` sources
// each without any output repeating an arrangement: the number of ordered
// picks files! / (files - perOutput)! must reach `wanted`. Computed with an
// early stop, so long lists cannot overflow.
bool enoughDistinctSamples(qint64 wanted, qint64 files, qint64 perOutput);
