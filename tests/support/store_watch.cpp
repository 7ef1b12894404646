#include "support/store_watch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/inotify.h>
#include <unistd.h>

#include "platform/settings.h"

StoreWatch::StoreWatch(const QString &app)
{
    const QFileInfo store(settings::filePath(app));
    QDir().mkpath(store.absolutePath());
    m_name = QFile::encodeName(store.fileName());
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Both halves of a move are watched: alone, the kernel merges the
    // arrivals of one name that follow each other into one event.
    if (m_fd >= 0)
        ::inotify_add_watch(m_fd, QFile::encodeName(store.absolutePath()).constData(), IN_MOVE);
}

StoreWatch::~StoreWatch()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int StoreWatch::replacements()
{
    alignas(inotify_event) char buf[1 << 16];
    while (m_fd >= 0) {
        const ssize_t n = ::read(m_fd, buf, sizeof buf);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto *e = reinterpret_cast<const inotify_event *>(buf + at);
            if ((e->mask & IN_MOVED_TO) && e->len > 0 && m_name == QByteArray(e->name))
                ++m_count;
            at += ssize_t(sizeof(inotify_event) + e->len);
        }
    }
    return m_count;
}
