// The client against a real OpenLDAP server (slapd) that the test starts on
// free loopback ports, plain and over TLS with a self-signed certificate.
#include "LdapTestSupport.h"
#include "LogCapture.h"
#include "QtPrinters.h"
#include "SlapdServer.h"

#include <QSslSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/ioctl.h>

namespace {

const QString kPeopleDn = QStringLiteral("ou=people,dc=example,dc=com");

// No alias dereferencing, size and time limits 0 and types only false; callers choose the scope.
LdapSearchParams params(const QString& base, const QSharedPointer<LdapSearchFilter>& filter,
    const QStringList& attributes = {}, int scope = LdapSearchParams::WholeSubtree)
{
    return LdapSearchParams(
        base, scope, LdapSearchParams::NeverDerefAliases, 0, 0, false, filter, attributes);
}

QSharedPointer<LdapSearchFilter> uidIs(const QByteArray& uid)
{
    return QSharedPointer<LdapSearchEqualityMatchFilter>::create("uid", uid);
}

// True once the search has left InProgress, as waitUntil reports it.
bool finished(LdapSearchResults* results)
{
    return waitUntil([&] { return results->state() != LdapSearchResults::InProgress; });
}

bool finished(LdapOperationResult* result)
{
    return waitUntil([&] { return result->state() != LdapOperationResult::InProgress; });
}

// One slapd serves every test in the suite, so tests share its data; a test that adds entries
// deletes them again.
class LdapSlapdTest : public ::testing::Test
{
protected:
    // Entries under ou=bulk; more than the reader may receive in one search (see the size limit
    // test).
    static constexpr int kBulkEntries = 600;
    // Over 65535 octets, so the photo's reply needs a four-octet frame length.
    static constexpr int kPhotoSize = 70 * 1024;

    static void SetUpTestSuite()
    {
        s_server = new SlapdServer;
        SlapdServer::Options options;
        options.bulkEntries = kBulkEntries;
        options.photoSize = kPhotoSize;
        // On failure the server is deleted and left null with its error kept; SetUp then fails
        // each test with that text.
        if (!s_server->start(options, &s_error)) {
            delete s_server;
            s_server = nullptr;
        }
    }

    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }

    void SetUp() override { ASSERT_NE(s_server, nullptr) << s_error.toStdString(); }

    // A client bound as the administrator (no size limit).
    std::unique_ptr<ldap_impl::LDAPClientImpl> adminClient(bool tls = false)
    {
        auto client = newClient();
        const quint16 port = tls ? s_server->tlsPort() : s_server->port();
        // A failure is recorded, but the client is still returned so the caller's state assertion
        // shows where it stopped.
        if (!connectClient(*client, port, tls)
            || bindClient(*client, SlapdServer::kAdminDn, SlapdServer::kAdminPassword) != LdapClient::Bound) {
            ADD_FAILURE() << "cannot bind as the administrator, state " << client->state();
        }
        return client;
    }

    static SlapdServer* s_server;
    static QString s_error;
};

SlapdServer* LdapSlapdTest::s_server = nullptr;
QString LdapSlapdTest::s_error;

