#pragma once
#include <QString>

#include "platform/settings.h"

// The values a batch and its worker processes share while it runs: the
// stop value ("Abrt") and each slot's status ("Thrs" and the slot's
// number). Thirty workers change them several times a second, and they
// matter only while the batch runs, so they are kept out of the user's
// settings file, whose every write is flushed to the disk under a lock
// that all writers share: on a slow disk (a USB stick, a network home
// folder) the workers' writes alone would keep that lock busy.
//
// Each value is one small file in a private folder of the store's
// (`app`'s) own, in memory: under $XDG_RUNTIME_DIR, else /dev/shm (else
// the temp folder). A write makes a new file and renames
// it over the value's name, so a reader sees the value before or after a
// write, never part of one; it takes no lock and waits for no flush. Each
// value has one writer at a time: a slot's status its worker, or the
// window while no worker runs in the slot; the stop value the window.
// Nothing in the folder is reached through a link, and the folder must
// be the user's own and closed to others, or nothing is read or written
// there.
namespace runvalues {

// The folder of `app`'s values (where it would be made, when it is not
// there yet): one per settings file, so that stores of other names (or of
// other homes) never share a value.
QString folderPath(const QString &app = settings::kApp);

// Keys are names of letters and digits.
settings::Lookup lookup(const QString &key, const QString &app = settings::kApp);
QString get(const QString &key, const QString &defaultValue = QString(), const QString &app = settings::kApp);
settings::WriteResult set(const QString &key, const QString &value, const QString &app = settings::kApp);
settings::WriteResult remove(const QString &key, const QString &app = settings::kApp);

// Removes the half-written files of writers that were killed (their
// process is gone); the values stay.
void removeLeftovers(const QString &app = settings::kApp);

} // namespace runvalues
