#pragma once
#include <QString>

// The per-user settings store: string values under an application name and
// a section, kept in ~/.config/<application>/<application>.ini (or under
// $XDG_CONFIG_HOME). The program and its workers read and write the same
// file at once, so nothing of it is kept in memory: every read opens and
// parses the file as it is at that moment, and every write takes a lock
// beside the file, reads it again, changes its one key and replaces the
// file whole (written, flushed to the disk, renamed over it). A reader thus
// sees the file before or after a write, never part of one, and a writer
// never puts back a value another process has changed since. Every value is
// a plain text: one stored as an object ("@Variant(...)", "@ByteArray(...)",
// "@Rect(...)" ...) is damaged, is never decoded, reads as missing and is
// gone from the file after its next write (see settings_ini.h). A store
// that is no regular file or larger than 64 MB reads as empty and is never
// written through.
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
