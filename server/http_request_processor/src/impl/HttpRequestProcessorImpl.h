#pragma once

#include "HttpRequestProcessor.h"

class HttpRequestContext;
class HttpServer;
struct HttpBodyLimits;

namespace http_request_processor_impl {

class JsonRequestHandler;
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

    // Once per request, as soon as its head is complete and before any of
    // its body is read: the common headers, then a preflight's empty 200,
    // the JSON router or a static file. Only a JSON route that is allowed to
    // run lets the body be read; every other answer leaves it unread (and
    // the connection ends after such an answer when a body was announced).
    void onHttpRequestHead(HttpRequestContext* context);
    // The JSON router: login, else authentication and the route table, else
    // 400 "Wrong request path"; a body over the route's bound gets 413.
    void handleJsonRequest(HttpRequestContext* context);

public:
    // What a JSON route's body may be: 1 MiB in memory; the two upload
    // routes spool a multipart body of up to 200 MiB to temporary files.
    static HttpBodyLimits jsonBodyLimits();
    static HttpBodyLimits uploadBodyLimits();

private:
    // The routes behind authentication, once its result is known; apart
    // so that a check that answers on a later turn can continue here after
    // making sure the context still exists.
    void handleAuthenticatedJsonRequest(HttpRequestContext* context, const UserAuthResult& auth);
    // Starts the handler once the request's body is in, within `limits`;
    // answers 413 instead (and drops the handler) when the announced body is
    // over them. The handler goes with the context when the client leaves
    // before its body is in.
    void startWithBody(
        JsonRequestHandler* handler, HttpRequestContext* context, const HttpBodyLimits& limits);

    NetworkMessageProcessor* m_networkMessageProcessor;
    QString m_webRootDir;
    HttpServer* m_httpServer;
    UserAuthenticator* m_userAuthenticator;
    WebSocketServer* m_webSocketServer;
    SocketTypeDetector* m_socketTypeDetector;
};

} // namespace http_request_processor_impl
