// The server's parts on their own: certificate choice, message
// statistics, the health probe and the idle detector.
#include "ChildProcess.h"
#include "HalvetServerHealthProbe.h"
#include "HalvetServerIdleDetector.h"
#include "LogCapture.h"
#include "NetworkMessageStatistician.h"
#include "QtPrinters.h"
#include "ServerTestSupport.h"
#include "SslCertificateManager.h"
#include "TcpConnectionPool.h"
#include "TlsServerContext.h"

#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/ssl.h>

using client_server_protocol::NetworkMessageType;
using server_test::EngineHolder;
using server_test::runProcess;
using server_test::sharedSelfSignedOptions;
using server_test::waitUntil;

namespace {

// An administrator's certificate with a key of `bits` encrypted under
// "secret", made with the openssl tool.
struct AdminCertificate
{
    // The certificate PEM exactly as openssl wrote it.
    QString certificatePem;
    // The key PEM, encrypted because the command has no -nodes and sets -passout.
    QString encryptedKeyPem;
};

// The temporary directory is removed when this function returns, so both files are read into
// memory first. EXPECT is used because the function returns a value; on failure, empty strings
// come back and the later checks fail.
AdminCertificate makeAdminCertificate(int bits)
{
    QTemporaryDir dir;
    const QString cert = dir.filePath(QStringLiteral("cert.pem"));
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    const server_test::ProcessRun run = runProcess(QStringLiteral("openssl"),
        { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
            QStringLiteral("rsa:%1").arg(bits), QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert,
            QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
            QStringLiteral("/CN=halvet-admin-test"), QStringLiteral("-passout"),
            QStringLiteral("pass:secret") });
    EXPECT_EQ(run.exitCode, 0) << run.describe();
    QFile certFile(cert), keyFile(key);
    EXPECT_TRUE(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    return AdminCertificate { QString::fromLatin1(certFile.readAll()),
        QString::fromLatin1(keyFile.readAll()) };
}

const AdminCertificate& adminCertificate()
{
    // As a static local, the 2048-bit pair is made once per test process and shared by every test
    // that asks for it.
    static const AdminCertificate made = makeAdminCertificate(2048);
    return made;
}

// One the framework and the tool take, but whose key is too small for the
// TLS library to serve it.
const AdminCertificate& weakAdminCertificate()
{
    // The same caching applies to the 512-bit pair. openssl makes it, but the TLS library refuses
    // it with "ee key too small", as the last check of the manager test shows.
    static const AdminCertificate made = makeAdminCertificate(512);
    return made;
}

// The certificate the manager's TLS context serves; null without one.
QSslCertificate servedCertificate(const SslCertificateManager& manager)
{
    // Without a context the result is null, which does not equal the manager's certificate, so the
    // per-step check fails.
    if (!manager.tlsContext())
        return QSslCertificate();
    // get0 borrows the certificate from the context, and it is not freed here. It is written as
    // PEM into a memory BIO and parsed back by Qt so it can be compared with
    // manager.certificate().
    X509* served = SSL_CTX_get0_certificate(manager.tlsContext()->handle());
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, served);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // The data points into the BIO's own buffer, so it is copied into the QByteArray before
    // BIO_free.
    const QByteArray pem(data, int(size));
    BIO_free(bio);
    return QSslCertificate(pem, QSsl::Pem);
}

class EngineTest : public ::testing::Test
{
protected:
    // Each test gets a fresh database. m_dir is declared before m_engine, so the engine is
    // destroyed before the directory is removed.
    void SetUp() override { m_engine = std::make_unique<EngineHolder>(m_dir.path()); }
    ServerPropertyEngine* properties() { return m_engine->engine()->serverPropertyEngine(); }

    QTemporaryDir m_dir;
    std::unique_ptr<EngineHolder> m_engine;
};

} // namespace

using SslCertificateManagerTest = EngineTest;