TEST_F(LdapSlapdTest, BindsAndSearchesPlainAndOverTls)
{
    // The same checks run on both ports, with a fresh LogCapture per round so the TLS messages
    // stand alone.
    for (bool tls : { false, true }) {
        LogCapture log;
        auto client = adminClient(tls);
        ASSERT_EQ(client->state(), LdapClient::Bound) << tls;
        if (tls) {
            const QStringList warnings = log.texts(QtWarningMsg);
            // The self-signed certificate must give exactly one warning, the one about ignored SSL
            // errors.
            ASSERT_EQ(warnings.size(), 1);
            EXPECT_TRUE(warnings.at(0).startsWith("Ignored SSL Errors: ")) << warnings.at(0).toStdString();
            EXPECT_TRUE(log.texts(QtInfoMsg).last().startsWith("Encrypted connection:  \"127.0.0.1:"));
        }

        // Both searches are sent before waiting, so two are outstanding on one connection and
        // replies must be matched by message id.
        LdapSearchResults* equality
            = client->search(params("ou=bulk,dc=example,dc=com", uidIs("bulk7"), { "mail", "cn" }));
        LdapSearchResults* presence = client->search(
            params(kPeopleDn, QSharedPointer<LdapSearchPresentFilter>::create("mail"), { "uid" }));
        ASSERT_TRUE(finished(equality) && finished(presence));

        EXPECT_EQ(equality->state(), LdapSearchResults::Finished);
        EXPECT_TRUE(equality->result().isSuccess());
        ASSERT_EQ(equality->entries().size(), 1);
        const LdapSearchResultEntry& entry = equality->entries().at(0);
        EXPECT_EQ(entry.objectName(), QStringLiteral("uid=bulk7,ou=bulk,dc=example,dc=com"));
        EXPECT_EQ(entry.attribute("mail").valuesAsStrings(), QStringList { "bulk7@example.com" });
        EXPECT_EQ(entry.attribute("cn").valuesAsStrings(), QStringList { "Bulk 7" });
        // An attribute that was not requested comes back as a null attribute.
        EXPECT_TRUE(entry.attribute("description").isNull()); // not asked for

        EXPECT_EQ(presence->state(), LdapSearchResults::Finished);
        // Only one entry under people carries mail.
        ASSERT_EQ(presence->entries().size(), 1); // the photo entry has no mail
        EXPECT_EQ(presence->entries().at(0).attribute("uid").valuesAsStrings(), QStringList { "reader" });
    }
}

TEST_F(LdapSlapdTest, TlsToThePlainPortFails)
{
    LogCapture log;
    auto client = newClient();
    // Asks for TLS on the port that speaks plain LDAP.
    client->connect("127.0.0.1", s_server->port(), true);
    // Waits only until the state changes; the state it must reach is SocketError, not Connected.
    ASSERT_TRUE(waitUntil([&] { return client->state() != LdapClient::Disconnected; }));
    EXPECT_EQ(client->state(), LdapClient::SocketError);
    // A client that failed to connect returns nullptr from search.
    EXPECT_EQ(client->search(params(kPeopleDn, uidIs("reader"))), nullptr);
}

TEST_F(LdapSlapdTest, WrongAndEmptyPasswords)
{
    auto client = newClient();
    ASSERT_TRUE(connectClient(*client, s_server->port()));
    // Captures logs only after connecting, so the bind's debug line is the only one.
    LogCapture log;
    EXPECT_EQ(bindClient(*client, SlapdServer::kReaderDn, "wrong"), LdapClient::BindError);
    EXPECT_EQ(log.texts(QtDebugMsg),
        QStringList { "LDAP bind error, result:  \"m_code=InvalidCredentials (49), m_dn=, "
                      "m_diagnosticMessage=\"" });

    // slapd would answer an empty password for a DN as an unauthenticated
    // bind with success; the client never sends it.
    auto second = newClient();
    ASSERT_TRUE(connectClient(*second, s_server->port()));
    // The empty password is refused on the client: the state is BindError at once with no waiting,
    // and nextMessageId stays 1, so no id was used.
    second->bind(SlapdServer::kReaderDn, "");
    EXPECT_EQ(second->state(), LdapClient::BindError);
    EXPECT_EQ(second->nextMessageId(), 1);

    auto reader = newClient();
    ASSERT_TRUE(connectClient(*reader, s_server->port()));
    EXPECT_EQ(bindClient(*reader, SlapdServer::kReaderDn, SlapdServer::kReaderPassword), LdapClient::Bound);
}

