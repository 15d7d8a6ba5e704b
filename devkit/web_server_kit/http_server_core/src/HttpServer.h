#pragma once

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
// a QPointer: a connection that ends deletes its contexts.
class HttpServer : public QObject
{
    Q_OBJECT
public:
    explicit HttpServer(QObject* parent = nullptr);
    ~HttpServer() override;

    HttpSessionPool* httpSessionPool() const { return m_httpSessionPool; }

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
};
