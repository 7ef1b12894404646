/*
 * Fetches one small text file over the network and decides whether a version text offers an
 * update. DownloadUrlToFile checks the address, sends a request that bypasses the cache, has
 * watchRedirects check each redirect, and waits in a local event loop that both a single-shot
 * timer and a size cap can end early. The file is written, through ownfiles::replace, only for a
 * 2xx answer that arrived whole, is within kMaxTextBytes and passes looksLikeText.
 */
#include "update/download.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include "platform/own_files.h"

namespace update {
namespace {

// The maker publishes the version text and the package under this address,
// given to the build (TANDEMIX_UPDATE_URL). The ".example" name never
// resolves, so a build that was not given the real address quietly finds no
// update instead of asking a stranger's host.
#ifndef TANDEMIX_DEFAULT_UPDATE_URL
#define TANDEMIX_DEFAULT_UPDATE_URL "https://update.tandemix.example"
#endif
const char kBaseUrl[] = TANDEMIX_DEFAULT_UPDATE_URL;

// A version text is a line or two; anything bigger is not one.
constexpr qint64 kMaxTextBytes = 64 * 1024;

// An answer with no Content-Type is judged on its bytes alone. Otherwise the type must start with
// "text/", the body must hold no NUL, and it must decode as UTF-8 without error. The decoder runs
// only for its error flag.
bool looksLikeText(const QByteArray &body, const QString &contentType)
{
    if (!contentType.isEmpty() && !contentType.trimmed().startsWith(u"text/", Qt::CaseInsensitive))
        return false;
    if (body.contains('\0'))
        return false;
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)QString(utf8(body));
    return !utf8.hasError();
}

} // namespace

QString baseUrl()
{
    QString base = qEnvironmentVariable("TANDEMIX_UPDATE_URL");
    if (base.isEmpty())
        base = QString::fromLatin1(kBaseUrl);
    // Every trailing slash is dropped, so a base ending in "/" or "//" gives the bare base, and
    // fileUrl adds exactly one slash before "downs".
    while (base.endsWith(u'/'))
        base.chop(1);
    return base;
}

QString fileUrl(const QString &title, const QString &suffix)
{
    return baseUrl() + QStringLiteral("/downs/") + title + suffix;
}

int downloadTimeoutMs()
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue("TANDEMIX_UPDATE_TIMEOUT_MS", &ok);
    // A value that is unset, not a number, zero or negative gives 10000; "2500" gives 2500.
    return ok && v > 0 ? v : 10000;
}

int stallTimeoutMs()
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue("TANDEMIX_UPDATE_STALL_MS", &ok);
    return ok && v > 0 ? v : 60000;
}

bool addressAllowed(const QUrl &address)
{
    if (!address.isValid() || address.host().isEmpty())
        return false;
    const QString scheme = address.scheme().toLower();
    if (scheme == u"https")
        return true;
    if (scheme != u"http")
        return false;
    // Plain http carries no proof of who answered; only a server on this
    // very machine (the test server) may be asked that way.
    const QString host = address.host();
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress ip(host);
    return !ip.isNull() && ip.isLoopback();
}

QNetworkRequest freshRequest(const QUrl &address, int stallMs)
{
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // With this policy Qt holds each redirect until redirectAllowed is emitted, and watchRedirects
    // emits it only for an accepted target.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Pragma", "no-cache");
    request.setTransferTimeout(stallMs);
    return request;
}

void watchRedirects(QNetworkReply *reply)
{
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl &target) {
        // The target is resolved against the reply's current address, so a relative Location is
        // checked with the scheme and host it inherits.
        if (addressAllowed(reply->url().resolved(target))) {
            Q_EMIT reply->redirectAllowed();
        } else {
            reply->setProperty("refusedRedirect", true);
            reply->abort();
        }
    });
}

QString firstLineTrimmed(const QByteArray &text)
{
    qsizetype end = 0;
    // Example: the bytes "  ab \r\nc" stop at the CR, decode to "  ab " and trim to "ab".
    while (end < text.size() && text[end] != '\r' && text[end] != '\n')
        ++end;
    QString line = QString::fromUtf8(text.left(end));
    qsizetype a = 0, b = line.size();
    while (a < b && line[a] == u' ')
        ++a;
    while (b > a && line[b - 1] == u' ')
        --b;
    return line.mid(a, b - a);
}

bool offersUpdate(const QByteArray &versionText, const QString &ownVersion)
{
    // The test is inequality, not ordering, so a server text older than ownVersion also offers an
    // update.
    return firstLineTrimmed(versionText) != ownVersion;
}

} // namespace update

bool DownloadUrlToFile(const QString &url, const QString &filePath, int timeoutMs)
{
    if (timeoutMs < 0)
        timeoutMs = update::downloadTimeoutMs();
    const QUrl address(url);
    if (!update::addressAllowed(address))
        return false;

    // The manager lives on the stack, so the reply is finished and deleted before the function
    // returns.
    QNetworkAccessManager net;
    QNetworkReply *reply = net.get(update::freshRequest(address, timeoutMs));
    update::watchRedirects(reply);
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    bool timedOut = false;
    // The overall limit aborts the reply and records that it did, so a reply ended this way is
    // rejected even if it holds bytes.
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop,
                     [&](qint64 received, qint64) {
                         // Aborting once more than kMaxTextBytes have arrived bounds memory,
                         // whatever size the server announced.
                         if (received > update::kMaxTextBytes)
                             reply->abort();
                     });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    limit.start(timeoutMs);
    // A reply that has already finished will not emit finished again, so the loop is skipped. User
    // input is held back during the wait.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    limit.stop();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A failed reply, an abort included, gives an empty body.
    const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll()
                                                                     : QByteArray();
    const QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    const bool ok = !timedOut && reply->error() == QNetworkReply::NoError
                    && status >= 200 && status < 300
                    && body.size() <= update::kMaxTextBytes && update::looksLikeText(body, type);
    delete reply;
    if (!ok)
        return false;

    return ownfiles::replace(filePath, body, true) == 0;
}
