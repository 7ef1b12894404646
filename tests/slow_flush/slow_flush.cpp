// A stand-in for a slow disk: every flush (fsync, fdatasync) of a file in
// one folder takes a while, as on a USB stick, a network home folder or a
// disk busy with other writes. Loaded into a test program (linked in) and
// into the programs it starts (through LD_PRELOAD), it takes the place of
// the C library's two calls and passes them on after the delay.
//
//   TANDEMIX_SLOW_FLUSH=400-1500   each flush waits 400 to 1500 ms
//   TANDEMIX_SLOW_FLUSH_DIR=/path  of files below this folder (default:
//                                  $XDG_CONFIG_HOME, the settings store's)
//
// Without TANDEMIX_SLOW_FLUSH every call passes straight on. Flushes of
// files below the folder are counted either way.
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <random>
#include <time.h>
#include <unistd.h>

namespace {

std::atomic<long> g_flushes{0};

using FlushCall = int (*)(int);

FlushCall next(const char *name)
{
    return reinterpret_cast<FlushCall>(::dlsym(RTLD_NEXT, name));
}

bool inFolder(int fd)
{
    const char *dir = std::getenv("TANDEMIX_SLOW_FLUSH_DIR");
    if (!dir || !*dir)
        dir = std::getenv("XDG_CONFIG_HOME");
    if (!dir || !*dir)
        return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[PATH_MAX];
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return false;
    path[n] = '\0';
    size_t len = std::strlen(dir);
    while (len > 0 && dir[len - 1] == '/')
        --len;
    return std::strncmp(path, dir, len) == 0 && (path[len] == '/' || path[len] == '\0');
}

void delay()
{
    const char *range = std::getenv("TANDEMIX_SLOW_FLUSH");
    if (!range || !*range)
        return;
    char *end = nullptr;
    const long low = std::strtol(range, &end, 10);
    const long high = end && *end == '-' ? std::strtol(end + 1, nullptr, 10) : low;
    if (low < 0 || high < low)
        return;
    thread_local std::mt19937 random{std::random_device{}()};
    const long ms = std::uniform_int_distribution<long>(low, high)(random);
    timespec t{ms / 1000, (ms % 1000) * 1000000};
    while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

int flushed(int fd, const char *name)
{
    static FlushCall calls[2] = {next("fsync"), next("fdatasync")};
    const FlushCall call = std::strcmp(name, "fsync") == 0 ? calls[0] : calls[1];
    if (inFolder(fd)) {
        ++g_flushes;
        const int saved = errno;
        delay();
        errno = saved;
    }
    return call ? call(fd) : 0;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int fsync(int fd)
{
    return flushed(fd, "fsync");
}

__attribute__((visibility("default"))) int fdatasync(int fd)
{
    return flushed(fd, "fdatasync");
}

// The flushes of files below the folder in this process so far.
__attribute__((visibility("default"))) long tandemix_slow_flush_count()
{
    return g_flushes.load();
}

} // extern "C"
