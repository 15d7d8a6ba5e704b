#pragma once

#include "HttpRequest.h"
#include "HttpResponse.h"

#include <QObject>

class HttpServer;

// One request and the response that answers it: what the server hands the
// application for every request. It adopts the request, owns the response,
// and relays the response's responseReady. The connection deletes it after
// the response has been written, or when the connection ends first: code
// that answers later must hold it through a QPointer.
class HttpRequestContext : public QObject
{
    Q_OBJECT
public:
    // `server` (not owned) is also the first parent; the request becomes a
    // child of the context.
    HttpRequestContext(HttpServer* server, HttpRequest* request);

    HttpServer* server() const { return m_server; }
    HttpRequest* request() const { return m_request; }
    HttpResponse* response() const { return m_response; }

signals:
    void responseReady();

private:
    HttpServer* m_server;
    HttpRequest* m_request;
    HttpResponse* m_response;
};