// The pair made on the first start names the listen address besides the
// fixed names; later starts keep the stored pair as it is, also when the
// listen address has changed (an operator's clients may have pinned it).
TEST_F(SslCertificateManagerTest, MakesAndStoresARsa4096PairOnceThenReusesIt)
{
    // A fresh database has no stored pair, so the manager must make one.
    ASSERT_TRUE(properties()->selfSignedSslCertificateOptions().isNull());
    QByteArray firstPem;
    {
        LogCapture log;
        // The third argument is the listen address, which the made certificate names in addition
        // to the loopback addresses.
        SslCertificateManager manager(m_engine->engine(), QStringLiteral("192.0.2.10"), nullptr);
        EXPECT_TRUE(log.contains(QStringLiteral("A new self-signed SSL certificate created successfully.")));
        const auto names = manager.certificate().subjectAlternativeNames();
        QStringList addresses = names.values(QSsl::IpAddressEntry);
        addresses.sort();
        EXPECT_EQ(addresses,
            (QStringList {
                QStringLiteral("127.0.0.1"), QStringLiteral("192.0.2.10"), QStringLiteral("::1") }))
            << "the listen address with the loopback ones";
        EXPECT_TRUE(names.values(QSsl::DnsEntry).contains(QStringLiteral("localhost")));
        const SelfSignedSslCertificateOptions stored = properties()->selfSignedSslCertificateOptions();
        ASSERT_FALSE(stored.isNull());
        EXPECT_EQ(stored.caCertificateInPem(), manager.certificate().toPem());
        EXPECT_EQ(manager.privateKey().algorithm(), QSsl::Rsa);
        EXPECT_EQ(manager.privateKey().length(), 4096);
        // An issuer equal to the subject shows that the certificate is self-signed.
        EXPECT_EQ(manager.certificate().issuerDisplayName(), manager.certificate().subjectDisplayName());
        firstPem = manager.certificate().toPem();
    }
    // The next start, over the same database.
    m_engine->close();
    m_engine->open();
    LogCapture log;
    SslCertificateManager again(m_engine->engine(), QStringLiteral("192.0.2.99"), nullptr);
    EXPECT_EQ(again.certificate().toPem(), firstPem);
    EXPECT_TRUE(log.contains(
        QStringLiteral("The saved self-signed SSL certificate successfully read from local storage.")));
    EXPECT_FALSE(log.contains(QStringLiteral("Creating a new self-signed SSL certificate...")));
}

TEST_F(SslCertificateManagerTest, ReplacesAStoredPairThatDoesNotParse)
{
    // Both fields are garbage, so the manager must log a critical line and write a new pair over
    // the stored one.
    properties()->setSelfSignedSslCertificateOptions(
        SelfSignedSslCertificateOptions("not a pem", "nor this"));
    LogCapture log;
    SslCertificateManager manager(m_engine->engine(), nullptr);
    EXPECT_TRUE(log.texts(QtCriticalMsg)
                    .contains(QStringLiteral(
                        "Invalid self-signed SSL certificate from local storage. Creating new one.")));
    EXPECT_FALSE(manager.certificate().isNull());
    EXPECT_EQ(
        properties()->selfSignedSslCertificateOptions().caCertificateInPem(), manager.certificate().toPem());
}

