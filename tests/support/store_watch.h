#pragma once
// Counts the replacements of the settings store: each write puts a new
// file in its place by a rename, seen here as a file moved in under the
// store's name.
#include <QByteArray>
#include <QString>

class StoreWatch
{
public:
    // Watches the store of `app` from now on (its folder is made).
    explicit StoreWatch(const QString &app);
    ~StoreWatch();
    StoreWatch(const StoreWatch &) = delete;
    StoreWatch &operator=(const StoreWatch &) = delete;
    // The replacements since the watch began.
    int replacements();

private:
    int m_fd = -1;
    int m_count = 0;
    QByteArray m_name;
};
