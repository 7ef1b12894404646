#pragma once
// The memory a step takes, for tests that a reader takes no more room than
// its input needs: how far one step raises a process's peaks, measured in
// a child of its own (a forked child's peaks start where its memory is at
// the fork, so earlier tests of the same program do not hide the step's
// own peak), and the address space of this process with a limit on it.
#include <functional>

#include <QtGlobal>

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

// Runs `step` in a forked child and reports its peaks; none when the child
// does not report within a minute (it is then ended).
Peaks of(const std::function<bool()> &step);

// The address space of this process now, and the most it has held at any
// one time, in kB (memory only asked for counts too); -1 when /proc does
// not tell.
qint64 currentKb();
qint64 peakKb();

// Lets the process take at most `kb` more address space than it holds now:
// a larger request fails as on a machine out of memory. For a death test's
// child, since nothing gives the room back. False when it was refused.
bool limitGrowth(qint64 kb);

} // namespace memorypeaks
