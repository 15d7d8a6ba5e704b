#pragma once

#include "HttpBodyLimits.h"
#include "HttpRequest.h"
#include "HttpResponse.h"

#include <QObject>

class HttpServer;

// One request and the response that answers it: what the server hands the
// application for every request, first with the request's head alone
// (HttpServer::httpRequestHead). The application then either lets the body
// be read (readBody; bodyReceived follows once it is in the request), or
// answers at once without it: the body is then never read, and when one
// was announced the connection ends after that answer. It adopts the
// request, owns the response, and relays the response's responseReady. The
// connection deletes it after the response has been written, or when the
// connection ends first: code that answers later must hold it through a
// QPointer.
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

    // Lets the connection read the body within `limits` (for a request
    // without a body: at once). A body the limits do not admit
    // (HttpBodyLimits::check) is not read: bodyFailed follows with 413 (or
    // 411 when it has no length). Once per request, and only before
    // answering it.
    void readBody(const HttpBodyLimits& limits);
    // The caller proved who it is (an account's credentials): the
    // connection no longer counts among those whose memory is bounded
    // together.
    void markPeerTrusted() { emit peerTrusted(); }

signals:
    void responseReady();
    // The application's decision, for the connection.
    void bodyRequested(const HttpBodyLimits& limits);
    // The body is in the request: the request is complete.
    void bodyReceived();
    // The body let in could not be read: malformed (400) or over a bound
    // (413), in words for the peer. A receiver may answer at once; when
    // none does, the connection answers with the status and the reason as
    // plain text. Either way the connection ends after that answer.
    void bodyFailed(int status, const QString& reason);
    void peerTrusted();

private:
    HttpServer* m_server;
    HttpRequest* m_request;
    HttpResponse* m_response;
    bool m_bodyRequested = false;
};
