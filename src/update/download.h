#pragma once
// Fetching one address into one file without a window, and the version
// check's pieces: where the version text lives and how its first line is
// compared with the program's own version.
#include <QByteArray>
#include <QString>

class QNetworkReply;
class QNetworkRequest;
class QUrl;

namespace update {

// The update server's base address (scheme and host, no trailing "/"), as
// the build was given it (the CMake option TANDEMIX_UPDATE_URL). The
// environment variable of the same name, when not empty, replaces it, so
// tests can point it at a local server.
QString baseUrl();
// base + "/downs/" + title + suffix, e.g. ".txt" for the version text.
QString fileUrl(const QString &title, const QString &suffix);
// How long one plain download may take, in milliseconds: 10 s, or
// TANDEMIX_UPDATE_TIMEOUT_MS when that holds a positive number.
int downloadTimeoutMs();

// How long a transfer may go without a single byte before it is given up,
// in milliseconds: 60 s, or TANDEMIX_UPDATE_STALL_MS when that holds a
// positive number.
int stallTimeoutMs();

// Whether the program may fetch from `address`: https to any host; plain
// http only to the loopback host (a test server named by
// TANDEMIX_UPDATE_URL). Anything else, a file address included, is refused.
bool addressAllowed(const QUrl &address);
// A request that bypasses every cache, gives up after `stallMs` without a
// byte, and leaves each redirect to watchRedirects.
QNetworkRequest freshRequest(const QUrl &address, int stallMs);
// Follows a redirect of `reply` only when addressAllowed accepts its
// target; any other redirect ends the reply as failed.
void watchRedirects(QNetworkReply *reply);

// The first line of a text (up to CR or LF) with blanks removed at both
// ends; tabs and other characters count as text.
QString firstLineTrimmed(const QByteArray &text);
// Whether a version text's first line offers an update: any difference from
// the program's own version text, an empty line included.
bool offersUpdate(const QByteArray &versionText, const QString &ownVersion);

} // namespace update

// Downloads `url` into `filePath` and returns true only when the address is
// one addressAllowed accepts and the server answered with a success status
// and a text body within the time limit (`timeoutMs` < 0:
// update::downloadTimeoutMs()). Nothing comes from or
// stays in a cache. On failure the file is left as it was and nothing is
// shown. Waits in an event loop, so the window stays alive meanwhile.
bool DownloadUrlToFile(const QString &url, const QString &filePath, int timeoutMs = -1);
