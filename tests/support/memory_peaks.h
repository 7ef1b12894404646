#pragma once
// How far one step raises a process's peak memory, measured in a child of
// its own: a forked child's peaks start where its memory is at the fork,
// so earlier tests of the same program do not hide the step's own peak.
#include <functional>

namespace memorypeaks {

struct Peaks
{
    // Growth of the peak resident memory (VmHWM) and of the peak address
    // space (VmPeak: memory reserved, touched or not); -1 when the child
    // did not report.
    long residentKb = -1;
    long addressKb = -1;
    // What the step returned.
    bool result = false;
};

// Runs `step` in a forked child and reports its peaks.
Peaks of(const std::function<bool()> &step);

} // namespace memorypeaks
