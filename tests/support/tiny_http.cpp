/*
 * Runs a loopback HTTP server that collects each connection's request bytes until the blank line
 * ending the headers, records the path, picks the route's answer or the server's own default
 * fields, and writes the status line and headers. The body then goes out whole, stops for good at
 * stallAt, is cut at cutAt with a close, or is sent in steps through sendUpTo, which parks
 * unfinished connections in m_paused until resume() sends more. A disconnect drops the socket's
 * buffered request and any paused entry for it.
 */
#include "support/tiny_http.h"

#include <QTcpSocket>
#include <QTimer>

TinyHttp::TinyHttp()
{
    // Port 0 lets the system choose a free port; base() reads it back from serverPort().
    m_server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *s = m_server.nextPendingConnection()) {
            // Parenting ties the socket's lifetime to the server and lets the destructor find it
            // with findChildren.
            s->setParent(this);
            QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { serve(s); });
            QObject::connect(s, &QTcpSocket::disconnected, this, [this, s] {
                m_requests.remove(s);
                // Dropping the paused entry keeps resume() from writing to a socket that has gone.
                m_paused.removeIf([s](const Conn &c) { return c.socket == s; });
            });
        }
    });
}

TinyHttp::~TinyHttp()
{
    // The children are deleted only after the members, so the disconnected handlers, which use
    // m_requests and m_paused, must not run then.
    for (QTcpSocket *s : findChildren<QTcpSocket *>())
        s->disconnect(this);
}

QString TinyHttp::base() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

void TinyHttp::serve(QTcpSocket *s)
{
    // Bytes collect per socket until the header end arrives, so a request split over two reads is
    // served once.
    QByteArray &request = m_requests[s];
    request += s->readAll();
    if (!request.contains("\r\n\r\n"))
        return;
    // For "GET /a HTTP/1.1" the second space-separated token is "/a"; value(1) gives an empty
    // array when there is none.
    const QByteArray path = request.split(' ').value(1);
    request.clear();
    paths << path;
    Conn c;
    c.socket = s;
    // Slicing copies the server's own default fields, so later changes to them leave an answer in
    // flight unchanged.
    c.answer = routes.contains(path) ? routes.value(path) : static_cast<const HttpAnswer &>(*this);
    const HttpAnswer &a = c.answer;
    // A silent answer still counts in paths, but nothing is written and the socket stays open.
    if (a.silent)
        return;
    QByteArray head = "HTTP/1.1 " + a.status + "\r\n";
    if (!a.type.isEmpty())
        head += "Content-Type: " + a.type + "\r\n";
    if (a.withLength)
        head += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
    for (const QByteArray &h : a.headers)
        head += h + "\r\n";
    head += "Connection: close\r\n\r\n";
    s->write(head);
    if (a.stallAt >= 0) {
        s->write(a.body.left(a.stallAt));
        return;
    }
    if (a.cutAt >= 0) {
        s->write(a.body.left(a.cutAt));
        s->disconnectFromHost();
        return;
    }
    sendUpTo(c, a.pauseAt);
}

void TinyHttp::sendUpTo(Conn &c, qint64 until)
{
    // Until -1 means the whole body; a larger bound is clamped, e.g. body 10 and until 25 give end
    // 10.
    const qint64 end = until < 0 ? c.answer.body.size() : std::min<qint64>(until, c.answer.body.size());
    if (end > c.sent)
        c.socket->write(c.answer.body.mid(c.sent, end - c.sent));
    // Sent never goes back, so resume(3) after a pause at 6 writes nothing and pauses again.
    c.sent = std::max(c.sent, end);
    // Only an unbounded send closes; reaching the end under a bound still pauses, and a later
    // resume() with -1 closes it.
    if (c.sent >= c.answer.body.size() && until < 0) {
        c.socket->disconnectFromHost();
        return;
    }
    m_paused << c;
    if (onPause)
        QTimer::singleShot(0, this, [this] {
            if (onPause)
                onPause();
        });
}

void TinyHttp::resume(qint64 until)
{
    QList<Conn> waiting;
    // Swapping empties m_paused first, so answers that pause again go to a fresh list instead of
    // the one being walked.
    waiting.swap(m_paused);
    for (Conn &c : waiting)
        sendUpTo(c, until);
}
