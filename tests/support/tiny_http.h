#pragma once
// A small HTTP server on 127.0.0.1 for the download tests. It answers each
// request with one fixed response (per path, or the default), and can hold
// the body back: pause it until told to go on, stall it for good, or cut
// the connection before the body is complete.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <functional>

class QTcpSocket;

struct HttpAnswer
{
    QByteArray status = "200 OK";
    QByteArray type = "text/plain";
    QByteArray body;
    // Extra header lines, without CR LF ("Location: /x").
    QList<QByteArray> headers;
    // Reads the request and never answers.
    bool silent = false;
    // Without a length the client learns the size only at the end.
    bool withLength = true;
    // Body bytes sent before the answer pauses (resume() sends more), stalls
    // for good (the connection stays open), or is cut (the connection
    // closes); -1: not at all.
    qint64 pauseAt = -1;
    qint64 stallAt = -1;
    qint64 cutAt = -1;
};

class TinyHttp : public QObject, public HttpAnswer
{
public:
    TinyHttp();
    ~TinyHttp() override;

    // Answers for particular paths ("/downs/Tandemix.rar"); other paths get
    // the default answer (the fields of this object).
    QMap<QByteArray, HttpAnswer> routes;
    // The paths asked for, in order.
    QList<QByteArray> paths;
    // Called (from the event loop) each time an answer pauses.
    std::function<void()> onPause;

    QString base() const;
    // Answers that wait in a pause.
    int paused() const { return int(m_paused.size()); }
    // Sends paused answers on: up to body byte `until` (they pause there
    // again), or to the end (-1).
    void resume(qint64 until = -1);

private:
    struct Conn
    {
        QTcpSocket *socket = nullptr;
        HttpAnswer answer;
        qint64 sent = 0;
    };
    void serve(QTcpSocket *s);
    void sendUpTo(Conn &c, qint64 until);

    QTcpServer m_server;
    QMap<QTcpSocket *, QByteArray> m_requests;
    QList<Conn> m_paused;
};
