#pragma once
#include <QString>

// The per-user settings store: string values under an application name and
// a section, kept in ~/.config/<application>/<application>.ini (or under
// $XDG_CONFIG_HOME). Every write is synced at once, because the worker
// program reads and writes the same file. Every value is a plain text: one
// stored as an object ("@Variant(...)", "@ByteArray(...)", "@Rect(...)" ...)
// is damaged, is never decoded, reads as missing and is gone from the file
// after its next write (see settings_ini.h).
namespace settings {

inline const QString kApp = QStringLiteral("Tandemix");
inline const QString kSection = QStringLiteral("Default");

QString get(const QString &key, const QString &defaultValue = QString(),
            const QString &app = kApp, const QString &section = kSection);
void set(const QString &key, const QString &value,
         const QString &app = kApp, const QString &section = kSection);
bool contains(const QString &key, const QString &app = kApp,
              const QString &section = kSection);
void remove(const QString &key, const QString &app = kApp,
            const QString &section = kSection);
// Path of the file behind an application's store.
QString filePath(const QString &app = kApp);

} // namespace settings