TEST_F(LdapSlapdTest, AddCompareModifyRenameMoveAndDelete)
{
    auto client = adminClient();
    ASSERT_EQ(client->state(), LdapClient::Bound);
    const QString dn = "uid=carol," + kPeopleDn;
    // cn holds a UTF-8 É; mail holds two values, one of which the compares use.
    const QList<LdapAttribute> attributes = { LdapAttribute("objectClass", { "inetOrgPerson" }),
        LdapAttribute("uid", { "carol" }), LdapAttribute("cn", { "Carol \xc3\x89" }),
        LdapAttribute("sn", { "C" }), LdapAttribute("mail", { "carol@example.com", "c@example.com" }) };

    LdapOperationResult* add = client->add(dn, attributes);
    ASSERT_TRUE(finished(add));
    EXPECT_EQ(add->result().code(), LdapResultCode(LdapResultCode::Success))
        << add->result().toString().toStdString();
    // Adding the same DN again still ends Finished, with EntryAlreadyExists as its result; the
    // search on a missing base below ends Failed instead.
    LdapOperationResult* again = client->add(dn, attributes);
    ASSERT_TRUE(finished(again));
    EXPECT_EQ(again->state(), LdapOperationResult::Finished);
    EXPECT_EQ(again->result().code(), LdapResultCode(LdapResultCode::EntryAlreadyExists));

    // Both compares are in flight together; CompareTrue and CompareFalse come back as result
    // codes.
    LdapOperationResult* yes = client->compare(dn, "mail", "c@example.com");
    LdapOperationResult* no = client->compare(dn, "mail", "x@example.com");
    ASSERT_TRUE(finished(yes) && finished(no));
    EXPECT_EQ(yes->result().code(), LdapResultCode(LdapResultCode::CompareTrue));
    EXPECT_EQ(no->result().code(), LdapResultCode(LdapResultCode::CompareFalse));

    // Replaces mail and adds title in one request.
    LdapOperationResult* modify = client->modify(dn,
        { LdapModifyOption(LdapModifyOption::Replace, LdapAttribute("mail", { "new@example.com" })),
            LdapModifyOption(LdapModifyOption::Add, LdapAttribute("title", { "Chief" })) });
    ASSERT_TRUE(finished(modify));
    EXPECT_TRUE(modify->result().isSuccess()) << modify->result().toString().toStdString();
    LdapSearchResults* read = client->search(params(kPeopleDn, uidIs("carol"), { "mail", "title", "cn" }));
    ASSERT_TRUE(finished(read));
    ASSERT_EQ(read->entries().size(), 1);
    EXPECT_EQ(read->entries().at(0).attribute("mail").valuesAsStrings(), QStringList { "new@example.com" });
    EXPECT_EQ(read->entries().at(0).attribute("title").valuesAsStrings(), QStringList { "Chief" });
    // The UTF-8 value comes back unchanged.
    EXPECT_EQ(read->entries().at(0).attribute("cn").valuesAsStrings(),
        QStringList { QStringLiteral("Carol \u00c9") });

    // Rename in place, then move under another parent.
    LdapOperationResult* rename = client->modifyDN(dn, "uid=carol2", true, "");
    ASSERT_TRUE(finished(rename));
    EXPECT_TRUE(rename->result().isSuccess()) << rename->result().toString().toStdString();
    const QString renamed = "uid=carol2," + kPeopleDn;
    // Keeps the RDN and moves the entry under ou=archive.
    LdapOperationResult* move
        = client->modifyDN(renamed, "uid=carol2", false, "ou=archive,dc=example,dc=com");
    ASSERT_TRUE(finished(move));
    EXPECT_TRUE(move->result().isSuccess()) << move->result().toString().toStdString();

    LdapSearchResults* moved = client->search(params("ou=archive,dc=example,dc=com", uidIs("carol2")));
    LdapSearchResults* gone = client->search(params(kPeopleDn, uidIs("carol")));
    ASSERT_TRUE(finished(moved) && finished(gone));
    ASSERT_EQ(moved->entries().size(), 1);
    EXPECT_EQ(moved->entries().at(0).objectName(), QStringLiteral("uid=carol2,ou=archive,dc=example,dc=com"));
    EXPECT_TRUE(gone->entries().isEmpty());

    // Removing the entry leaves the shared data as it was before the test.
    LdapOperationResult* remove = client->deleteEntry("uid=carol2,ou=archive,dc=example,dc=com");
    ASSERT_TRUE(finished(remove));
    EXPECT_TRUE(remove->result().isSuccess());
    LdapOperationResult* removeAgain = client->deleteEntry("uid=carol2,ou=archive,dc=example,dc=com");
    ASSERT_TRUE(finished(removeAgain));
    EXPECT_EQ(removeAgain->result().code(), LdapResultCode(LdapResultCode::NoSuchObject));

    // A search under a base that does not exist ends in failure, not in an
    // empty success.
    LdapSearchResults* missing = client->search(params("ou=nowhere,dc=example,dc=com", uidIs("x")));
    ASSERT_TRUE(finished(missing));
    EXPECT_EQ(missing->state(), LdapSearchResults::Failed);
    EXPECT_EQ(missing->result().code(), LdapResultCode(LdapResultCode::NoSuchObject));
}

