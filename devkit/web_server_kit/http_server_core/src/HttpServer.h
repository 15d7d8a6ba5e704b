#pragma once

#include "HttpBodyLimits.h"
#include "HttpConnectionTimeouts.h"

#include <QObject>

#include <memory>

class HttpRequest;
class HttpRequestContext;
class HttpSession;
class HttpSessionPool;
class QTcpSocket;

namespace http_server_core_impl {
class HttpMemoryBudget;
}

// The HTTP/1.1 server core. It takes sockets that are already accepted (and,
// with TLS, already encrypted) and detected as HTTP, reads their requests
// and announces each one as an HttpRequestContext: first its head through
// httpRequestHead, before any byte of its body is read; then, once the
// application has let the body be read (HttpRequestContext::readBody) and
// it is in, the whole request through httpRequest. Without a receiver of
// httpRequestHead every body is let in within defaultBodyLimits. The
// receiver fills the context's response and lets it emit responseReady, at
// once or later; responses leave each connection in the order of its
// requests. Code that answers later holds the context through a QPointer:
// a connection that ends deletes its contexts. A connection that sends no
// complete request head in time, or lets no byte move for too long, is
// closed (HttpConnectionTimeouts); one that holds too much memory stops
// reading until it holds less.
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

    // The bodies let in when no one decides on them (no receiver of
    // httpRequestHead): 1 MiB in memory, multipart uploads spooled up to
    // 200 MiB.
    void setDefaultBodyLimits(const HttpBodyLimits& limits) { m_defaultBodyLimits = limits; }
    const HttpBodyLimits& defaultBodyLimits() const { return m_defaultBodyLimits; }
    // Whether someone decides on bodies (receives httpRequestHead).
    bool hasHeadReceiver() const;

    // What one connection may hold in memory (unread input, the bodies of
    // requests waiting for their answers, answers waiting to be written)
    // before it stops reading new requests; and what all connections whose
    // peers have not proved who they are (HttpRequestContext::
    // markPeerTrusted) may hold together before they stop taking input, and
    // reserve together for the bodies they read into memory.
    static constexpr qint64 DefaultConnectionMemoryBytes = 4194304;
    static constexpr qint64 DefaultUntrustedMemoryBytes = 33554432;
    void setConnectionMemoryLimit(qint64 bytes) { m_connectionMemoryLimit = bytes; }
    qint64 connectionMemoryLimit() const { return m_connectionMemoryLimit; }
    void setUntrustedMemoryLimit(qint64 bytes);
    // Bytes those connections hold now.
    qint64 untrustedMemoryUsed() const;
    http_server_core_impl::HttpMemoryBudget* untrustedMemoryBudget() const { return m_untrustedBudget.get(); }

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
    // One per request whose head is complete; nothing of its body has been
    // read. The receiver lets the body be read or answers (at once or
    // later); see HttpRequestContext.
    void httpRequestHead(HttpRequestContext* context);
    // One per complete request; the context stays valid until its response
    // has been written or its connection has ended.
    void httpRequest(HttpRequestContext* context);

private:
    HttpSessionPool* m_httpSessionPool;
    HttpConnectionTimeouts m_connectionTimeouts;
    HttpBodyLimits m_defaultBodyLimits { HttpBodyLimits::DefaultInMemoryBytes, 209715200 };
    qint64 m_connectionMemoryLimit = DefaultConnectionMemoryBytes;
    // Not a child: the children are the connections (and the session pool).
    std::unique_ptr<http_server_core_impl::HttpMemoryBudget> m_untrustedBudget;
};
