#pragma once

#include "HttpRequestProcessor.h"

class HttpRequestContext;
class HttpServer;

namespace http_request_processor_impl {

class UserAuthResult;
class UserAuthenticator;
class SocketTypeDetector;
class WebSocketServer;

// See HttpRequestProcessor. Keeps no per-request state: each request is a
// context of the HTTP server core, each JSON route a handler object of its
// own.
class HttpRequestProcessorImpl : public HttpRequestProcessor
{
    Q_OBJECT

public:
    HttpRequestProcessorImpl(HalvetServer* server, NetworkMessageProcessor* networkMessageProcessor,
        const QString& webRootDir, QObject* parent);

    HttpServer* httpServer() const { return m_httpServer; }
    UserAuthenticator* userAuthenticator() const { return m_userAuthenticator; }
    WebSocketServer* webSocketServer() const { return m_webSocketServer; }

public slots:
    // The detector sends the socket to the HTTP server or, for an upgrade
    // on the event path, to the WebSocket server.
    void handleTcpSocket(QTcpSocket* socket) override;

    // Once per parsed request: the common headers, then a preflight's empty
    // 200, the JSON router or a static file.
    void onHttpRequest(HttpRequestContext* context);
    // The JSON router: login, else authentication and the route table, else
    // 400 "Wrong request path".
    void handleJsonRequest(HttpRequestContext* context);

private:
    // The routes behind authentication, once its result is known; apart
    // so that a check that answers on a later turn can continue here after
    // making sure the context still exists.
    void handleAuthenticatedJsonRequest(HttpRequestContext* context, const UserAuthResult& auth);

    NetworkMessageProcessor* m_networkMessageProcessor;
    QString m_webRootDir;
    HttpServer* m_httpServer;
    UserAuthenticator* m_userAuthenticator;
    WebSocketServer* m_webSocketServer;
    SocketTypeDetector* m_socketTypeDetector;
};

} // namespace http_request_processor_impl