TEST_F(LdapSlapdTest, MessageIdsCountOnPast128And65536AcrossUnbindAndReconnect)
{
    auto client = newClient();
    ASSERT_TRUE(connectClient(*client, s_server->port()));
    // The bind takes id 120, and the searches take 121 to 140.
    client->setNextMessageId(120);
    ASSERT_EQ(bindClient(*client, SlapdServer::kAdminDn, SlapdServer::kAdminPassword), LdapClient::Bound);
    // Ids 121 to 140 for searches, each matched to its own reply.
    QList<LdapSearchResults*> searches;
    // These ids cross 128, where the INTEGER needs a leading zero octet.
    for (int i = 0; i < 20; ++i) {
        searches.append(
            client->search(params("ou=bulk,dc=example,dc=com", uidIs("bulk" + QByteArray::number(i)))));
    }
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(finished(searches.at(i)));
        EXPECT_EQ(searches.at(i)->state(), LdapSearchResults::Finished) << i;
        ASSERT_EQ(searches.at(i)->entries().size(), 1) << i;
        EXPECT_EQ(searches.at(i)->entries().at(0).attribute("uid").valuesAsStrings(),
            QStringList { "bulk" + QString::number(i) });
    }
    // 120 for the bind plus 20 searches makes the next id 141.
    EXPECT_EQ(client->nextMessageId(), 141);

    // slapd ends the connection after an unbind; the ids go on counting on
    // the next one.
    client->setNextMessageId(65530);
    client->unbind();
    // Right after unbind the state is still Connected; it becomes Disconnected only once the
    // server closes.
    EXPECT_EQ(client->state(), LdapClient::Connected);
    ASSERT_TRUE(waitUntil([&] { return client->state() == LdapClient::Disconnected; }));
    ASSERT_TRUE(connectClient(*client, s_server->port()));
    // The counter survives reconnecting; the bind then takes 65531.
    EXPECT_EQ(client->nextMessageId(), 65531);
    ASSERT_EQ(bindClient(*client, SlapdServer::kAdminDn, SlapdServer::kAdminPassword), LdapClient::Bound);
    // These ids cross 65536, where the INTEGER needs three octets; alternating expected codes
    // check that each reply reached its own request.
    for (int i = 0; i < 10; ++i) { // 65532 to 65541
        LdapOperationResult* compare
            = client->compare("uid=bulk3,ou=bulk,dc=example,dc=com", "uid", i % 2 ? "bulk3" : "other");
        ASSERT_TRUE(finished(compare));
        EXPECT_EQ(compare->result().code(),
            LdapResultCode(i % 2 ? LdapResultCode::CompareTrue : LdapResultCode::CompareFalse))
            << i;
    }
    EXPECT_EQ(client->nextMessageId(), 65542);
}

TEST_F(LdapSlapdTest, SizeLimitEndsTheSearchWithItsEntriesKept)
{
    auto client = newClient();
    ASSERT_TRUE(connectClient(*client, s_server->port()));
    // The reader, unlike the administrator, is held to the server's size limit.
    ASSERT_EQ(bindClient(*client, SlapdServer::kReaderDn, SlapdServer::kReaderPassword), LdapClient::Bound);
    LdapSearchResults* results = client->search(params(
        "ou=bulk,dc=example,dc=com", QSharedPointer<LdapSearchPresentFilter>::create("uid"), { "uid" }));
    ASSERT_TRUE(finished(results));
    // SizeLimitExceeded ends the search as Failed, yet the 500 entries sent before it are kept and
    // the client stays Bound.
    EXPECT_EQ(results->state(), LdapSearchResults::Failed);
    EXPECT_EQ(results->result().code(), LdapResultCode(LdapResultCode::SizeLimitExceeded));
    EXPECT_EQ(results->entries().size(), 500);
    EXPECT_EQ(client->state(), LdapClient::Bound);
}

