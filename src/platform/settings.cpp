#include "platform/settings.h"

#include <QSettings>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/folders.h"
#include "platform/settings_ini.h"

namespace settings {
namespace {
QString fullKey(const QString &section, const QString &key)
{
    return section + u'/' + key;
}

// The store is read only when it is a regular file of a sane size (or not
// there yet): a pipe in its place would hold every read for ever, a link to
// a device would be read until memory runs out. Such a store is treated as
// empty and never written through.
constexpr qint64 kMaxStoreBytes = 64 * 1024 * 1024;

bool usable(const QString &path)
{
    if (!QFileInfo::exists(path))
        return true;
    const auto size = folders::regularFileSize(path);
    return size && *size <= kMaxStoreBytes;
}
} // namespace

QString filePath(const QString &app)
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + u'/' + app + u'/' + app + QStringLiteral(".ini");
}

// Every QSettings object below reads and writes the file through
// settingsini: QSettings' own INI reader would decode a value stored as an
// object while it parses the file, whichever key is asked for.
QString get(const QString &key, const QString &defaultValue, const QString &app,
            const QString &section)
{
    if (!usable(filePath(app)))
        return defaultValue;
    QSettings s(filePath(app), settingsini::format());
    const QVariant v = s.value(fullKey(section, key));
    return v.isValid() ? v.toString() : defaultValue;
}

void set(const QString &key, const QString &value, const QString &app, const QString &section)
{
    if (!usable(filePath(app)))
        return;
    QSettings s(filePath(app), settingsini::format());
    s.setValue(fullKey(section, key), value);
    s.sync();
}

bool contains(const QString &key, const QString &app, const QString &section)
{
    if (!usable(filePath(app)))
        return false;
    QSettings s(filePath(app), settingsini::format());
    return s.contains(fullKey(section, key));
}

void remove(const QString &key, const QString &app, const QString &section)
{
    if (!usable(filePath(app)))
        return;
    QSettings s(filePath(app), settingsini::format());
    s.remove(fullKey(section, key));
    s.sync();
}

} // namespace settings
