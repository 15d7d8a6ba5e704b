#pragma once

// Test helpers for the accept path: a listener that hands its descriptors to
// a pool, a server certificate made by the openssl tool, and a blocking
// OpenSSL client for client threads (one per thread).
#include "NetworkMessage.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "TcpPingRequest.h"
#include "TcpPingResponse.h"
#include "TlsServerContext.h"
#include "serialization/DataFrame.h"

#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace transport_test {

struct ServerCertificate
{
    QSslCertificate certificate;
    QSslKey key;
};

// A self-signed certificate with an RSA key of `bits`, made once per bit
// count and process by the openssl tool (an independent maker).
inline const ServerCertificate& serverCertificate(int bits)
{
    static std::map<int, ServerCertificate> made;
    auto it = made.find(bits);
    if (it != made.end())
        return it->second;
    QTemporaryDir dir;
    const QString keyPath = dir.filePath(QStringLiteral("key.pem"));
    const QString certificatePath = dir.filePath(QStringLiteral("cert.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
        { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
            QStringLiteral("rsa:%1").arg(bits), QStringLiteral("-nodes"), QStringLiteral("-keyout"), keyPath,
            QStringLiteral("-out"), certificatePath, QStringLiteral("-days"), QStringLiteral("2"),
            QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1") });
    EXPECT_TRUE(openssl.waitForFinished(120000));
    EXPECT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    QFile keyFile(keyPath), certificateFile(certificatePath);
    keyFile.open(QIODevice::ReadOnly);
    certificateFile.open(QIODevice::ReadOnly);
    ServerCertificate result { QSslCertificate(certificateFile.readAll()),
        QSslKey(keyFile.readAll(), QSsl::Rsa) };
    EXPECT_FALSE(result.certificate.isNull());
    EXPECT_FALSE(result.key.isNull());
    return made.emplace(bits, result).first->second;
}

// Hands every accepted descriptor to a function; its listen queue is long,
// so that a burst of connects never waits for a retransmitted SYN.
class DescriptorListener : public QTcpServer
{
public:
    explicit DescriptorListener(std::function<void(qintptr)> take)
        : m_take(std::move(take))
    {
        setListenBacklogSize(4096);
        EXPECT_TRUE(listen(QHostAddress::LocalHost, 0));
    }

protected:
    void incomingConnection(qintptr descriptor) override { m_take(descriptor); }

private:
    std::function<void(qintptr)> m_take;
};

// A pool fed by a listener on 127.0.0.1 (a free port) through its accepted
// descriptors, with TLS or without.
struct ListeningPool
{
    explicit ListeningPool(const ServerCertificate* certificate)
    {
        tls = certificate ? TlsServerContext::create(certificate->certificate, certificate->key) : nullptr;
        listener = std::make_unique<DescriptorListener>(
            [this](qintptr fd) { pool.acceptSocketDescriptor(fd, tls); });
    }
    quint16 port() const { return listener->serverPort(); }
    // Answers every ping with its request id, as the request side would.
    void answerPings()
    {
        QObject::connect(&pool, &TcpConnectionPool::networkMessage,
            [](const client_server_protocol::NetworkMessage& message, TcpConnection* connection) {
                if (message.type() == client_server_protocol::NetworkMessageType::TcpPingRequest) {
                    const auto& ping = static_cast<const client_server_protocol::TcpPingRequest&>(message);
                    connection->sendToClient(client_server_protocol::TcpPingResponse(
                        ping.requestId(), ping.clientTimestampUtcInMillis(), 0));
                }
            });
    }

    TcpConnectionPool pool;
    std::shared_ptr<TlsServerContext> tls;
    std::unique_ptr<DescriptorListener> listener;
};

inline QByteArray framed(const client_server_protocol::NetworkMessage& message, bool compressed = false)
{
    return DataFrame(message.toByteArray(compressed)).toByteArray();
}

inline qint64 nowMillis()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A blocking client on its own thread: plain TCP or TLS through OpenSSL.
// Every call is bounded by `limitMillis`.
class BlockingClient
{
public:
    BlockingClient(quint16 port, bool tls, SSL_SESSION* session = nullptr)
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        timeval limit { 20, 0 };
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return;
        if (!tls) {
            m_ok = true;
            return;
        }
        m_context = SSL_CTX_new(TLS_client_method());
        SSL_CTX_set_verify(m_context, SSL_VERIFY_NONE, nullptr);
        SSL_CTX_set_session_cache_mode(m_context, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
        m_ssl = SSL_new(m_context);
        SSL_set_fd(m_ssl, m_fd);
        if (session)
            SSL_set_session(m_ssl, session);
        m_ok = SSL_connect(m_ssl) == 1;
    }
    ~BlockingClient()
    {
        // A session freed without a close is not resumable.
        if (m_ssl && m_ok)
            SSL_shutdown(m_ssl);
        if (m_ssl)
            SSL_free(m_ssl);
        if (m_context)
            SSL_CTX_free(m_context);
        if (m_fd >= 0)
            close(m_fd);
    }
    BlockingClient(const BlockingClient&) = delete;
    BlockingClient& operator=(const BlockingClient&) = delete;

    bool isOk() const { return m_ok; }
    bool isResumed() const { return m_ssl && SSL_session_reused(m_ssl) == 1; }
    // The session to resume with (the caller frees it); ask after a read.
    SSL_SESSION* session() const { return m_ssl ? SSL_get1_session(m_ssl) : nullptr; }

    bool send(const QByteArray& bytes)
    {
        qsizetype done = 0;
        while (m_ok && done < bytes.size()) {
            const qint64 n = m_ssl
                ? SSL_write(m_ssl, bytes.constData() + done, int(bytes.size() - done))
                : ::send(m_fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n <= 0)
                m_ok = false;
            else
                done += n;
        }
        return m_ok;
    }

    // Bounds what the kernel buffers for this end, whatever the system's
    // defaults.
    void limitReceiveBuffer(int bytes) { setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes); }

    // Ends the connection with a reset instead of an orderly close.
    void reset()
    {
        const linger abortive { 1, 0 };
        setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        close(m_fd);
        m_fd = -1;
        m_ok = false;
    }

    // The next frame's payload; empty on end, error or time-out.
    QByteArray nextPayload(int limitMillis = 20000)
    {
        const qint64 deadline = nowMillis() + limitMillis;
        for (;;) {
            const DataFrame frame = DataFrame::readFrom(&m_buffer);
            if (!frame.isNull())
                return frame.data();
            if (!m_ok || nowMillis() > deadline)
                return QByteArray();
            if (!(m_ssl && SSL_pending(m_ssl) > 0)) {
                pollfd p { m_fd, POLLIN, 0 };
                if (poll(&p, 1, int(qMax<qint64>(1, deadline - nowMillis()))) <= 0)
                    continue;
            }
            char chunk[16384];
            const qint64 n
                = m_ssl ? SSL_read(m_ssl, chunk, sizeof chunk) : ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                m_ok = false;
                return QByteArray();
            }
            m_buffer.append(chunk, n);
        }
    }

    // Everything until the peer closes (or the limit passes).
    QByteArray readUntilClosed(int limitMillis = 20000)
    {
        const qint64 deadline = nowMillis() + limitMillis;
        QByteArray all = std::exchange(m_buffer, QByteArray());
        while (m_ok && nowMillis() < deadline) {
            if (!(m_ssl && SSL_pending(m_ssl) > 0)) {
                pollfd p { m_fd, POLLIN, 0 };
                if (poll(&p, 1, int(qMax<qint64>(1, deadline - nowMillis()))) <= 0)
                    continue;
            }
            char chunk[16384];
            const qint64 n
                = m_ssl ? SSL_read(m_ssl, chunk, sizeof chunk) : ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            all.append(chunk, n);
        }
        return all;
    }

    // Sends a ping and waits for its answer; the round trip in ms, or -1.
    qint64 ping(qint32 requestId)
    {
        const qint64 started = nowMillis();
        if (!send(framed(client_server_protocol::TcpPingRequest(requestId, 1, 0))))
            return -1;
        for (;;) {
            const QByteArray payload = nextPayload();
            if (payload.isEmpty())
                return -1;
            std::unique_ptr<client_server_protocol::NetworkMessage> message(
                client_server_protocol::NetworkMessage::createFromByteArray(payload));
            if (message && message->type() == client_server_protocol::NetworkMessageType::TcpPingResponse
                && static_cast<client_server_protocol::TcpPingResponse&>(*message).requestId() == requestId)
                return nowMillis() - started;
        }
    }

private:
    int m_fd = -1;
    SSL_CTX* m_context = nullptr;
    SSL* m_ssl = nullptr;
    bool m_ok = false;
    QByteArray m_buffer;
};

} // namespace transport_test
