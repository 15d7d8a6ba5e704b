#include "HttpServer.h"

#include "HttpRequestContext.h"
#include "HttpSession.h"
#include "HttpSessionPool.h"
#include "impl/HttpMemoryBudget.h"
#include "impl/ServerSocketHandler.h"

#include <QMetaMethod>
#include <QTcpSocket>

HttpServer::HttpServer(QObject* parent)
    : QObject(parent)
    , m_httpSessionPool(new HttpSessionPool(this))
    , m_untrustedBudget(
          std::make_unique<http_server_core_impl::HttpMemoryBudget>(DefaultUntrustedMemoryBytes))
{
}

bool HttpServer::hasHeadReceiver() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&HttpServer::httpRequestHead));
}

void HttpServer::setUntrustedMemoryLimit(qint64 bytes)
{
    m_untrustedBudget->setLimit(bytes);
}

qint64 HttpServer::untrustedMemoryUsed() const
{
    return m_untrustedBudget->used();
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
    connect(handler, &http_server_core_impl::ServerSocketHandler::httpRequestHead, this,
        &HttpServer::httpRequestHead);
    connect(
        handler, &http_server_core_impl::ServerSocketHandler::httpRequest, this, &HttpServer::httpRequest);
}
