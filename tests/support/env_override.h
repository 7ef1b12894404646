/*
 * Remembers both the old value and whether the variable existed, so destruction restores an empty
 * value as empty and an absent one as unset; copying is disabled so the restore happens once.
 */
#pragma once
// Sets an environment variable for the life of a scope.
#include <QByteArray>
#include <QtGlobal>

struct EnvOverride
{
    EnvOverride(const char *name, const QByteArray &value) : name(name), old(qgetenv(name)), had(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~EnvOverride()
    {
        if (had)
            qputenv(name, old);
        else
            qunsetenv(name);
    }
    EnvOverride(const EnvOverride &) = delete;
    EnvOverride &operator=(const EnvOverride &) = delete;
    const char *name;
    QByteArray old;
    bool had;
};