TEST_F(SslCertificateManagerTest, FollowsTheAdministratorsCertificateAndFallsBack)
{
    // With the shared pair stored beforehand, the manager starts with it and makes none.
    properties()->setSelfSignedSslCertificateOptions(sharedSelfSignedOptions());
    SslCertificateManager manager(m_engine->engine(), nullptr);
    const QByteArray selfSignedPem = sharedSelfSignedOptions().caCertificateInPem();
    ASSERT_EQ(manager.certificate().toPem(), selfSignedPem);
    // The spy's count is cumulative over all steps, so each changedAfter is a running total.
    QSignalSpy changed(&manager, &SslCertificateManager::changed);
    const AdminCertificate& admin = adminCertificate();

    // changedAfter is the expected total of changed signals after the action. adminInUse says
    // whether the certificate in use differs from the self-signed one. critical is the expected
    // critical log text, or null when none is expected.
    struct Step
    {
        const char* name;
        std::function<void()> action;
        int changedAfter;
        bool adminInUse;
        const char* critical;
    };
    // Traced through the counts: the wrong pass phrase leaves 0; the right one gives 1; choosing
    // again keeps 1; clearing the flag gives 2; the next step gives 3 and then 4; the weak pair
    // keeps 4 while the self-signed pair is in use; the usable pair gives 5.
    const Step steps[] = {
        { "wrong pass phrase while the self-signed pair is in use",
            [&] {
                properties()->setServerSslOptions(
                    ServerSslOptions(true, admin.certificatePem, admin.encryptedKeyPem, "wrong"));
            },
            0, false, "Cannot create SSL certificate from ServerSslOptions" },
        { "the right pass phrase",
            [&] {
                properties()->setServerSslOptions(
                    ServerSslOptions(true, admin.certificatePem, admin.encryptedKeyPem, "secret"));
            },
            1, true, nullptr },
        { "the same pair chosen again", [&] { manager.refreshSslCertificate(); }, 1, true, nullptr },
        { "the flag cleared",
            [&] {
                properties()->setServerSslOptions(
                    ServerSslOptions(false, admin.certificatePem, admin.encryptedKeyPem, "secret"));
            },
            2, false, nullptr },
        { "a key that does not decrypt while the administrator's pair is in use",
            [&] {
                // The first call puts the administrator's pair in use (count 3). The failing
                // second call therefore starts from that state, falls back to the self-signed
                // pair, and signals again (count 4).
                properties()->setServerSslOptions(
                    ServerSslOptions(true, admin.certificatePem, admin.encryptedKeyPem, "secret"));
                properties()->setServerSslOptions(
                    ServerSslOptions(true, admin.certificatePem, admin.encryptedKeyPem, "other"));
            },
            4, false, "Cannot create SSL certificate from ServerSslOptions" },
        // Refused as one that does not load, with the library's reason: it
        // is not served some other way.
        { "a pair the TLS library refuses to serve",
            [&] {
                properties()->setServerSslOptions(ServerSslOptions(true,
                    weakAdminCertificate().certificatePem, weakAdminCertificate().encryptedKeyPem, "secret"));
            },
            4, false, "Cannot create SSL certificate from ServerSslOptions" },
        { "then the administrator's usable pair",
            [&] {
                properties()->setServerSslOptions(
                    ServerSslOptions(true, admin.certificatePem, admin.encryptedKeyPem, "secret"));
            },
            5, true, nullptr },
    };
    for (const Step& step : steps) {
        LogCapture log;
        step.action();
        EXPECT_EQ(changed.count(), step.changedAfter) << step.name;
        EXPECT_EQ(manager.certificate().toPem() != selfSignedPem, step.adminInUse) << step.name;
        EXPECT_EQ(log.texts(QtCriticalMsg).contains(QString::fromLatin1(step.critical ? step.critical : "-")),
            step.critical != nullptr)
            << step.name;
        // The pair in use is the one its TLS context serves.
        EXPECT_EQ(servedCertificate(manager), manager.certificate()) << step.name;
    }
    // The library said why it refused the weak pair.
    LogCapture log;
    // The weak pair is set once more, now replacing the administrator's pair, under a capture of
    // its own so the library's full message can be checked.
    properties()->setServerSslOptions(ServerSslOptions(
        true, weakAdminCertificate().certificatePem, weakAdminCertificate().encryptedKeyPem, "secret"));
    // "ee key too small" is the TLS library's reason for refusing an end-entity key below its
    // security level.
    EXPECT_TRUE(log.texts(QtCriticalMsg).join('\n').contains(QStringLiteral("ee key too small")))
        << log.texts(QtCriticalMsg).join('\n').toStdString();
}

