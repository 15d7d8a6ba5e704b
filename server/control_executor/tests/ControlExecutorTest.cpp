#include "ControlTestSupport.h"

#include "Engine.h"
#include "EngineEvent.h"
#include "HalvetServerControlExecutor.h"
#include "UserEngine.h"
#include "control_protocol/PingRequest.h"
#include "control_protocol/Request.h"
#include "control_protocol/ServerInitialInfoResponse.h"
#include "impl/ClientConnection.h"
#include "impl/HalvetServerControlExecutorImpl.h"
#include "prime/HostPort.h"
#include "user/PasswordHash.h"
#include "user/User.h"

#include "LogCapture.h"
#include "QtPrinters.h"
#include "TestTimeLimit.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace control_test;
using namespace halvet_server_control_protocol;
using halvet_server_control_executor_impl::ClientConnection;
using halvet_server_control_executor_impl::HalvetServerControlExecutorImpl;
using Type = NetworkMessage::NetworkMessageType;

namespace {

const QString kHash1 = QStringLiteral("5baa61e4c9b93f3f0682250b6cf8331b7ee68fd8");
const QString kHash2 = QStringLiteral("7c4a8d09ca3762af61e59520943dc26494f8941b");

// Whether the password opens the account.
bool opens(const User& user, const char* password)
{
    return PasswordHash::verify(QString::fromLatin1(password), user.passwordHash()).accepted;
}

HostPort serverAddress(const ControlServerStub& server)
{
    return HostPort(QStringLiteral("127.0.0.1"), server.port());
}

int countMatching(const QStringList& lines, const QString& prefix)
{
    int count = 0;
    for (const QString& line : lines)
        count += line.startsWith(prefix) ? 1 : 0;
    return count;
}

// The delays of the "Next connection attempt" lines, in order.
QList<int> reconnectionDelays(const QStringList& lines)
{
    static const QRegularExpression pattern(
        QStringLiteral("^Next connection attempt will occur in ~ (\\d+)  seconds\\.$"));
    QList<int> delays;
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = pattern.match(line);
        if (match.hasMatch())
            delays.append(match.captured(1).toInt());
    }
    return delays;
}

// A socket whose writes fail on demand, as a socket does whose connection
// the operating system has given up on.
class FailingWriteSocket : public QSslSocket
{
public:
    bool failWrites = false;

protected:
    qint64 writeData(const char* data, qint64 size) override
    {
        if (failWrites)
            return -1;
        return QSslSocket::writeData(data, size);
    }
};

class FailingWriteConnection : public ClientConnection
{
public:
    using ClientConnection::ClientConnection;
    FailingWriteSocket* latest() const { return m_latest; }

protected:
    QSslSocket* createSocket() override
    {
        m_latest = new FailingWriteSocket();
        return m_latest;
    }

private:
    QPointer<FailingWriteSocket> m_latest;
};

class ControlExecutorTest : public ::testing::Test
{
protected:
    // An executor of the engine for the server, reporting 0.0.0.0:7777 as its
    // listen address; started.
    std::unique_ptr<HalvetServerControlExecutorImpl> startExecutor(const HostPort& address)
    {
        std::unique_ptr<HalvetServerControlExecutorImpl> executor(new HalvetServerControlExecutorImpl(
            m_engine.engine(), address, HostPort(QStringLiteral("0.0.0.0"), 7777)));
        executor->start();
        return executor;
    }

    // Waits for the server to have `count` pings.
    bool waitForPings(const ControlServerStub& server, qsizetype count)
    {
        return waitUntil([&] { return server.receivedOf<PingRequest>().size() >= count; });
    }

    TestEngine m_engine;
    LogCapture m_log;
};

} // namespace

