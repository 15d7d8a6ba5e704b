// The server on 127.0.0.1 with TLS, driven from outside: the scripted
// client, openssl s_client and curl, and a TLS client of our own across a
// certificate change.
#include "HandshakeRequest.h"
#include "HandshakeResponse.h"
#include "LogCapture.h"
#include "QtPrinters.h"
#include "ServerTestSupport.h"
#include "SslCertificateManager.h"
#include "TcpConnectionPool.h"
#include "TcpListener.h"
#include "TcpPingRequest.h"
#include "TcpPingResponse.h"
#include "serialization/DataFrame.h"

#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslSocket>

#include <gtest/gtest.h>

using namespace client_server_protocol;
using server_test::ProcessRun;
using server_test::runProcess;
using server_test::ServerFixture;
using server_test::waitUntil;

namespace {

// The first PEM certificate in a text.
QByteArray firstPem(const QByteArray& text)
{
    // The end marker is searched for only from the begin marker on, so the two markers bracket a
    // single certificate. With -showcerts, s_client prints the chain, and only the first one is
    // compared.
    const qsizetype begin = text.indexOf("-----BEGIN CERTIFICATE-----");
    const qsizetype end = text.indexOf("-----END CERTIFICATE-----", begin);
    // If either marker is missing, the result is an empty array. That array never equals a stored
    // PEM, so the comparison fails and describe() shows the whole output.
    if (begin < 0 || end < 0)
        return QByteArray();
    // The length runs through the end of the 25-character END marker and leaves out the newline
    // after it. For example, begin 10 and end 900 take 915 bytes from offset 10. This is why the
    // stored PEM is trimmed before it is compared.
    return text.mid(begin, end - begin + qsizetype(qstrlen("-----END CERTIFICATE-----")));
}

// A TLS client on the main thread, for checks across a listener restart.
class TlsClient
{
public:
    // The constructor waits for the TLS handshake to finish. It keeps the outcome in m_isEncrypted
    // rather than asserting, so the test can ASSERT on isEncrypted() itself.
    explicit TlsClient(quint16 port)
    {
        // Each SSL error, such as the one for the self-signed issuer, is ignored as it arrives.
        // Together with VerifyNone, this means any certificate the server presents is accepted.
        // The tests then inspect it through peerCertificate().
        QObject::connect(&m_socket, &QSslSocket::sslErrors,
            [this](const QList<QSslError>&) { m_socket.ignoreSslErrors(); });
        m_socket.setPeerVerifyMode(QSslSocket::VerifyNone);
        // This client never resumes a session: it keeps no ticket.
        QSslConfiguration configuration = m_socket.sslConfiguration();
        configuration.setSslOption(QSsl::SslOptionDisableSessionTickets, true);
        configuration.setSslOption(QSsl::SslOptionDisableSessionPersistence, true);
        // sslConfiguration() returns a copy, so the changed options take effect only once the copy
        // is written back here, before the connection starts.
        m_socket.setSslConfiguration(configuration);
        m_socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        m_isEncrypted = waitUntil([&] { return m_socket.isEncrypted(); });
    }
    bool isEncrypted() const { return m_isEncrypted; }
    QSslCertificate peerCertificate() const { return m_socket.peerCertificate(); }

    // Sends one framed request and waits for one framed reply. It returns null if no complete
    // frame arrives before the socket leaves ConnectedState or before waitUntil gives up.
    std::unique_ptr<NetworkMessage> exchange(const NetworkMessage& request)
    {
        // The message is serialized, then wrapped in a DataFrame, the same framing the server
        // reads.
        m_socket.write(DataFrame(request.toByteArray(false)).toByteArray());
        std::unique_ptr<NetworkMessage> reply;
        waitUntil([&] {
            // Bytes are kept in m_buffer across polls because a frame can arrive in pieces. A null
            // frame from readFrom means no whole frame is available yet.
            m_buffer += m_socket.readAll();
            const DataFrame frame = DataFrame::readFrom(&m_buffer);
            if (!frame.isNull())
                reply.reset(NetworkMessage::createFromByteArray(frame.data()));
            // A server that closes the connection ends the wait at once, and the caller gets a
            // null reply.
            return reply != nullptr || m_socket.state() != QAbstractSocket::ConnectedState;
        });
        return reply;
    }

private:
    QSslSocket m_socket;
    QByteArray m_buffer;
    bool m_isEncrypted = false;
};

// With -showcerts, the served certificate appears in standard output, where firstPem and the
// key-size check read it.
ProcessRun sClient(quint16 port)
{
    return runProcess(QStringLiteral("openssl"),
        { QStringLiteral("s_client"), QStringLiteral("-connect"), QStringLiteral("127.0.0.1:%1").arg(port),
            QStringLiteral("-showcerts") },
        30000);
}

} // namespace