// A stored self-signed pair the TLS library refuses to serve (one an older
// version made, say) is replaced as one that does not parse would be.
TEST_F(SslCertificateManagerTest, ReplacesAStoredPairTheTlsLibraryRefuses)
{
    // Unlike makeAdminCertificate, the key here is unencrypted (-nodes) and is stored as the
    // self-signed pair, so the manager meets the library's refusal while starting.
    QTemporaryDir dir;
    const QString cert = dir.filePath(QStringLiteral("cert.pem"));
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    const server_test::ProcessRun run = runProcess(QStringLiteral("openssl"),
        { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
            QStringLiteral("rsa:512"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
            QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("2"),
            QStringLiteral("-subj"), QStringLiteral("/CN=old") });
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    QFile certFile(cert), keyFile(key);
    ASSERT_TRUE(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    const QByteArray weakPem = certFile.readAll();
    properties()->setSelfSignedSslCertificateOptions(
        SelfSignedSslCertificateOptions(weakPem, keyFile.readAll()));
    LogCapture log;
    SslCertificateManager manager(m_engine->engine(), nullptr);
    EXPECT_TRUE(log.texts(QtCriticalMsg)
                    .contains(QStringLiteral(
                        "The saved self-signed SSL certificate cannot be used. Creating new one.")));
    // The weak pair was replaced. The new one is stored and is the one actually served.
    EXPECT_NE(manager.certificate().toPem(), weakPem);
    EXPECT_EQ(
        properties()->selfSignedSslCertificateOptions().caCertificateInPem(), manager.certificate().toPem());
    EXPECT_EQ(servedCertificate(manager), manager.certificate());
}

TEST(NetworkMessageStatisticianTest, WarnsFrom51MillisecondsAndReportsByTotalTime)
{
    NetworkMessageStatistician statistician;
    // The object name becomes the prefix of the line logStatistics writes.
    statistician.setObjectName(QStringLiteral("[TCP] NetworkMessageStatistician"));
    {
        LogCapture log;
        // Samples are in nanoseconds. 50999999 is just under 51 ms, so no warning is logged;
        // 51000000 is exactly 51 ms, so it warns.
        statistician.addSample(NetworkMessageType::TcpPingRequest, 50999999);
        EXPECT_TRUE(log.texts(QtWarningMsg).isEmpty());
        statistician.addSample(NetworkMessageType::HandshakeRequest, 51000000);
        EXPECT_EQ(log.texts(QtWarningMsg),
            QStringList { QStringLiteral("51 milliseconds by processing: \"HandshakeRequest\"") });
    }
    // Ping totals 50999999 + 2000000 ns, which is 52 ms when truncated, over 2 samples. The
    // handshake totals 51 ms over 1 sample. Each entry prints as type:count:ms, in descending
    // order of total time.
    statistician.addSample(NetworkMessageType::TcpPingRequest, 2000000);
    {
        LogCapture log;
        statistician.logStatistics();
        EXPECT_EQ(log.texts(QtDebugMsg),
            QStringList { QStringLiteral(
                "\"[TCP] NetworkMessageStatistician[TcpPingRequest:2:52, HandshakeRequest:1:51]\"") });
    }
    // logStatistics clears the entries, so a second call prints an empty list.
    LogCapture log;
    statistician.logStatistics();
    EXPECT_EQ(
        log.texts(QtDebugMsg), QStringList { QStringLiteral("\"[TCP] NetworkMessageStatistician[]\"") });

    // Without a start the time is 0; with one, it is measured from it.
    NetworkMessageStatistician fresh;
    // Finishing without a start records a 0-time sample. Both finishes fall into one entry, so its
    // count is 2.
    fresh.finishProcessing(NetworkMessageType::TcpPingRequest);
    fresh.startProcessing();
    fresh.finishProcessing(NetworkMessageType::TcpPingRequest);
    const auto entries = fresh.entriesByTotalTime();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first().count, 2);
}

using HealthProbeTest = EngineTest;

TEST_F(HealthProbeTest, SamplesAtMostOnceASecond)
{
    // The clock injected through setClock makes the sampling interval exact.
    qint64 now = 1700000000000;
    HalvetServerHealthProbe probe(m_engine->engine(), m_dir.filePath(QStringLiteral("attachments")), nullptr);
    probe.setClock([&] { return now; });
    const HalvetServerHealth first = probe.health();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.samplingTimestampInMillis(), now);
    EXPECT_GT(first.ramUsedByCurrentProcessInBytes(), 0);
    EXPECT_GT(first.totalRamInBytes(), 0);
    // No traffic has flowed since the probe began, so all four rates are 0.
    EXPECT_EQ(first.tcpDataInputInBytesPerSecond() + first.tcpDataOutputInBytesPerSecond()
            + first.udpDataInputInBytesPerSecond() + first.udpDataOutputInBytesPerSecond(),
        0);
    // Samples 500 ms and 1000 ms after the first return the cached one. Only a call more than 1000
    // ms later, at +1001, takes a new sample.
    now += 500;
    EXPECT_EQ(probe.health().samplingTimestampInMillis(), first.samplingTimestampInMillis());
    now += 500;
    EXPECT_EQ(probe.health().samplingTimestampInMillis(), first.samplingTimestampInMillis())
        << "exactly 1000 ms";
    now += 1;
    EXPECT_EQ(probe.health().samplingTimestampInMillis(), now);
    // The start time is fixed by the first sample: start = first timestamp − first uptime. At
    // +1001, the uptime is the first uptime + 1001.
    EXPECT_EQ(probe.health().serverUptimeInMillis(), now - (1700000000000 - first.serverUptimeInMillis()));
}

