#pragma once
// Fetching one address into one file without a window, and the version
// check's pieces: where the version text lives and how its first line is
// compared with the program's own version.
#include <QByteArray>
#include <QString>

namespace update {

// The update server's base address (scheme and host, no trailing "/").
// TANDEMIX_UPDATE_URL replaces it, so tests can point it at a local server.
QString baseUrl();
// base + "/downs/" + title + suffix, e.g. ".txt" for the version text.
QString fileUrl(const QString &title, const QString &suffix);
// How long one plain download may take, in milliseconds: 10 s, or
// TANDEMIX_UPDATE_TIMEOUT_MS when that holds a positive number.
int downloadTimeoutMs();

// The first line of a text (up to CR or LF) with blanks removed at both
// ends; tabs and other characters count as text.
QString firstLineTrimmed(const QByteArray &text);
// Whether a version text's first line offers an update: any difference from
// the program's own version text, an empty line included.
bool offersUpdate(const QByteArray &versionText, const QString &ownVersion);

} // namespace update

// Downloads `url` into `filePath` and returns true only when the server
// answered with a success status and a text body within the time limit
// (`timeoutMs` < 0: update::downloadTimeoutMs()). Nothing comes from or
// stays in a cache. On failure the file is left as it was and nothing is
// shown. Waits in an event loop, so the window stays alive meanwhile.
bool DownloadUrlToFile(const QString &url, const QString &filePath, int timeoutMs = -1);
