#pragma once

#include <QSslCertificate>
#include <QSslKey>

#include <memory>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

// The server side of TLS for many connections at once: one OpenSSL context
// with the server certificate and key, shared by every session made from
// it. Sharing it is what lets a reconnecting client resume its session (the
// context's ticket key outlives the connection that issued the ticket), and
// keeps a connection's own share small: sessions release their record
// buffers while idle. TLS 1.2 and newer. Immutable once made; its sessions
// may be made and used on any thread.
class TlsServerContext
{
public:
    // A context for the certificate and key; null (after a critical line)
    // when OpenSSL refuses them, and null without a line for a null
    // certificate, which means plain TCP.
    static std::shared_ptr<TlsServerContext> create(const QSslCertificate& certificate, const QSslKey& key);
    ~TlsServerContext();

    TlsServerContext(const TlsServerContext&) = delete;
    TlsServerContext& operator=(const TlsServerContext&) = delete;

    // A new server session of this context, owned by the caller (SSL_free);
    // null when OpenSSL cannot make one.
    SSL* newSession() const;
    SSL_CTX* handle() const { return m_context; }

private:
    explicit TlsServerContext(SSL_CTX* context);
    SSL_CTX* m_context;
};
