#pragma once
// The address space of this process, for tests that a reader takes no more
// room than its input needs. Memory that was only asked for (reserved and
// never touched) counts here, while it would not show in the resident size.
#include <QtGlobal>

namespace addressspace {

// What the process holds now, and the most it has held at any one time, in
// kB; -1 when /proc does not tell.
qint64 currentKb();
qint64 peakKb();

// Lets the process take at most `kb` more than it holds now: a larger
// request fails as on a machine out of memory. For a death test's child,
// since nothing gives the room back. False when the limit was refused.
bool limitGrowth(qint64 kb);

} // namespace addressspace
