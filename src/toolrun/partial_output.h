#pragma once
// Outputs that appear whole or not at all. Every output is written under a
// hidden name of its own beside its final name (so the last step is a
// rename within one folder), judged there, and only then renamed to the
// name the user sees. A failed, stopped or killed job therefore never
// leaves a file under an output's name; what a kill leaves under the
// hidden name is removed by the next batch into that folder.
//
// The hidden name is ".tandemix-part-" followed by 16 hex digits made from
// the final file name, and the final name's extension, so the tool picks
// the container and the picture writer the format the final name asks for
// (and nothing in the hidden part reads as ".jp", ".bmp" ...). The files
// the steps make beside a hidden name (the temporary "." + name +
// ".XXXXXX" of a file written beside it and renamed over it) start with
// the same prefix and are recognised as well; no other name is.
#include <QSet>
#include <QString>
#include <QStringList>

namespace partialout {

// The hidden name an output at `finalPath` is written under: same folder,
// same extension.
QString partPath(const QString &finalPath);

// Whether a file name (no folder) is one of ours: a hidden output name or
// a file made beside one.
bool isPartName(const QString &fileName);

// The output passed its verdict: flushes it to the disk and renames it to
// its final name, replacing a file of that name. False when that cannot be
// done (a folder of the final name, the file gone); the hidden file is
// then removed.
bool commit(const QString &partPath, const QString &finalPath);

// The output failed or was stopped: its hidden file goes (nothing under
// its final name is touched).
void drop(const QString &partPath);

// Removes what a killed run of ours left directly in `folder` (files whose
// names isPartName() accepts), except the files of `keep` (clean absolute
// paths: files a list holds); nothing else is touched and subfolders are
// not entered. The names removed.
QStringList sweep(const QString &folder, const QSet<QString> &keep = {});

} // namespace partialout
