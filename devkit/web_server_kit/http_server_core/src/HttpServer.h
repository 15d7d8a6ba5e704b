#pragma once

#include "HttpConnectionTimeouts.h"

#include <QObject>

class HttpRequest;
class HttpRequestContext;
class HttpSession;
class HttpSessionPool;
class QTcpSocket;

// The HTTP/1.1 server core. It takes sockets that are already accepted (and,
// with TLS, already encrypted) and detected as HTTP, reads their
// requests and announces each one as an HttpRequestContext through
// httpRequest. The receiver fills the context's response and lets it emit
// responseReady, at once or later; responses leave each connection in the
// order of its requests. Code that answers later holds the context through
// a QPointer: a connection that ends deletes its contexts. A connection
// that sends no complete request head in time, or lets no byte move for too
// long, is closed (HttpConnectionTimeouts).
class HttpServer : public QObject
{
    Q_OBJECT
public:
    explicit HttpServer(QObject* parent = nullptr);
    ~HttpServer() override;

    HttpSessionPool* httpSessionPool() const { return m_httpSessionPool; }

    // The limits of connections handed over from now on; the defaults are
    // the server's, tests shorten them.
    void setConnectionTimeouts(const HttpConnectionTimeouts& timeouts) { m_connectionTimeouts = timeouts; }
    const HttpConnectionTimeouts& connectionTimeouts() const { return m_connectionTimeouts; }

    // A new session without parent. Subclasses may supply their own type.
    virtual HttpSession* createHttpSession();
    // A new context for a complete request: parent the server, adopting the
    // request. Subclasses may supply their own type.
    virtual HttpRequestContext* createHttpRequestContext(HttpRequest* request);

public slots:
    // Serves the socket as an HTTP connection; the server takes it over (it
    // is deleted with its connection). The socket must live on the server's
    // thread.
    void handleIncomingConnection(QTcpSocket* socket);

signals:
    // One per complete request; the context stays valid until its response
    // has been written or its connection has ended.
    void httpRequest(HttpRequestContext* context);

private:
    HttpSessionPool* m_httpSessionPool;
    HttpConnectionTimeouts m_connectionTimeouts;
};
