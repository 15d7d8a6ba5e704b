#include "HttpServer.h"

#include "HttpRequestContext.h"
#include "HttpSession.h"
#include "HttpSessionPool.h"
#include "impl/ServerSocketHandler.h"

#include <QTcpSocket>

HttpServer::HttpServer(QObject* parent)
    : QObject(parent)
    , m_httpSessionPool(new HttpSessionPool(this))
{
}

HttpServer::~HttpServer() = default;

HttpSession* HttpServer::createHttpSession()
{
    return new HttpSession();
}

HttpRequestContext* HttpServer::createHttpRequestContext(HttpRequest* request)
{
    return new HttpRequestContext(this, request);
}

void HttpServer::handleIncomingConnection(QTcpSocket* socket)
{
    if (!socket) {
        return;
    }
    auto* handler = new http_server_core_impl::ServerSocketHandler(this, socket);
    connect(
        handler, &http_server_core_impl::ServerSocketHandler::httpRequest, this, &HttpServer::httpRequest);
}
