#pragma once
// What the settings store and the running values share for their files:
// descriptors that close themselves, and what a system error means for a
// write. For those two stores only.
#include <QByteArray>

#include <sys/types.h>

#include "platform/settings.h"

namespace storefiles {

// Closes a descriptor when it goes out of scope (and with it any flock
// held through it).
class Fd
{
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd();
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

// open(2), again when a signal cut it short.
int openRetrying(const char *path, int flags, mode_t mode = 0);

// Reads from `fd` to its end, `sizeHint` bytes expected, but no more than
// `limit` + 1: `out` longer than `limit` means the file is too large. 0, or
// the system's error.
int readAtMost(int fd, qint64 limit, qint64 sizeHint, QByteArray &out);

inline settings::WriteResult failure(settings::WriteError error, int systemError = 0)
{
    return {error, systemError};
}

// What a system error means for a write.
settings::WriteResult systemFailure(int e);

} // namespace storefiles