TEST(HalvetServerStart, ListensOnlyWhenTold)
{
    QTemporaryDir dir;
    // Each run gets its own temporary database.
    server_test::EngineHolder engine(dir.path());
    // The shared pair is stored first so the server reuses it instead of making a new RSA 4096
    // pair. The manager tests below show that a new pair is made only when none is stored.
    engine.engine()->serverPropertyEngine()->setSelfSignedSslCertificateOptions(
        server_test::sharedSelfSignedOptions());
    ServerSettings settings;
    settings.listenHostPort = HostPort(QStringLiteral("127.0.0.1"), 0);
    HalvetServer server(settings, engine.engine(), nullptr);
    // Constructing the server binds nothing: the host port is null and no listener exists until
    // restartTcpUdpListeners is called.
    EXPECT_TRUE(server.listeningHostPort().isNull());
    EXPECT_EQ(server.tcpListener(), nullptr);
    server.restartTcpUdpListeners();
    EXPECT_EQ(server.listeningHostPort().host(), QStringLiteral("127.0.0.1"));
    // Port 0 asks the system for a free port, so a nonzero port afterwards shows that the bind
    // really happened.
    EXPECT_NE(server.listeningHostPort().port(), 0);
}

using HalvetServerTest = ServerFixture;

TEST_F(HalvetServerTest, AnswersHandshakesAndPingsFramedAndCompressedOnRequest)
{
    const ProcessRun run = runScenario(QStringLiteral("exchange"));
    // The scenario passes only if the scripted client exits with code 0 and prints "ok".
    EXPECT_EQ(run.exitCode, 0) << run.describe();
    EXPECT_TRUE(run.standardOutput.contains("ok")) << run.describe();
}

TEST_F(HalvetServerTest, RoutesHttpToTheWebEntryAndEverythingElseToTheClientProtocol)
{
    const ProcessRun run = runScenario(QStringLiteral("routing"));
    EXPECT_EQ(run.exitCode, 0) << run.describe();
}

// Half a minute of waiting for the server's time limits and little work: a
// suite of its own, run beside other tests.
using HalvetServerTimeLimits = ServerFixture;

TEST_F(HalvetServerTimeLimits, ClosesSilentGarbageAndOversizedStreams)
{
    // The empty list keeps the scenario's defaults. The longer allowance of 110000, compared with
    // the 30000 given to the other processes, covers the waiting on the server's time limits.
    const ProcessRun run = runScenario(QStringLiteral("limits"), {}, 110000);
    EXPECT_EQ(run.exitCode, 0) << run.describe();
    // The durations, for whoever reads the test log.
    std::cout << run.standardOutput.toStdString();
    // Once the client has gone, the server must have closed every connection the scenario opened,
    // so the pool drains to zero.
    EXPECT_TRUE(waitUntil([&] { return m_server->tcpConnectionPool()->tcpConnectionCount() == 0; }));
}

TEST_F(HalvetServerTest, CurlReachesTheWebEntry)
{
    // -k accepts the self-signed certificate without verifying it. -i puts the status line into
    // standard output, where the 503 status is checked.
    const ProcessRun run = runProcess(QStringLiteral("curl"),
        { QStringLiteral("-k"), QStringLiteral("-s"), QStringLiteral("-i"), QStringLiteral("--max-time"),
            QStringLiteral("20"), QStringLiteral("https://127.0.0.1:%1/").arg(m_port) },
        30000);
    EXPECT_EQ(run.exitCode, 0) << run.describe();
    // A 503 answer with the web entry's fixed text shows that HTTPS on the client protocol's port
    // reaches the web side.
    EXPECT_TRUE(run.standardOutput.startsWith("HTTP/1.1 503")) << run.describe();
    EXPECT_TRUE(run.standardOutput.contains("The Web API is not available")) << run.describe();
}