// An address that cannot be connected to gives one critical line at start,
// no socket and no retry; sending then finds no socket.
TEST_F(ControlExecutorTest, InvalidAddressLeavesTheExecutorIdle)
{
    struct Case
    {
        HostPort address;
        const char* line;
    };
    const QList<Case> cases = {
        { HostPort(), "Wrong params provided: m_serverHostPort=HostPort[Null]" },
        { HostPort(QStringLiteral("  "), 9000),
            "Wrong params provided: m_serverHostPort=HostPort[m_host=  , m_port=9000]" },
        { HostPort(QStringLiteral("127.0.0.1"), 0),
            "Wrong params provided: m_serverHostPort=HostPort[m_host=127.0.0.1, m_port=0]" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        m_log.clear();
        const auto executor = startExecutor(c.address);
        EXPECT_EQ(m_log.texts(), QStringList(QString::fromUtf8(c.line)));
        EXPECT_FALSE(executor->clientConnection()->isReconnectionScheduled());
        m_log.clear();
        executor->sendPingRequestToServer();
        EXPECT_EQ(m_log.texts(QtCriticalMsg), QStringList(QStringLiteral("m_socket is nullptr")));
    }
}

// A ping goes out as soon as the connection stands and on every tick; a tick
// before that only logs. Request ids count up by one.
TEST_F(ControlExecutorTest, PingsOnConnectAndOnEveryTick)
{
    ControlServerStub server(selfSignedCertificate());
    ASSERT_TRUE(server.listen());
    const QString address = QStringLiteral("127.0.0.1:%1").arg(server.port());

    std::unique_ptr<HalvetServerControlExecutorImpl> executor(new HalvetServerControlExecutorImpl(
        m_engine.engine(), serverAddress(server), HostPort(QStringLiteral("0.0.0.0"), 7777)));
    executor->sendPingRequestToServer();
    EXPECT_EQ(m_log.texts(QtCriticalMsg), QStringList(QStringLiteral("m_socket is nullptr")));

    m_log.clear();
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    executor->start();
    EXPECT_TRUE(m_log.contains(QStringLiteral("Connecting to: ") + address));
    executor->sendPingRequestToServer();
    EXPECT_EQ(m_log.texts(QtCriticalMsg), QStringList(QStringLiteral("m_socket is not connected")));

    ASSERT_TRUE(waitForPings(server, 1));
    EXPECT_TRUE(m_log.contains(QStringLiteral("Socket Connected to: ") + address));
    executor->sendPingRequestToServer(); // what the 30-second timer does
    ASSERT_TRUE(waitForPings(server, 2));
    const qint64 after = QDateTime::currentMSecsSinceEpoch();

    const QList<PingRequest> pings = server.receivedOf<PingRequest>();
    ASSERT_EQ(pings.size(), 2);
    EXPECT_EQ(pings.at(1).requestId(), pings.at(0).requestId() + 1);
    for (const PingRequest& ping : pings) {
        EXPECT_EQ(ping.senderProcessId(), QCoreApplication::applicationPid());
        EXPECT_GE(ping.clientTimestampUtcMillis(), before);
        EXPECT_LE(ping.clientTimestampUtcMillis(), after);
    }
    // The pings are all the server got: the refused tick sent nothing.
    EXPECT_EQ(server.received().size(), 2);
    EXPECT_EQ(server.encryptedConnectionCount(), 1);
    EXPECT_EQ(HalvetServerControlExecutorImpl::PingIntervalMillis, 30000);
}

// The information request is answered with its own id, this process, its
// folder and the listen address; two requests in one read are answered in
// order. Error events are logged; messages the server never expects are
// logged and ignored; bytes that make no message leave the connection up.
// The executor is made as the application makes it.
TEST_F(ControlExecutorTest, AnswersRequestsAndLogsTheRest)
{
    ControlServerStub server(selfSignedCertificate());
    ASSERT_TRUE(server.listen());
    QObject application;
    HalvetServerControlExecutor* executor = HalvetServerControlExecutor::create(
        m_engine.engine(), serverAddress(server), HostPort(QStringLiteral("0.0.0.0"), 7777), &application);
    ASSERT_NE(qobject_cast<HalvetServerControlExecutorImpl*>(executor), nullptr);
    EXPECT_EQ(executor->parent(), &application);
    executor->start();
    ASSERT_TRUE(waitForPings(server, 1));

    m_log.clear();
    server.send({ messageBytes(Type::ServerInitialInfoRequest, argsOf(qint32(9))),
        messageBytes(Type::ServerInitialInfoRequest, argsOf(qint32(10))) });
    ASSERT_TRUE(waitUntil([&] { return server.receivedOf<ServerInitialInfoResponse>().size() == 2; }));
    const QList<ServerInitialInfoResponse> answers = server.receivedOf<ServerInitialInfoResponse>();
    EXPECT_EQ(answers.at(0),
        ServerInitialInfoResponse(
            9, QCoreApplication::applicationPid(), QDir::currentPath(), QStringLiteral("0.0.0.0"), 7777));
    EXPECT_EQ(answers.at(1).requestId(), 10);
    EXPECT_TRUE(QDir::isAbsolutePath(answers.at(0).workingDirectory()));
    EXPECT_FALSE(answers.at(0).workingDirectory().contains(QLatin1Char('\\')));
    EXPECT_EQ(m_log.texts(QtCriticalMsg), QStringList());

    // An error event, the two types the server sends but never receives, a
    // pong, and a frame whose payload is no message.
    server.send({ messageBytes(Type::ServerErrorEvent, argsOf(QStringLiteral("quota exceeded"))),
        NetworkMessage::toByteArray(PingRequest(1, 2, 3)),
        NetworkMessage::toByteArray(
            ServerInitialInfoResponse(1, 2, QStringLiteral("/"), QStringLiteral("h"), 1)),
        messageBytes(Type::PingResponse, argsOf(qint32(1), qint64(2))), QByteArray("\x07\x00", 2),
        messageBytes(Type::ServerInitialInfoRequest, argsOf(qint32(11))) });
    ASSERT_TRUE(waitUntil([&] { return server.receivedOf<ServerInitialInfoResponse>().size() == 3; }));
    EXPECT_EQ(server.receivedOf<ServerInitialInfoResponse>().at(2).requestId(), 11);
    EXPECT_EQ(m_log.texts(QtWarningMsg), QStringList(QStringLiteral("\"quota exceeded\"")));
    EXPECT_EQ(m_log.texts(QtCriticalMsg),
        (QStringList { QStringLiteral("Unexpected NetworkMessageType: 10"),
            QStringLiteral("Unexpected NetworkMessageType: 13"), QStringLiteral("Unexpected value: 7"),
            QStringLiteral("Unexpected NetworkMessage::NetworkMessageType: 0"),
            QStringLiteral("Cannot create Message from QByteArray") }));
    EXPECT_EQ(server.encryptedConnectionCount(), 1);
    EXPECT_EQ(server.closedConnectionCount(), 0);
}

// The administrator command creates the account when its name is free,
// changes nothing for a time that is not newer, and sets the hash and the
// time only for a newer one.
TEST_F(ControlExecutorTest, CreatesOrUpdatesTheAdministratorAccount)
{
    ControlServerStub server(selfSignedCertificate());
    ASSERT_TRUE(server.listen());
    const auto executor = startExecutor(serverAddress(server));
    ASSERT_TRUE(waitForPings(server, 1));
    UserEngine* users = m_engine.engine()->userEngine();
    int events = 0;
    QObject::connect(m_engine.engine(), &Engine::engineEvent, [&](const EngineEvent&) { ++events; });

    // Each command is followed by an information request: its answer shows
    // that the command before it has been carried out.
    qint32 nextId = 100;
    const auto command = [&](const QString& name, const QString& hash, qint64 lastModified) {
        const qint32 id = nextId++;
        server.send({ messageBytes(Type::CreateOrUpdateAdminAccountCommand, argsOf(name, hash, lastModified)),
            messageBytes(Type::ServerInitialInfoRequest, argsOf(id)) });
        const bool done = waitUntil([&] {
            const QList<ServerInitialInfoResponse> answers = server.receivedOf<ServerInitialInfoResponse>();
            return !answers.isEmpty() && answers.last().requestId() == id;
        });
        EXPECT_TRUE(done);
    };

    m_log.clear();
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    command(QStringLiteral("root"), kHash1, 1000);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    const User created = users->userByUserName(QStringLiteral("root"));
    ASSERT_FALSE(created.isNull());
    // Stored salted, made from the SHA-1 form the command carries; the
    // answer to the request that followed the command waited for it.
    EXPECT_TRUE(PasswordHash::isSalted(created.passwordHash())) << created.passwordHash().toStdString();
    EXPECT_TRUE(opens(created, "password"));
    EXPECT_EQ(created.status(), UserStatus::Active);
    EXPECT_TRUE(created.isAdmin());
    EXPECT_EQ(created.properties().nickname(), QStringLiteral("Administrator"));
    EXPECT_EQ(created.properties().firstName(), QString());
    EXPECT_EQ(created.createdUtcMillis(), created.lastModifiedUtcMillis());
    EXPECT_GE(created.createdUtcMillis(), before);
    EXPECT_LE(created.createdUtcMillis(), after);
    // The line is the same whatever the name.
    EXPECT_EQ(m_log.texts(QtInfoMsg), QStringList(QStringLiteral("Admin account created: User name: admin")));
    EXPECT_EQ(events, 1);

    // Equal or older times: nothing changes, nothing is announced.
    command(QStringLiteral("root"), kHash2, created.lastModifiedUtcMillis());
    command(QStringLiteral("root"), kHash2, created.lastModifiedUtcMillis() - 1);
    EXPECT_EQ(users->userByUserName(QStringLiteral("root")).passwordHash(), created.passwordHash());
    EXPECT_EQ(events, 1);

    // A newer time: the hash and the time change, nothing else.
    const qint64 later = created.lastModifiedUtcMillis() + 1;
    command(QStringLiteral("root"), kHash2, later);
    const User updated = users->userByUserName(QStringLiteral("root"));
    EXPECT_EQ(updated.userId(), created.userId());
    EXPECT_TRUE(opens(updated, "123456"));
    EXPECT_FALSE(opens(updated, "password"));
    EXPECT_EQ(updated.lastModifiedUtcMillis(), later);
    EXPECT_EQ(updated.createdUtcMillis(), created.createdUtcMillis());
    EXPECT_EQ(updated.userName(), created.userName());
    EXPECT_EQ(updated.status(), created.status());
    EXPECT_EQ(updated.isAdmin(), created.isAdmin());
    EXPECT_EQ(updated.properties(), created.properties());
    EXPECT_EQ(events, 2);

    // Another letter case of a taken name is not the same account, but the
    // engine keeps no second account of that name either: no success line.
    m_log.clear();
    command(QStringLiteral("ROOT"), kHash2, later + 1);
    EXPECT_EQ(users->allUsers().size(), 1);
    EXPECT_EQ(users->userByUserName(QStringLiteral("root")).passwordHash(), updated.passwordHash());
    EXPECT_EQ(users->userByUserName(QStringLiteral("root")).lastModifiedUtcMillis(), later);
    EXPECT_TRUE(m_log.texts(QtInfoMsg).isEmpty()) << m_log.texts().join('\n').toStdString();
    const QStringList refused = m_log.texts(QtCriticalMsg);
    ASSERT_FALSE(refused.isEmpty());
    EXPECT_TRUE(refused.last().startsWith(QStringLiteral("Admin account not created: ")))
        << refused.join('\n').toStdString();
    EXPECT_FALSE(refused.join('\n').contains(kHash2));
    EXPECT_EQ(events, 2);

    // An existing user who is no administrator gets the password only.
    users->createUser(User(users->nextUserId(), QStringLiteral("carol"), kHash1, UserStatus::Suspended, false,
        UserProperties(), 10, 10));
    events = 0;
    command(QStringLiteral("carol"), kHash2, 11);
    const User carol = users->userByUserName(QStringLiteral("carol"));
    EXPECT_TRUE(opens(carol, "123456"));
    EXPECT_FALSE(carol.isAdmin());
    EXPECT_EQ(carol.status(), UserStatus::Suspended);
    EXPECT_EQ(carol.lastModifiedUtcMillis(), 11);
    EXPECT_EQ(events, 1);

    // A blank name, an empty hash or one of no known form is refused with a
    // line that shows no hash.
    m_log.clear();
    const int usersBefore = users->allUsers().size();
    command(QStringLiteral(" "), kHash1, 5);
    command(QStringLiteral("dave"), QString(), 5);
    command(QStringLiteral("dave"), QStringLiteral("password"), 5);
    EXPECT_EQ(users->allUsers().size(), usersBefore);
    EXPECT_EQ(m_log.texts(QtCriticalMsg).size(), 3);
    for (const QString& line : m_log.texts())
        EXPECT_FALSE(line.contains(kHash1)) << line.toStdString();
    EXPECT_EQ(events, 1);
}

// Only a self-signed certificate or one issued for another name is let
// through; an expired one, or one from an unknown issuer, is refused and
// the connection tried again.
TEST_F(ControlExecutorTest, CertificateTable)
{
    setTestTimeLimit(std::chrono::seconds(90));
    struct Case
    {
        const char* what;
        const TestCertificate& certificate;
        bool accepted;
        const char* refusal;
    };
    const QList<Case> cases = {
        { "self-signed", selfSignedCertificate(), true, nullptr },
        { "issued for another name", wrongNameCertificate(), true, nullptr },
        { "expired", expiredCertificate(), false, "error=CertificateExpired" },
        { "unknown issuer", unknownIssuerCertificate(), false, "error=UnableToGetLocalIssuerCertificate" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_log.clear();
        ControlServerStub server(c.certificate);
        ASSERT_TRUE(server.listen());
        const auto executor = startExecutor(serverAddress(server));
        if (c.accepted) {
            EXPECT_TRUE(waitForPings(server, 1));
            EXPECT_EQ(m_log.texts(QtWarningMsg), QStringList());
            continue;
        }
        // Refused, and tried again after the delay.
        const QString connecting = QStringLiteral("Connecting to: 127.0.0.1:%1").arg(server.port());
        EXPECT_TRUE(waitUntil([&] { return countMatching(m_log.texts(), connecting) >= 2; }));
        EXPECT_EQ(server.encryptedConnectionCount(), 0);
        // One attempt scheduled between the two, whatever the socket reported.
        const QStringList lines = m_log.texts();
        const qsizetype second = lines.indexOf(connecting, lines.indexOf(connecting) + 1);
        EXPECT_EQ(reconnectionDelays(lines.mid(0, second)).size(), 1);
        const QStringList warnings = m_log.texts(QtWarningMsg);
        ASSERT_FALSE(warnings.isEmpty());
        EXPECT_TRUE(warnings.first().startsWith(QStringLiteral("Control server certificate refused: ")));
        EXPECT_TRUE(warnings.first().contains(QString::fromUtf8(c.refusal)))
            << warnings.first().toStdString();
        EXPECT_TRUE(m_log.contains(QStringLiteral("Socket Error: QAbstractSocket::SslHandshakeFailedError")));
    }
}

// A killed control server: the error and the disconnection schedule one
// attempt, of 1 to 5 seconds; attempts go on while nothing listens, and the
// channel comes back with a ping once the server is there again.
TEST_F(ControlExecutorTest, ReconnectsAfterTheServerIsKilled)
{
    setTestTimeLimit(std::chrono::seconds(60));
    ControlServerStub server(selfSignedCertificate());
    ASSERT_TRUE(server.listen());
    const quint16 port = server.port();
    const auto executor = startExecutor(serverAddress(server));
    ASSERT_TRUE(waitForPings(server, 1));
    const qint32 firstId = server.receivedOf<PingRequest>().at(0).requestId();

    m_log.clear();
    server.kill();
    const QString connecting = QStringLiteral("Connecting to: 127.0.0.1:%1").arg(port);
    ASSERT_TRUE(waitUntil([&] { return countMatching(m_log.texts(), connecting) == 1; }));
    const QStringList dropped = m_log.texts();
    const qsizetype attempt = dropped.indexOf(connecting);
    const QStringList beforeAttempt = dropped.mid(0, attempt);
    EXPECT_EQ(countMatching(beforeAttempt, QStringLiteral("Socket Error: QAbstractSocket::")), 1);
    EXPECT_TRUE(beforeAttempt.contains(QStringLiteral("Socket disconnected.")));
    const QList<int> delays = reconnectionDelays(beforeAttempt);
    ASSERT_EQ(delays.size(), 1);
    EXPECT_GE(delays.at(0), 1);
    EXPECT_LE(delays.at(0), 5);

    // Nothing listens: that attempt is refused and another is scheduled.
    ASSERT_TRUE(waitUntil([&] { return reconnectionDelays(m_log.texts()).size() >= 2; }));
    EXPECT_TRUE(m_log.contains(QStringLiteral("Socket Error: QAbstractSocket::ConnectionRefusedError")));
    ASSERT_TRUE(server.listen(port));
    ASSERT_TRUE(waitForPings(server, 2));
    EXPECT_EQ(server.receivedOf<PingRequest>().at(1).requestId(), firstId + 1);
    EXPECT_EQ(server.encryptedConnectionCount(), 2);
}

// stop() ends the channel: no socket, and a pending attempt is cancelled.
TEST_F(ControlExecutorTest, StopCancelsAPendingAttempt)
{
    ControlServerStub server(selfSignedCertificate());
    ASSERT_TRUE(server.listen());
    const auto executor = startExecutor(serverAddress(server));
    ASSERT_TRUE(waitForPings(server, 1));
    ClientConnection* connection = executor->clientConnection();
    server.kill();
    ASSERT_TRUE(waitUntil([&] { return connection->isReconnectionScheduled(); }));
    connection->stop();
    EXPECT_FALSE(connection->isReconnectionScheduled());
    EXPECT_FALSE(connection->isConnected());
    for (const QTimer* timer : connection->findChildren<QTimer*>())
        EXPECT_FALSE(timer->isActive());
    m_log.clear();
    executor->sendPingRequestToServer();
    EXPECT_EQ(m_log.texts(QtCriticalMsg), QStringList(QStringLiteral("m_socket is nullptr")));
}

// A write error gives up the socket and reconnects as after any failure:
// the channel carries pings again without a restart.
TEST_F(ControlExecutorTest, RecoversFromAWriteError)
{
    setTestTimeLimit(std::chrono::seconds(60));
    ControlServerStub server(selfSignedCertificate());
    ASSERT_TRUE(server.listen());
    auto* connection = new FailingWriteConnection(serverAddress(server));
    HalvetServerControlExecutorImpl executor(
        m_engine.engine(), connection, HostPort(QStringLiteral("0.0.0.0"), 7777));
    executor.start();
    ASSERT_TRUE(waitForPings(server, 1));

    m_log.clear();
    ASSERT_TRUE(connection->latest());
    connection->latest()->failWrites = true;
    executor.sendPingRequestToServer();
    EXPECT_EQ(m_log.texts(QtCriticalMsg), QStringList(QStringLiteral("m_socket write error")));
    EXPECT_EQ(reconnectionDelays(m_log.texts()).size(), 1);
    EXPECT_TRUE(connection->isReconnectionScheduled());
    // The server sees the connection go.
    EXPECT_TRUE(waitUntil([&] { return server.closedConnectionCount() == 1; }));
    // Until the new connection stands, sending finds no socket.
    m_log.clear();
    executor.sendPingRequestToServer();
    EXPECT_EQ(m_log.texts(QtCriticalMsg), QStringList(QStringLiteral("m_socket is nullptr")));

    ASSERT_TRUE(waitForPings(server, 2));
    EXPECT_EQ(server.encryptedConnectionCount(), 2);
    server.send({ messageBytes(Type::ServerInitialInfoRequest, argsOf(qint32(21))) });
    EXPECT_TRUE(waitUntil([&] { return server.receivedOf<ServerInitialInfoResponse>().size() == 1; }));
}

// A control server that streams bytes without ever completing a frame is
// cut off once more than one largest frame has arrived, and what the
// connection keeps meanwhile stays within about one frame.
TEST_F(ControlExecutorTest, OversizedInboundStreamIsCutOffWithoutGrowth)
{
    setTestTimeLimit(std::chrono::seconds(240));
    ControlServerStub server(selfSignedCertificate());
    ASSERT_TRUE(server.listen());
    const auto executor = startExecutor(serverAddress(server));
    ASSERT_TRUE(waitForPings(server, 1));

    m_log.clear();
    const qint64 baseline = allocatedBytes();
    qint64 peak = baseline;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { peak = std::max(peak, allocatedBytes()); });
    sampler.start(1);
    const qint64 limit = 256LL * 1024 * 1024;
    server.startFlood(limit);
    // Both ends of the TLS stream run on this thread under the sanitizers:
    // on a loaded machine the frame and a half before the cut take minutes.
    ASSERT_TRUE(waitUntil([&] { return server.closedConnectionCount() == 1; }, 200000));
    sampler.stop();

    const QString cutOff = QStringLiteral(
        "More than 8388624 bytes received without a complete frame: dropping the connection");
    EXPECT_EQ(m_log.texts(QtCriticalMsg).count(cutOff), 1)
        << m_log.texts(QtCriticalMsg).join('\n').toStdString();
    EXPECT_GT(server.floodBytesWritten(), 8388624);
    EXPECT_LT(server.floodBytesWritten(), limit);
    // One frame buffered (8 MiB) plus the sockets' buffers; an unbounded
    // buffer would hold the whole stream.
    EXPECT_LT(peak - baseline, 64LL * 1024 * 1024) << "peak growth " << (peak - baseline);
    EXPECT_TRUE(executor->clientConnection()->isReconnectionScheduled());
}
