// Many right passwords at once, over both protocols, against the server
// with its Web API on a real listener: an office behind one address all
// signing in together, and people signing in from fresh addresses while
// wrong passwords for made-up names flood in from many others. A right
// password is let in, never answered as a wrong one.
#include "WebApiTestSupport.h"

#include "PasswordHasher.h"
#include "SignInThrottle.h"
#include "TestTimeLimit.h"
#include "user/PasswordHash.h"

#include <iostream>

using namespace web_api_test;

namespace {

class CrowdedSignInTest : public WebApiFixture
{
protected:
    void SetUp() override
    {
        setTestTimeLimit(std::chrono::seconds(600));
        // Salted texts, as real accounts have, each check a few
        // milliseconds on the password workers: enough for sign-ins sent
        // together to queue behind each other.
        m_savedCost = PasswordHash::defaultCost();
        PasswordHash::setDefaultCost({ 12, 8, 1 });
        WebApiFixture::SetUp();
    }
    void TearDown() override
    {
        server_test::drainSignInThrottle(m_server.get());
        WebApiFixture::TearDown();
        PasswordHash::setDefaultCost(m_savedCost);
    }

    // Users with salted stored texts, made on the server's password workers.
    void addSaltedUsers(const QStringList& names, const QStringList& passwords)
    {
        const QStringList stored = m_server->passwordHasher()->makeAndWait(passwords);
        ASSERT_EQ(stored.size(), names.size());
        UserEngine* users = engine()->userEngine();
        for (qsizetype i = 0; i < names.size(); ++i) {
            ASSERT_TRUE(PasswordHash::isSalted(stored.at(i)));
            users->createUser(User(users->nextUserId(), names.at(i), stored.at(i), UserStatus::Active, false,
                UserProperties(), 1000, 2000));
        }
    }

    server_test::ProcessRun runScript(const char* script, const QStringList& args)
    {
        return server_test::runProcess(QStringLiteral("python3"),
            QStringList { QStringLiteral(HALVET_TEST_DATA_DIR "/") + QString::fromLatin1(script),
                QString::number(m_port) }
                + args,
            300000);
    }

    PasswordHash::Cost m_savedCost;
};

} // namespace

TEST_F(CrowdedSignInTest, AnOfficeBehindOneAddressSignsInAllAtOnce)
{
    const int clients = 300;
    const int webLogins = 100;
    startServer();
    QStringList names;
    QStringList passwords;
    for (int i = 0; i < clients + webLogins; ++i) {
        names << QStringLiteral("office%1").arg(i);
        passwords << QStringLiteral("Office-pass-%1").arg(i);
    }
    addSaltedUsers(names, passwords);

    const server_test::ProcessRun run
        = runScript("office_sign_in.py", { QString::number(clients), QString::number(webLogins) });
    std::cout << run.standardOutput.toStdString();
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    const QMap<QString, QString> values = server_test::reportedValues(run.standardOutput);
    EXPECT_EQ(values.value(QStringLiteral("client_protocol_signed_in")).toInt(), clients);
    EXPECT_EQ(values.value(QStringLiteral("web_signed_in")).toInt(), webLogins);
    // Each waits its turn among four hundred checks: seconds on a quiet
    // machine, about a minute on one running the sanitizers beside other
    // builds; a wait of minutes would be a fault.
    EXPECT_LT(values.value(QStringLiteral("slowest_sign_in_ms")).toDouble(), 120000.0);
}

TEST_F(CrowdedSignInTest, MadeUpNamesFromManyAddressesLeaveARightPasswordFromANewOneIn)
{
    for (const char* hold : { "close", "open" }) {
        SCOPED_TRACE(hold);
        server_test::drainSignInThrottle(m_server.get());
        stopServer();
        // A fresh server each time: its throttle has seen nothing.
        startServer();
        addSaltedUsers({ QStringLiteral("alice"), QStringLiteral("bob") },
            { QStringLiteral("Alice-pass-1"), QStringLiteral("Bob-pass-1") });
        const server_test::ProcessRun run
            = runScript("made_up_names_flood.py", { QString::fromLatin1(hold) });
        std::cout << hold << ": " << run.standardOutput.toStdString();
        EXPECT_EQ(run.exitCode, 0) << run.describe();
        // The flood was more than the server keeps pending.
        EXPECT_GT(server_test::reportedValues(run.standardOutput).value(QStringLiteral("flood_sent")).toInt(),
            SignInThrottle::MaxPending);
    }
}