TEST_F(LdapSlapdTest, PhotoOf70KBIsReadWhole)
{
    auto client = adminClient();
    LdapSearchResults* results = client->search(params(kPeopleDn, uidIs("photo"), { "jpegPhoto" }));
    ASSERT_TRUE(finished(results));
    EXPECT_EQ(results->state(), LdapSearchResults::Finished);
    ASSERT_EQ(results->entries().size(), 1);
    const LdapAttribute photo = results->entries().at(0).attribute("jpegPhoto");
    ASSERT_EQ(photo.values().size(), 1);
    EXPECT_EQ(photo.values().at(0).size(), kPhotoSize);
    // Compared with ==, so a failure does not print 70 KB of data.
    EXPECT_TRUE(photo.values().at(0) == s_server->photo());
}

// Runs its own server, outside the fixture, because the test kills it.
TEST(LdapSlapdStopTest, ServerStoppedMidSearchFailsWithTheEntriesSoFar)
{
    // 2000 entries of about 2 KB: more than the loopback buffers hold while
    // the client reads nothing, so slapd is still sending when it is killed.
    constexpr int kEntries = 2000;
    SlapdServer server;
    SlapdServer::Options options;
    options.bulkEntries = kEntries;
    // Gives each entry about 2 KB of description.
    options.descriptionSize = 2000;
    QString error;
    ASSERT_TRUE(server.start(options, &error)) << error.toStdString();

    auto client = newClient();
    ASSERT_TRUE(connectClient(*client, server.port()));
    ASSERT_EQ(bindClient(*client, SlapdServer::kAdminDn, SlapdServer::kAdminPassword), LdapClient::Bound);
    LdapSearchResults* results = client->search(
        params("ou=bulk,dc=example,dc=com", QSharedPointer<LdapSearchPresentFilter>::create("uid")));

    // Without the event loop nothing is read: wait until the kernel holds
    // part of the answer for us, then kill the server.
    auto* socket = client->findChild<QSslSocket*>();
    ASSERT_NE(socket, nullptr);
    // flush writes the search request even though no event loop is running.
    socket->flush(); // the request leaves without the event loop too
    qintptr descriptor = -1;
    // The inner socket that holds a descriptor of 0 or more is the connected one; if there are
    // several, the last one found is used.
    for (QAbstractSocket* s : socket->findChildren<QAbstractSocket*>()) {
        if (s->socketDescriptor() >= 0) {
            descriptor = s->socketDescriptor();
        }
    }
    ASSERT_GE(descriptor, 0);
    int queued = 0;
    // Checks FIONREAD every 10 ms, up to 6000 times (about 60 s), until 64 KiB waits unread in the
    // kernel.
    for (int i = 0; i < 6000 && queued < 64 * 1024; ++i) {
        ::ioctl(int(descriptor), FIONREAD, &queued);
        QThread::msleep(10);
    }
    ASSERT_GE(queued, 64 * 1024);
    // Kills slapd while it is still sending entries.
    server.kill();

    LogCapture log;
    // The event loop runs from here: the queued entries are read, then the lost connection ends
    // the search.
    ASSERT_TRUE(finished(results));
    EXPECT_EQ(client->state(), LdapClient::Disconnected);
    EXPECT_EQ(results->state(), LdapSearchResults::Failed);
    EXPECT_GT(results->entries().size(), 0);
    // Some entries but not all of them: the search ended partway.
    EXPECT_LT(results->entries().size(), kEntries);
    // No final result arrived, so the result is null rather than a failure code.
    EXPECT_TRUE(results->result().isNull());
}

} // namespace
