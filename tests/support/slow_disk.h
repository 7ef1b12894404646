#pragma once
// A settings store on a slow disk, for this process and every program it
// starts from now on: each flush of a file in the store's folder takes
// `lowMs` to `highMs` (tests/slow_flush). Ended with the scope.
#include <memory>

class SlowDisk
{
public:
    SlowDisk(int lowMs, int highMs);
    ~SlowDisk();
    SlowDisk(const SlowDisk &) = delete;
    SlowDisk &operator=(const SlowDisk &) = delete;

    // The flushes of files in the store's folder made by this process so
    // far (slow or not).
    static long flushesHere();

private:
    struct Saved;
    std::unique_ptr<Saved> m_saved;
};
