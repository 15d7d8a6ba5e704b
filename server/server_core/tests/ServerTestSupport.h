#pragma once

// Shared set-up of the server tests: an engine over a database in a folder,
// a self-signed certificate made once per test process, external programs
// run while the main event loop keeps serving, and the server itself on a
// loopback port chosen by the system.
#include "Engine.h"
#include "HalvetServer.h"
#include "PasswordHasher.h"
#include "ProtocolResponder.h"
#include "ServerPropertyEngine.h"
#include "SignInThrottle.h"
#include "SslCertificateUtil.h"
#include "impl/EngineImpl.h"
#include "impl/StorageImpl.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include "EventLoopWait.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace server_test {

using halvet_test::waitUntil;

struct ProcessRun
{
    bool finished = false;
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;

    std::string describe() const
    {
        return "exit code " + std::to_string(exitCode) + (finished ? "" : " (did not finish)") + "\nstdout:\n"
            + standardOutput.toStdString() + "\nstderr:\n" + standardError.toStdString();
    }
};

// The "KEY=VALUE" lines a test script prints, its "FAIL" lines left out.
inline QMap<QString, QString> reportedValues(const QByteArray& output)
{
    QMap<QString, QString> values;
    for (const QString& line : QString::fromUtf8(output).split(QLatin1Char('\n'))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0 && !line.startsWith(QStringLiteral("FAIL")))
            values.insert(line.left(equals), line.mid(equals + 1).trimmed());
    }
    return values;
}

// Runs a program to its end while the main event loop serves the server
// under test. `input` goes to its standard input, which is then closed.
inline ProcessRun runProcess(const QString& program, const QStringList& arguments, int limitMillis = 90000,
    const QByteArray& input = QByteArray())
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PYTHONPATH"), QStringLiteral(HALVET_TEST_CLIENT_DIR));
    environment.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return ProcessRun();
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    ProcessRun run;
    // Waited for in the event loop, not in naps between its turns: the
    // program's requests are served the moment they come, as in a server.
    run.finished
        = halvet_test::runUntil([&] { return process.state() == QProcess::NotRunning; }, limitMillis);
    if (!run.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.standardOutput = process.readAllStandardOutput();
    run.standardError = process.readAllStandardError();
    return run;
}

// What a sign-in flood left waiting goes now rather than over minutes
// (each of its addresses lets one attempt through per ten seconds): the
// throttle's clock runs a thousand times faster, so that its requests are
// answered (and end) before the server does, and until none has come for a
// moment; then its counts must agree with what it holds. Call before the
// server stops.
inline void drainSignInThrottle(HalvetServer* server)
{
    if (!server) {
        return;
    }
    SignInThrottle* throttle = server->signInThrottle();
    QElapsedTimer clock;
    clock.start();
    throttle->setClock([clock] { return (qint64(1) << 40) + 1000 * clock.elapsed(); });
    // Empty for a while: a login whose message was read last may still be
    // on its way to the throttle (a handler waits a turn before it asks).
    QElapsedTimer empty;
    EXPECT_TRUE(waitUntil(
        [&] {
            throttle->releaseDue();
            if (throttle->waitingCount() != 0 || throttle->checkingCount() != 0) {
                empty.invalidate();
                return false;
            }
            if (!empty.isValid())
                empty.start();
            return empty.elapsed() >= 300;
        },
        240000))
        << throttle->waitingCount() << " waiting, " << throttle->checkingCount() << " checking, "
        << server->passwordHasher()->pendingCount() << " hashing";
    QString fault;
    EXPECT_TRUE(throttle->isConsistent(&fault)) << fault.toStdString();
}

// Push services on a loopback port that nothing listens on: a test server
// must not reach out of the machine, and its token requests fail at once.
inline PushServiceSettings closedPushServiceSettings()
{
    static const quint16 closedPort = [] {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }();
    const QUrl url(QStringLiteral("https://127.0.0.1:%1").arg(closedPort));
    PushServiceSettings settings;
    settings.pushTokenServiceUrl = url;
    settings.apnsProductionUrl = url;
    settings.apnsSandboxUrl = url;
    settings.fcmUrl = url;
    return settings;
}

// The end-to-end scenarios of the scripted client.
inline QString e2eScript()
{
    return QStringLiteral(HALVET_TEST_DATA_DIR "/server_e2e.py");
}

// A self-signed pair made once per test process (making one takes seconds),
// in the form the certificate manager stores.
inline const SelfSignedSslCertificateOptions& sharedSelfSignedOptions()
{
    static const SelfSignedSslCertificateOptions options = [] {
        QStringList errors;
        const SslCertificateAndKey pair = SslCertificateUtil::createSelfSignedCertificate(&errors);
        EXPECT_FALSE(pair.isNull()) << errors.join(QStringLiteral("; ")).toStdString();
        return SelfSignedSslCertificateOptions(pair.certificate().toPem(), pair.key().toPem());
    }();
    return options;
}

// An engine over the database in a folder, which survives the engine.
class EngineHolder
{
public:
    // Puts a storage (a storage cache) over the plain one; takes it over.
    using StorageWrapper = std::function<Storage*(Storage* plain)>;

    explicit EngineHolder(const QString& folder)
        : m_folder(folder)
    {
        open();
    }
    void open(const StorageWrapper& wrap = {})
    {
        Storage* storage = new storage_impl::StorageImpl(
            QDir(m_folder).filePath(QStringLiteral("halvet_server_database_v9.db")));
        m_engine = std::make_unique<engine_impl::EngineImpl>(wrap ? wrap(storage) : storage);
    }
    void close() { m_engine.reset(); }
    Engine* engine() const { return m_engine.get(); }

private:
    QString m_folder;
    std::unique_ptr<engine_impl::EngineImpl> m_engine;
};

// The server on 127.0.0.1 with a port the system chose, with the shared
// certificate already stored and the stand-in responder connected.
class ServerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_engine = std::make_unique<EngineHolder>(m_dir.path());
        m_engine->engine()->serverPropertyEngine()->setSelfSignedSslCertificateOptions(
            sharedSelfSignedOptions());
        startServer();
    }
    void TearDown() override
    {
        stopServer();
        m_engine.reset();
    }

    void startServer()
    {
        ServerSettings settings;
        settings.listenHostPort = HostPort(QStringLiteral("127.0.0.1"), m_port);
        settings.attachmentsDirPath = QDir(m_dir.path()).filePath(QStringLiteral("attachments"));
        settings.pushServiceSettings = m_pushServiceSettings;
        m_server = std::make_unique<HalvetServer>(settings, m_engine->engine(), nullptr);
        m_responder = new ProtocolResponder(m_server.get());
        m_server->restartTcpUdpListeners();
        m_port = m_server->listeningHostPort().port();
    }
    void stopServer()
    {
        m_server.reset();
        // Deferred deletions of receivers, connections and sockets.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QString portText() const { return QString::number(m_port); }

    // Runs one scenario of the scripted client against the server.
    ProcessRun runScenario(const QString& scenario, const QStringList& extra = {}, int limitMillis = 90000,
        const QByteArray& input = QByteArray())
    {
        return runProcess(QStringLiteral("python3"),
            QStringList { e2eScript(), scenario, QStringLiteral("127.0.0.1"), portText() } + extra,
            limitMillis, input);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<EngineHolder> m_engine;
    std::unique_ptr<HalvetServer> m_server;
    ProtocolResponder* m_responder = nullptr;
    quint16 m_port = 0;
    // Set before SetUp to aim the server's pushes at stand-ins.
    PushServiceSettings m_pushServiceSettings = closedPushServiceSettings();
};

} // namespace server_test
