#pragma once
// Another process that holds the settings store's lock as the program's
// own writers hold it (its number written in the lock file), until it is
// let go, or until a writer that waited for it gives up (closes the lock
// file): a store that turns one write away and takes the next.
#include <QString>

#include <sys/types.h>

class StoreLockHolder
{
public:
    enum class Until { LetGo, AWriterGivesUp };
    StoreLockHolder(const QString &app, Until until);
    ~StoreLockHolder();
    StoreLockHolder(const StoreLockHolder &) = delete;
    StoreLockHolder &operator=(const StoreLockHolder &) = delete;

    // Whether the lock was taken.
    bool holding() const { return m_pid > 0; }
    // Lets go now (when still holding) and waits for the process's end;
    // true when it ended well: with AWriterGivesUp, only after a writer
    // gave up.
    bool letGo();

private:
    pid_t m_pid = -1;
    int m_go = -1;
};
