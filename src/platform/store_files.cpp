/*
 * Carries out the descriptor, open and read helpers that the two stores share, and maps a failed
 * write's system error onto a WriteError. Reads grow their buffer in bounded steps, so no file can
 * make them hold more than limit + 1 bytes.
 */
#include "platform/store_files.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace storefiles {

Fd::~Fd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int openRetrying(const char *path, int flags, mode_t mode)
{
    int fd;
    do
        fd = ::open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int readAtMost(int fd, qint64 limit, qint64 sizeHint, QByteArray &out)
{
    // The first buffer is one byte past the hint so that reaching the hint exactly still reads on
    // to find the end; for example, hint 100 and limit 1000 give 101 bytes.
    out.resize(qsizetype(std::clamp<qint64>(sizeHint + 1, 1, limit + 1)));
    qsizetype got = 0;
    while (true) {
        if (got == out.size()) {
            // The buffer is full and already one byte past the limit, which is enough to report
            // the file as too large.
            if (got > limit)
                break;
            // The buffer grows to double plus 4096, capped at limit + 1; for example, a full
            // 101-byte buffer grows to 4298 bytes.
            out.resize(qsizetype(std::min<qint64>(qint64(got) * 2 + 4096, limit + 1)));
        }
        const ssize_t n = ::read(fd, out.data() + got, size_t(out.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int e = errno;
            out.clear();
            return e;
        }
        if (n == 0)
            break;
        got += n;
    }
    out.truncate(got);
    return 0;
}

settings::WriteResult systemFailure(int e)
{
    using settings::WriteError;
    switch (e) {
    case ENOSPC:
    case EDQUOT:
        return failure(WriteError::DiskFull, e);
    case EROFS:
    case EACCES:
    case EPERM:
        return failure(WriteError::ReadOnly, e);
    default:
        return failure(WriteError::Failed, e);
    }
}

} // namespace storefiles
