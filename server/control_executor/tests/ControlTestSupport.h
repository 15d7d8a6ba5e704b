#pragma once

// Shared fixtures of the control-channel tests: certificates made by the
// openssl tool, a control server stub on 127.0.0.1 that speaks the control
// protocol over TLS, an engine over a scratch database, and a bounded wait.
#include "EventLoopWait.h"
#include "control_protocol/NetworkMessage.h"
#include "impl/FrameInBuffer.h"
#include "serialization/ArgList.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class Engine;
class QSslServer;

namespace control_test {

using halvet_test::waitUntil;

struct TestCertificate
{
    QSslCertificate certificate;
    QSslKey key;
};

// Certificates for a server reached at 127.0.0.1, made once per process:
// self-signed for 127.0.0.1, self-signed for another host name, self-signed
// for 127.0.0.1 but expired, and one for 127.0.0.1 issued by a CA the client
// does not know. A failing openssl fails the test.
const TestCertificate& selfSignedCertificate();
const TestCertificate& wrongNameCertificate();
const TestCertificate& expiredCertificate();
const TestCertificate& unknownIssuerCertificate();

// The wire form of a message of `type` with the body `args`.
QByteArray messageBytes(qint16 type, const ArgList& args);

template <typename... Items> ArgList argsOf(const Items&... items)
{
    ArgList args;
    (args.append(items), ...);
    return args;
}

// A control server on 127.0.0.1 with TLS. It keeps the messages every
// connection sends, in order, and sends to the latest connection.
class ControlServerStub : public QObject
{
    Q_OBJECT
public:
    explicit ControlServerStub(const TestCertificate& certificate, QObject* parent = nullptr);
    ~ControlServerStub() override;

    // Listens on `port` (0: a free one). False when it cannot.
    bool listen(quint16 port = 0);
    quint16 port() const { return m_port; }
    // Closes the listener and drops every connection at once, as a server
    // process that dies.
    void kill();

    // Connections whose handshake completed, ever.
    int encryptedConnectionCount() const { return m_encryptedConnectionCount; }
    // Connections of the count above that have since closed.
    int closedConnectionCount() const { return m_closedConnectionCount; }
    bool hasConnection() const { return !m_socket.isNull(); }

    // Every message received, parsed, in arrival order; a payload that is no
    // message is kept as nullptr.
    const QList<std::shared_ptr<halvet_server_control_protocol::NetworkMessage>>& received() const
    {
        return m_received;
    }
    // The received messages of class M.
    template <typename M> QList<M> receivedOf() const
    {
        QList<M> result;
        for (const auto& message : m_received) {
            if (const M* typed = dynamic_cast<const M*>(message.get()))
                result.append(*typed);
        }
        return result;
    }

    // Frames the payloads and writes them together in one write.
    void send(const QList<QByteArray>& payloads);
    // Raw bytes to the latest connection.
    void sendRaw(const QByteArray& bytes);

    // From now on the latest connection is fed an endless stream of
    // max-size frames with wrong checksums, never more than about 1 MiB
    // ahead of what the socket has sent, until it closes or `limitBytes`
    // are written.
    void startFlood(qint64 limitBytes);
    qint64 floodBytesWritten() const { return m_floodWritten; }

private:
    void onPendingConnection();
    void onReadyRead();
    void feedFlood();

    TestCertificate m_certificate;
    QSslServer* m_server = nullptr;
    quint16 m_port = 0;
    QPointer<QSslSocket> m_socket;
    halvet_server_control_executor_impl::FrameInBuffer m_inBuffer;
    QList<std::shared_ptr<halvet_server_control_protocol::NetworkMessage>> m_received;
    int m_encryptedConnectionCount = 0;
    int m_closedConnectionCount = 0;
    bool m_flooding = false;
    qint64 m_floodLimit = 0;
    qint64 m_floodWritten = 0;
    qint64 m_floodTaken = 0;
    QByteArray m_floodFrame;
};

// An engine over a new database in a scratch folder.
class TestEngine
{
public:
    TestEngine();
    ~TestEngine();
    Engine* engine() const { return m_engine; }

private:
    QTemporaryDir m_dir;
    Engine* m_engine = nullptr;
};

// The bytes the process has allocated and not freed (the sanitizer's count
// under AddressSanitizer, the C library's otherwise).
qint64 allocatedBytes();

} // namespace control_test
