// Login through the directory server, against a real slapd, through the
// message processor as a client's login arrives.
#include "DirectoryTestWorld.h"
#include "EngineEvents.h"
#include "LoginRequest.h"
#include "LoginResponse.h"
#include "ProcessorTestSupport.h"
#include "ServerPropertyEngine.h"
#include "UserEngine.h"
#include "sets/UserSet.h"
#include "user/PasswordHash.h"

#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

using namespace client_server_protocol;
using namespace directory_test;

namespace {

class DirectoryLoginTest : public processor_test::ProcessorFixture
{
protected:
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        startDirectory(m_slapd);
        m_client = &connectClient(QByteArray());
    }

    OptionsSpec loginSpec() const
    {
        OptionsSpec spec;
        spec.port = m_slapd.port();
        return spec;
    }
    void setOptions(const OptionsSpec& spec)
    {
        engine()->serverPropertyEngine()->setDirectoryServerOptions(directoryOptions(spec));
    }

    // Sends a login and waits for its one response (it comes on a later
    // turn); then makes sure no second response follows.
    std::unique_ptr<LoginResponse> login(const QString& name, const QString& password)
    {
        deliver(*m_client,
            LoginRequest(++m_requestId, name, password, ClientType::LinuxDesktop, QString(), false));
        std::unique_ptr<NetworkMessage> message = m_client->next(60000);
        while (message
            && (isBackgroundEvent(*message)
                || message->type() == NetworkMessageType::UdpCryptKeyChangedEvent))
            message = m_client->next(60000);
        if (!message || message->type() != NetworkMessageType::LoginResponse) {
            ADD_FAILURE() << "no login response: "
                          << (message ? message->toString().toStdString() : "nothing");
            return nullptr;
        }
        return std::unique_ptr<LoginResponse>(static_cast<LoginResponse*>(message.release()));
    }
    LoginResponseStatus loginStatus(const QString& name, const QString& password)
    {
        const auto response = login(name, password);
        return response ? response->status() : LoginResponseStatus(LoginResponseStatus::UnknownError);
    }
    // Every user whose name has this form, whatever its letter case.
    int usersNamed(const QString& lowerCaseName)
    {
        int count = 0;
        const UserSet all = engine()->userEngine()->allUsers();
        for (const User& u : all.users())
            count += u.userName().toLower() == lowerCaseName ? 1 : 0;
        return count;
    }

    SlapdServer m_slapd;
    session_test::Client* m_client = nullptr;
    qint32 m_requestId = 0;
};

} // namespace

TEST_F(DirectoryLoginTest, ADirectoryUserSignsInAndGetsALocalAccount)
{
    setOptions(loginSpec());
    const auto first = login(QStringLiteral("alice"), AlicePassword);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status(), LoginResponseStatus::Success);
    EXPECT_EQ(first->userSessionId().size(), 32);
    const User alice = engine()->userEngine()->userByUserName(QStringLiteral("alice"));
    ASSERT_FALSE(alice.isNull());
    EXPECT_EQ(first->userId(), alice.userId());
    EXPECT_TRUE(alice.properties().isUserFromDirectoryServer());
    EXPECT_TRUE(PasswordHash::isSalted(alice.passwordHash())) << alice.passwordHash().toStdString();
    EXPECT_TRUE(PasswordHash::verify(AlicePassword, alice.passwordHash()).accepted);
    EXPECT_EQ(alice.properties().firstName(), QStringLiteral("Alice"));

    // Marked now, so the next login goes to the directory again (a wrong
    // password there is refused there, not compared with the local hash).
    // The same password keeps its stored text: a new one would count as a
    // new password and end alice's first session.
    m_client = &connectClient(QByteArray());
    EXPECT_EQ(loginStatus(QStringLiteral("alice"), AlicePassword), LoginResponseStatus::Success);
    EXPECT_EQ(
        engine()->userEngine()->userByUserName(QStringLiteral("alice")).passwordHash(), alice.passwordHash());
    m_client = &connectClient(QByteArray());
    EXPECT_EQ(loginStatus(QStringLiteral("alice"), QStringLiteral("wrong")),
        LoginResponseStatus::DirectoryServerInvalidCredentialsError);
    // Past the delay after which a changed password ends the sessions.
    QTest::qWait(1500);
    EXPECT_NE(pool()->userSessionByUserSessionId(first->userSessionId()), nullptr);

    // A password the local text does not know (changed in the directory, or
    // the old unsalted form) gets a new salted text.
    const User before = engine()->userEngine()->userByUserName(QStringLiteral("alice"));
    engine()->userEngine()->updateUser(User(before.userId(), before.userName(),
        PasswordHash::sha1Hex(QStringLiteral("old-password")), before.status(), before.isAdmin(),
        before.properties(), before.createdUtcMillis(), before.lastModifiedUtcMillis()));
    m_client = &connectClient(QByteArray());
    EXPECT_EQ(loginStatus(QStringLiteral("alice"), AlicePassword), LoginResponseStatus::Success);
    const QString renewed = engine()->userEngine()->userByUserName(QStringLiteral("alice")).passwordHash();
    EXPECT_TRUE(PasswordHash::isSalted(renewed));
    EXPECT_TRUE(PasswordHash::verify(AlicePassword, renewed).accepted);
}

