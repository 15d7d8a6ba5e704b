#pragma once

#include <QObject>
#include <QString>

class HalvetServer;
class NetworkMessageProcessor;
class QTcpSocket;

// The Web API's entry: takes every accepted socket that speaks HTTP, lets
// the HTTP server core read its requests, answers CORS preflights, routes
// every path under "/api/v" to the JSON routes (login, then authentication,
// then the route table) and serves everything else as a static web file,
// from the web root folder or from the built-in index page and stylesheet.
// Main thread only.
class HttpRequestProcessor : public QObject
{
    Q_OBJECT

public:
    // Builds the processor. `webRootDir` is the command line's value as
    // given; empty serves the built-in files. Neither pointer is owned; the
    // application passes the server as the parent too and connects
    // HalvetServer::httpRequest to handleTcpSocket.
    static HttpRequestProcessor* create(HalvetServer* server,
        NetworkMessageProcessor* networkMessageProcessor, const QString& webRootDir, QObject* parent);

public slots:
    // Takes the socket over; its first bytes, already read for routing,
    // wait in it and are read at once.
    virtual void handleTcpSocket(QTcpSocket* socket) = 0;

protected:
    explicit HttpRequestProcessor(QObject* parent);
};