// A client that trusts the self-signed certificate as its only authority
// verifies the server by it, under each name the certificate is made for.
// (curl refuses a certificate whose issuer is empty before it looks at the
// names.)
TEST_F(HalvetServerTest, CurlTrustingTheSelfSignedCertificateVerifiesTheServer)
{
    // The certificate goes into the fixture's temporary directory so curl can take it as its only
    // authority through --cacert.
    const QString caPath = m_dir.filePath(QStringLiteral("self-signed.pem"));
    QFile ca(caPath);
    ASSERT_TRUE(ca.open(QIODevice::WriteOnly));
    ca.write(server_test::sharedSelfSignedOptions().caCertificateInPem());
    ca.close();
    for (const QString& host : { QStringLiteral("localhost"), QStringLiteral("127.0.0.1") }) {
        SCOPED_TRACE(host.toStdString());
        const ProcessRun run = runProcess(QStringLiteral("curl"),
            { QStringLiteral("--cacert"), caPath, QStringLiteral("-s"), QStringLiteral("-S"),
                QStringLiteral("-i"), QStringLiteral("--max-time"), QStringLiteral("20"),
                QStringLiteral("--resolve"), QStringLiteral("localhost:%1:127.0.0.1").arg(m_port),
                QStringLiteral("https://%1:%2/").arg(host).arg(m_port) },
            30000);
        EXPECT_EQ(run.exitCode, 0) << run.describe();
        EXPECT_TRUE(run.standardOutput.startsWith("HTTP/1.1 503")) << run.describe();
    }
}

TEST_F(HalvetServerTest, ServesTheStoredSelfSignedRsa4096CertificateAcrossARestart)
{
    // Trimmed because firstPem stops at the END marker without the trailing newline.
    const QByteArray stored = server_test::sharedSelfSignedOptions().caCertificateInPem().trimmed();
    const ProcessRun before = sClient(m_port);
    // The key-size line printed by s_client shows that the served key is 4096 bits.
    EXPECT_TRUE(before.standardOutput.contains("Server public key is 4096 bit")) << before.describe();
    EXPECT_EQ(firstPem(before.standardOutput), stored);

    // Stopping the server and reopening the engine acts like a new start over the same database.
    // The certificate served afterwards must be the stored one, not a newly made pair.
    stopServer();
    m_engine->close();
    m_engine->open();
    startServer();
    const ProcessRun after = sClient(m_port);
    EXPECT_EQ(firstPem(after.standardOutput), stored) << after.describe();
}