TEST_F(DirectoryLoginTest, EachFailureHasItsStatusAndStoresNothing)
{
    struct Row
    {
        const char* name;
        QString userName;
        QString password;
        OptionsSpec spec;
        LoginResponseStatus expected;
    };
    OptionsSpec wrongAdmin = loginSpec();
    wrongAdmin.adminPassword = QStringLiteral("wrong");
    OptionsSpec noBase = loginSpec();
    noBase.baseDn = QStringLiteral("ou=nowhere,dc=example,dc=com");
    const Row rows[] = {
        { "wrong password", QStringLiteral("bob"), QStringLiteral("wrong"), loginSpec(),
            LoginResponseStatus::DirectoryServerInvalidCredentialsError },
        // An empty password would be an unauthenticated bind: refused before
        // anything is bound.
        { "empty password", QStringLiteral("bob"), QString(), loginSpec(),
            LoginResponseStatus::DirectoryServerInvalidCredentialsError },
        { "unknown", QStringLiteral("nobody"), QStringLiteral("x"), loginSpec(),
            LoginResponseStatus::NoSuchUserError },
        { "two entries", QStringLiteral("twin"), TwinPassword, loginSpec(),
            LoginResponseStatus::DirectoryServerDuplicateUsersError },
        { "administrator refused", QStringLiteral("bob"), QStringLiteral("bob-pw"), wrongAdmin,
            LoginResponseStatus::DirectoryServerMisconfigurationError },
        { "no such base", QStringLiteral("bob"), QStringLiteral("bob-pw"), noBase,
            LoginResponseStatus::DirectoryServerUserSearchError },
        { "name with a blank", QStringLiteral("with blank"), BlankPassword, loginSpec(),
            LoginResponseStatus::DirectoryServerUnsupportedUserNameError },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setOptions(row.spec);
        m_client = &connectClient(QByteArray());
        EXPECT_EQ(loginStatus(row.userName, row.password), row.expected);
        EXPECT_EQ(usersNamed(row.userName.toLower()), 0);
    }

    setOptions(loginSpec());
    m_slapd.stop();
    m_client = &connectClient(QByteArray());
    EXPECT_EQ(loginStatus(QStringLiteral("bob"), QStringLiteral("bob-pw")),
        LoginResponseStatus::DirectoryServerUnavailableError);
}

TEST_F(DirectoryLoginTest, TheLocalAccountDecidesAfterTheDirectory)
{
    setOptions(loginSpec());
    ASSERT_EQ(loginStatus(QStringLiteral("carol"), QStringLiteral("carol-pw")), LoginResponseStatus::Success);
    const User carol = engine()->userEngine()->userByUserName(QStringLiteral("carol"));
    engine()->userEngine()->updateUser(
        User(carol.userId(), carol.userName(), carol.passwordHash(), UserStatus::Suspended, false,
            carol.properties(), carol.createdUtcMillis(), carol.lastModifiedUtcMillis() + 1));
    m_client = &connectClient(QByteArray());
    EXPECT_EQ(loginStatus(QStringLiteral("carol"), QStringLiteral("carol-pw")),
        LoginResponseStatus::AccountIsNotActiveError);
}

// The directory compares names without letter case: whatever was typed, the
// local account takes the directory's name lower-cased, as synchronisation
// names it.
TEST_F(DirectoryLoginTest, NamesTypedInAnyLetterCaseGiveOneLocalUser)
{
    setOptions(loginSpec());
    const auto upper = login(QStringLiteral("UserA"), UserAPassword);
    ASSERT_TRUE(upper);
    EXPECT_EQ(upper->status(), LoginResponseStatus::Success);
    m_client = &connectClient(QByteArray());
    const auto lower = login(QStringLiteral("usera"), UserAPassword);
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower->status(), LoginResponseStatus::Success);
    EXPECT_EQ(usersNamed(QStringLiteral("usera")), 1);
    EXPECT_FALSE(engine()->userEngine()->userByUserName(QStringLiteral("usera")).isNull());
    EXPECT_EQ(upper->userId(), lower->userId());
}

// A directory that accepts the connection and never answers: the change of
// options ends the waiting login with one response, and nothing after.
TEST_F(DirectoryLoginTest, ChangedOptionsEndAWaitingLoginOnce)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    QList<QTcpSocket*> accepted;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = silent.nextPendingConnection())
            accepted.append(socket);
    });
    OptionsSpec spec = loginSpec();
    spec.port = silent.serverPort();
    setOptions(spec);
    deliver(*m_client,
        LoginRequest(++m_requestId, QStringLiteral("bob"), QStringLiteral("bob-pw"), ClientType::LinuxDesktop,
            QString(), false));
    ASSERT_TRUE(server_test::waitUntil([&] { return !accepted.isEmpty(); }));
    QTest::qWait(300);

    spec.port = m_slapd.port();
    setOptions(spec);
    const auto response = nextAs<LoginResponse>(*m_client);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status(), LoginResponseStatus::DirectoryServerUnavailableError);
    // Whatever the directory session does next, no second answer comes.
    for (QTcpSocket* socket : accepted)
        socket->close();
    EXPECT_TRUE(repliesSoFar(*m_client).empty());
    qDeleteAll(accepted);
}
