#include "impl/HttpRequestProcessorImpl.h"

#include "HttpRequest.h"
#include "HttpRequestContext.h"
#include "HttpResponse.h"
#include "HttpServer.h"
#include "impl/JsonRequestHandler.h"
#include "impl/JsonRoute.h"
#include "impl/JsonRouteTable.h"
#include "impl/StaticWebFiles.h"
#include "impl/UserAuthenticator.h"
#include "impl/websockets/SocketTypeDetector.h"
#include "impl/websockets/WebSocketServer.h"

namespace http_request_processor_impl {

HttpRequestProcessorImpl::HttpRequestProcessorImpl(HalvetServer* server,
    NetworkMessageProcessor* networkMessageProcessor, const QString& webRootDir, QObject* parent)
    : HttpRequestProcessor(parent)
    , m_networkMessageProcessor(networkMessageProcessor)
    , m_webRootDir(webRootDir)
    , m_httpServer(new HttpServer(this))
    , m_userAuthenticator(new UserAuthenticator(server, this))
    , m_webSocketServer(new WebSocketServer(server, this))
    , m_socketTypeDetector(new SocketTypeDetector(QStringLiteral("/api/v1/events"), this))
{
    connect(m_httpServer, &HttpServer::httpRequest, this, &HttpRequestProcessorImpl::onHttpRequest,
        Qt::DirectConnection);
    connect(m_socketTypeDetector, &SocketTypeDetector::newTcpSocketConnection, m_httpServer,
        &HttpServer::handleIncomingConnection, Qt::DirectConnection);
    connect(m_socketTypeDetector, &SocketTypeDetector::newWebSocketConnection, m_webSocketServer,
        &WebSocketServer::takeConnection, Qt::DirectConnection);
}

void HttpRequestProcessorImpl::handleTcpSocket(QTcpSocket* socket)
{
    m_socketTypeDetector->detect(socket);
}

void HttpRequestProcessorImpl::onHttpRequest(HttpRequestContext* context)
{
    HttpResponse* response = context->response();
    response->setHeader(QStringLiteral("Access-Control-Allow-Headers"),
        QStringLiteral("Authorization, Origin, X-Requested-With, Content-Type, Accept, X-Filter"));
    response->setHeader(QStringLiteral("Access-Control-Allow-Methods"),
        QStringLiteral("HEAD, GET, OPTIONS, POST, PUT, DELETE"));
    response->setHeader(QStringLiteral("Cache-Control"),
        QStringLiteral("private, max-age=0, s-maxage=0, no-cache, no-store"));
    // Only the login reply sets a cookie.
    response->headers().remove(QStringLiteral("Set-Cookie"));

    const HttpRequest* request = context->request();
    if (request->method() == HttpRequestMethod::Options) {
        response->send(QByteArray());
        return;
    }
    if (request->path().startsWith(QLatin1StringView("/api/v"))) {
        handleJsonRequest(context);
        return;
    }
    serveStaticFile(context, m_webRootDir);
}

void HttpRequestProcessorImpl::handleJsonRequest(HttpRequestContext* context)
{
    context->response()->setContentType(QStringLiteral("application/json"));
    const HttpRequest* request = context->request();

    if (loginRoute().matches(request)) {
        JsonRequestHandler* handler = jsonRouteRows().first().createHandler();
        handler->init(-1, QByteArray(), context, m_networkMessageProcessor);
        handler->start();
        return;
    }
    // The answer may come on a later turn (Basic credentials wait for the
    // sign-in throttle); it never comes once the context is gone.
    m_userAuthenticator->authenticate(context,
        [this, context](const UserAuthResult& auth) { handleAuthenticatedJsonRequest(context, auth); });
}

void HttpRequestProcessorImpl::handleAuthenticatedJsonRequest(
    HttpRequestContext* context, const UserAuthResult& auth)
{
    if (!auth.isSuccess()) {
        auth.sendTo(context->response());
        return;
    }
    JsonRequestHandler* handler = createJsonRequestHandler(context->request());
    if (!handler) {
        JsonResponse::badRequest(QStringLiteral("Wrong request path")).sendTo(context->response());
        return;
    }
    handler->init(auth.user().userId(), auth.userSessionId(), context, m_networkMessageProcessor);
    handler->start();
}

} // namespace http_request_processor_impl