TEST_F(HalvetServerTest, AnAdministratorsCertificateRestartsTheListenerOnTheSamePort)
{
    // This connection is made before any certificate change so it can later show that an
    // established session outlives the listener it came through.
    TlsClient existing(m_port);
    ASSERT_TRUE(existing.isEncrypted());
    auto reply = existing.exchange(HandshakeRequest(1, 21, HostPort(), { 1, 3 }));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->type(), NetworkMessageType::HandshakeResponse);
    const QSslCertificate before = existing.peerCertificate();

    // A second pair of our own stands in for the administrator's.
    QStringList errors;
    // Loading the manager's own certificate and key back gives a pair identical to the one in use.
    // The pass phrase is empty because toPem() without one writes the key unencrypted.
    const SslCertificateAndKey admin
        = SslCertificateUtil::loadCertificateAndKey(m_server->sslCertificateManager()->certificate().toPem(),
            m_server->sslCertificateManager()->privateKey().toPem(), QByteArray(), &errors);
    ASSERT_FALSE(admin.isNull());
    const TcpListener* oldListener = m_server->tcpListener();
    const quint16 oldPort = m_port;
    // Same pair: nothing changes, nothing restarts.
    m_engine->engine()->serverPropertyEngine()->setServerSslOptions(
        ServerSslOptions(true, QString::fromLatin1(admin.certificate().toPem()),
            QString::fromLatin1(admin.key().toPem()), QString()));
    // The same listener object remains, so identical options cause no restart.
    EXPECT_EQ(m_server->tcpListener(), oldListener);

    // This makes a pair that really differs: RSA 2048, an unencrypted key (-nodes), and the common
    // name checked at the end.
    const ProcessRun made = runProcess(QStringLiteral("openssl"),
        { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
            QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
            m_dir.filePath(QStringLiteral("admin.key")), QStringLiteral("-out"),
            m_dir.filePath(QStringLiteral("admin.crt")), QStringLiteral("-days"), QStringLiteral("2"),
            QStringLiteral("-subj"), QStringLiteral("/CN=halvet-admin") });
    ASSERT_EQ(made.exitCode, 0) << made.describe();
    QFile certFile(m_dir.filePath(QStringLiteral("admin.crt"))),
        keyFile(m_dir.filePath(QStringLiteral("admin.key")));
    ASSERT_TRUE(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    const QByteArray adminCertificatePem = certFile.readAll();
    // Setting these options is what replaces the listener checked next.
    m_engine->engine()->serverPropertyEngine()->setServerSslOptions(ServerSslOptions(
        true, QString::fromLatin1(adminCertificatePem), QString::fromLatin1(keyFile.readAll()), QString()));

    EXPECT_NE(m_server->tcpListener(), oldListener);
    // The new listener takes the old port, so clients keep the same address.
    EXPECT_EQ(m_server->listeningHostPort().port(), oldPort);
    // The connection made before goes on with its own TLS session.
    reply = existing.exchange(TcpPingRequest(2, 5, 0));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->type(), NetworkMessageType::TcpPingResponse);
    EXPECT_EQ(existing.peerCertificate(), before);
    // New connections get the administrator's certificate.
    TlsClient fresh(oldPort);
    ASSERT_TRUE(fresh.isEncrypted());
    EXPECT_EQ(fresh.peerCertificate().toPem().trimmed(), adminCertificatePem.trimmed());
    EXPECT_TRUE(fresh.peerCertificate()
                    .subjectInfo(QSslCertificate::CommonName)
                    .contains(QStringLiteral("halvet-admin")));
}

// An address that cannot be bound is its caller's to act on (a failed
// start, or the end of a server that served): the server reports it, with
// the listener's reason, leaves nothing listening and goes on existing.
TEST(HalvetServerStart, AnAddressThatCannotBeBoundIsReportedToTheCaller)
{
    QTcpServer taken;
    // Holding a loopback port for the whole test keeps it taken, so the third case cannot bind it.
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    // Each row pairs the listen setting with the address text expected in the log. The three cases
    // are the default settings (shown as ":0"), "localhost:4000", and the port held above. Each
    // one is expected to fail.
    const struct
    {
        QString listen;
        QString hostPort;
    } cases[] = {
        { QString(), QStringLiteral(":0") },
        { QStringLiteral("localhost:4000"), QStringLiteral("localhost:4000") },
        { QStringLiteral("127.0.0.1:%1").arg(taken.serverPort()),
            QStringLiteral("127.0.0.1:%1").arg(taken.serverPort()) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listen.toStdString());
        QTemporaryDir dir;
        server_test::EngineHolder engine(dir.path());
        engine.engine()->serverPropertyEngine()->setSelfSignedSslCertificateOptions(
            server_test::sharedSelfSignedOptions());
        ServerSettings settings;
        // An empty listen string leaves listenHostPort at its default, which the message shows as
        // ":0".
        if (!c.listen.isEmpty())
            settings.listenHostPort = HostPort::fromString(c.listen);
        HalvetServer server(settings, engine.engine(), nullptr);
        // The capture starts after construction, so only messages from the restart attempt are
        // checked.
        LogCapture log;
        // A failed bind is reported through the return value and a critical log line carrying
        // QTcpServer's reason. The server object stays usable and leaves nothing listening.
        EXPECT_FALSE(server.restartTcpUdpListeners());
        EXPECT_TRUE(server.listeningHostPort().isNull());
        EXPECT_TRUE(
            log.texts(QtCriticalMsg)
                .join(QLatin1Char('\n'))
                .contains(QStringLiteral("Cannot listen on %1. Error from QTcpServer: ").arg(c.hostPort)))
            << log.texts().join(QLatin1Char('\n')).toStdString();
    }
}
