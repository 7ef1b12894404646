#include "platform/settings.h"

#include <QSettings>
#include <QDir>
#include <QStandardPaths>

namespace settings {
namespace {
QString fullKey(const QString &section, const QString &key)
{
    return section + u'/' + key;
}
} // namespace

QString filePath(const QString &app)
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + u'/' + app + u'/' + app + QStringLiteral(".ini");
}

QString get(const QString &key, const QString &defaultValue, const QString &app,
            const QString &section)
{
    QSettings s(filePath(app), QSettings::IniFormat);
    const QVariant v = s.value(fullKey(section, key));
    return v.isValid() ? v.toString() : defaultValue;
}

void set(const QString &key, const QString &value, const QString &app, const QString &section)
{
    QSettings s(filePath(app), QSettings::IniFormat);
    s.setValue(fullKey(section, key), value);
    s.sync();
}

bool contains(const QString &key, const QString &app, const QString &section)
{
    QSettings s(filePath(app), QSettings::IniFormat);
    return s.contains(fullKey(section, key));
}

void remove(const QString &key, const QString &app, const QString &section)
{
    QSettings s(filePath(app), QSettings::IniFormat);
    s.remove(fullKey(section, key));
    s.sync();
}

} // namespace settings
