#include "HttpRequestContext.h"

#include "HttpServer.h"

HttpRequestContext::HttpRequestContext(HttpServer* server, HttpRequest* request)
    : QObject(server)
    , m_server(server)
    , m_request(request)
    , m_response(new HttpResponse(this))
{
    m_request->setParent(this);
    connect(m_response, &HttpResponse::responseReady, this, &HttpRequestContext::responseReady);
}

void HttpRequestContext::readBody(const HttpBodyLimits& limits)
{
    if (m_bodyRequested) {
        return;
    }
    m_bodyRequested = true;
    emit bodyRequested(limits);
}