TEST(IdleDetectorTest, CountsOnlyWhileThePoolIsEmpty)
{
    TcpConnectionPool pool;
    LogCapture log;
    // The pool is empty at construction, so the detector starts counting at once and logs its
    // timeout one time.
    HalvetServerIdleDetector detector(60, &pool, nullptr);
    EXPECT_TRUE(detector.isCounting());
    EXPECT_EQ(log.texts(QtDebugMsg), QStringList { QStringLiteral("Idle timeout is set to 60 seconds.") });

    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    QTcpSocket first, second;
    first.connectToHost(QHostAddress::LocalHost, listener.serverPort());
    second.connectToHost(QHostAddress::LocalHost, listener.serverPort());
    QList<QTcpSocket*> accepted;
    ASSERT_TRUE(waitUntil([&] {
        while (listener.hasPendingConnections())
            accepted.append(listener.nextPendingConnection());
        return accepted.size() == 2;
    }));
    log.clear();
    for (QTcpSocket* socket : accepted) {
        // nextPendingConnection makes the listener each socket's parent. Detaching them hands them
        // to the pool alone.
        socket->setParent(nullptr);
        pool.addConnection(socket);
    }
    EXPECT_FALSE(detector.isCounting());
    // Two connections produce only one cancel message, since the detector reacts when the pool
    // stops being empty.
    EXPECT_EQ(
        log.texts(QtDebugMsg).count(QStringLiteral("Idle timeout canceled by incoming connection.")), 1);

    first.disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return pool.tcpConnectionCount() == 1; }));
    // One connection is left, so counting stays off. It resumes only when the pool is empty, and
    // the "set to 60" line appears again once since log.clear().
    EXPECT_FALSE(detector.isCounting());
    second.disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return pool.tcpConnectionCount() == 0; }));
    EXPECT_TRUE(detector.isCounting());
    EXPECT_EQ(log.texts(QtDebugMsg).count(QStringLiteral("Idle timeout is set to 60 seconds.")), 1);
}

HALVET_CHILD_SCENARIO(idleServerQuits)
{
    TcpConnectionPool pool;
    // A 1-second timeout over an empty pool. exec() returns only when the detector quits the event
    // loop, and its code is printed for the parent to check.
    HalvetServerIdleDetector detector(1, &pool, nullptr);
    const int result = QCoreApplication::exec();
    fprintf(stdout, "event loop ended with %d\n", result);
    finishChildScenario(0);
}

TEST(IdleDetectorTest, QuitsTheEventLoopAfterTheTimeout)
{
    QTemporaryDir home;
    // Running in a child keeps the quit from ending this process's own event loop.
    const ChildRun run = runChildScenario(QStringLiteral("idleServerQuits"), childEnvironment(home.path()));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.standardOutput.contains("event loop ended with 0")) << run.standardOutput.toStdString();
    // Either stream is accepted for the quit message.
    EXPECT_TRUE(run.standardOutput.contains("Quit by idle timeout")
        || run.standardError.contains("Quit by idle timeout"))
        << run.standardError.toStdString();
}
