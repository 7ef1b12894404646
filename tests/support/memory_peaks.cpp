#include "support/memory_peaks.h"

#include <fstream>
#include <string>

#include <cerrno>
#include <csignal>

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace memorypeaks {

namespace {

constexpr int kHungAfterMs = 60 * 1000;

long statusKb(const char *field)
{
    std::ifstream f("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ':';
    while (std::getline(f, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    return -1;
}

} // namespace

Peaks of(const std::function<bool()> &step)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        const long hwm = statusKb("VmHWM"), peak = statusKb("VmPeak");
        Peaks p;
        p.result = step();
        p.residentKb = statusKb("VmHWM") - hwm;
        p.addressKb = statusKb("VmPeak") - peak;
        const ssize_t written = ::write(fds[1], &p, sizeof p);
        ::_exit(written == ssize_t(sizeof p) ? 0 : 1);
    }
    ::close(fds[1]);
    // The child has none of this process's threads: a step that hands work
    // to Qt's thread pool (QImage scales a large picture in slices there)
    // waits for it forever. Such a child is ended after a wait no step
    // comes near and reports nothing, so that the test fails instead of
    // hanging.
    Peaks p;
    bool got = false;
    if (child > 0) {
        pollfd ready{fds[0], POLLIN, 0};
        int polled = 0;
        while ((polled = ::poll(&ready, 1, kHungAfterMs)) < 0 && errno == EINTR) {
        }
        got = polled > 0 && ::read(fds[0], &p, sizeof p) == ssize_t(sizeof p);
        if (polled == 0)
            ::kill(child, SIGKILL);
    }
    ::close(fds[0]);
    int status = 0;
    if (child > 0)
        ::waitpid(child, &status, 0);
    return got ? p : Peaks{};
}

qint64 currentKb()
{
    return statusKb("VmSize");
}

qint64 peakKb()
{
    return statusKb("VmPeak");
}

bool limitGrowth(qint64 kb)
{
    const qint64 now = currentKb();
    if (now < 0)
        return false;
    const rlim_t bytes = rlim_t(now + kb) * 1024;
    const rlimit limit{bytes, bytes};
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

} // namespace memorypeaks
