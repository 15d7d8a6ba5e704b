// The client's states, message ids and refusals, and its handling of
// replies a real server seldom sends on demand, from a scripted peer.
#include "LdapTestSupport.h"
#include "LogCapture.h"
#include "QtPrinters.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A whole-subtree search from dc=example,dc=com with a present filter on objectClass, no limits
// and no attribute list, so it takes every entry the scripted peer sends.
LdapSearchParams everyone()
{
    return LdapSearchParams("dc=example,dc=com", LdapSearchParams::WholeSubtree,
        LdapSearchParams::NeverDerefAliases, 0, 0, false,
        QSharedPointer<LdapSearchPresentFilter>::create("objectClass"), {});
}

// A client bound (anonymously) to the scripted peer.
std::unique_ptr<ldap_impl::LDAPClientImpl> boundClient(const ScriptServer& server)
{
    // ADD_FAILURE rather than ASSERT, because gtest's ASSERT macros cannot be used in a function
    // that returns a value; the failure is recorded and the client is still returned.
    auto client = newClient();
    if (!connectClient(*client, server.port()) || bindClient(*client, "", "") != LdapClient::Bound) {
        ADD_FAILURE() << "no bound client, state " << client->state();
    }
    return client;
}

TEST(LdapClient, RefusesOperationsOutsideTheirStates)
{
    auto client = newClient();
    EXPECT_EQ(client->state(), LdapClient::Disconnected);
    LogCapture log;
    // bind and unbind return nothing, so only the state, the message id and the empty log show
    // that they were refused.
    client->bind("cn=x", "pw");
    client->unbind();
    EXPECT_EQ(client->search(everyone()), nullptr);
    EXPECT_EQ(client->add("cn=x", { LdapAttribute("cn", { "x" }) }), nullptr);
    EXPECT_EQ(client->deleteEntry("cn=x"), nullptr);
    EXPECT_EQ(client->compare("cn=x", "cn", "x"), nullptr);
    EXPECT_EQ(client->modifyDN("cn=x", "cn=y", true, ""), nullptr);
    EXPECT_EQ(client->modify("cn=x", {}), nullptr);
    EXPECT_EQ(client->state(), LdapClient::Disconnected);
    // Refused calls use no message id: the first id still waits to be used.
    EXPECT_EQ(client->nextMessageId(), 1);
    EXPECT_TRUE(log.texts().isEmpty());
}

TEST(LdapClient, BoundRefusalsUseNoMessageId)
{
    ScriptServer server("plain");
    ASSERT_NE(server.port(), 0);
    auto client = newClient();
    ASSERT_TRUE(connectClient(*client, server.port()));
    // While only connected, a search is refused just as it is when disconnected.
    EXPECT_EQ(client->search(everyone()), nullptr); // not bound yet
    {
        LogCapture log;
        // An established connection ignores a new connect entirely, even the port-636-without-SSL
        // warning that PortWarningsAndRefusedConnection expects from a fresh client.
        client->connect("127.0.0.1", 636, false); // already connected: nothing, no warning
        EXPECT_TRUE(log.texts().isEmpty());
        EXPECT_EQ(client->state(), LdapClient::Connected);
    }
    ASSERT_EQ(bindClient(*client, "", ""), LdapClient::Bound);
    // The bind took id 1.
    EXPECT_EQ(client->nextMessageId(), 2);
    client->bind("", ""); // already bound: nothing
    EXPECT_EQ(client->nextMessageId(), 2);

    LogCapture log;
    const LdapAttribute empty("mail", {});
    // An attribute without values makes add and modify refuse with a critical log line, and
    // neither uses an id.
    EXPECT_EQ(client->add("cn=x", { LdapAttribute("cn", { "x" }), empty }), nullptr);
    EXPECT_EQ(client->modify("cn=x", { LdapModifyOption(LdapModifyOption::Delete, empty) }), nullptr);
    EXPECT_EQ(log.texts(QtCriticalMsg),
        (QStringList {
            "Can't do LDAP Add operation with empty LdapAttribute values, LdapAttribute name:  \"mail\"",
            "Can't do LDAP MODIFY operation with empty LdapAttribute values, LdapAttribute name:  "
            "\"mail\"" }));
    EXPECT_EQ(client->nextMessageId(), 2);

    LdapOperationResult* result = client->deleteEntry("cn=x");
    ASSERT_NE(result, nullptr);
    // The delete took id 2.
    EXPECT_EQ(client->nextMessageId(), 3);
    ASSERT_TRUE(waitUntil([&] { return result->state() != LdapOperationResult::InProgress; }));
    EXPECT_EQ(result->state(), LdapOperationResult::Finished);
    EXPECT_EQ(result->result().code(), LdapResultCode(LdapResultCode::Success));

    // Unbind goes back to Connected on the same connection; a bind follows.
    client->unbind();
    EXPECT_EQ(client->state(), LdapClient::Connected);
    EXPECT_EQ(bindClient(*client, "", ""), LdapClient::Bound);
    // The unbind took id 3 and the second bind took id 4, so the next id is 5.
    EXPECT_EQ(client->nextMessageId(), 5);
}

TEST(LdapClient, EmptyPasswordWithDnIsRefusedAtOnce)
{
    ScriptServer server("plain"); // would answer any bind with success
    ASSERT_NE(server.port(), 0);
    auto client = newClient();
    ASSERT_TRUE(connectClient(*client, server.port()));
    int changes = 0;
    QObject::connect(client.get(), &LdapClient::stateChanged, [&] { ++changes; });
    LogCapture log;
    // A DN with an empty password is refused before anything is sent: one change to BindError, and
    // id 1 is still unused.
    client->bind("uid=alice,dc=example,dc=com", "");
    EXPECT_EQ(client->state(), LdapClient::BindError);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(client->nextMessageId(), 1);
    EXPECT_EQ(log.texts(QtWarningMsg),
        QStringList { "LDAP bind refused: empty password for DN:  \"uid=alice,dc=example,dc=com\"" });
}

TEST(LdapClient, PortWarningsAndRefusedConnection)
{
    // Each case pairs a port with the opposite SSL choice and the warning that connect logs for
    // it.
    const struct
    {
        quint16 port;
        bool ssl;
        const char* warning;
    } cases[] = {
        { 389, true, "You set LDAP port 389 AND using SSL, double check that you NEED SSL for this port." },
        { 636, false,
            "You set LDAP port 636 AND NOT using SSL, double check that you DON'T NEED SSL for this port." },
    };
    for (const auto& c : cases) {
        // Nothing listens on these ports here: the attempt is refused.
        QTcpServer probe;
        // listen succeeds only when no other socket holds the port; closing at once leaves the
        // port with no listener.
        if (probe.listen(QHostAddress::LocalHost, c.port)) {
            probe.close();
        }
        LogCapture log;
        auto client = newClient();
        client->connect("127.0.0.1", c.port, c.ssl);
        // The warning is logged during the connect call itself, before the event loop has run.
        EXPECT_EQ(log.texts(QtWarningMsg), QStringList { c.warning });
        // The first state after Disconnected must be SocketError, with no Connected in between.
        ASSERT_TRUE(waitUntil([&] { return client->state() != LdapClient::Disconnected; }));
        EXPECT_EQ(client->state(), LdapClient::SocketError);
        const QStringList errors = log.texts(QtCriticalMsg);
        // Exactly one critical line, from LDAPSocket::onError; the host in it comes from the
        // target that connectToHost stored.
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors.at(0).startsWith("Error  \"Connection refused\" , connection:  \"127.0.0.1:"))
            << errors.at(0).toStdString();
        // Final: connect does nothing.
        client->connect("127.0.0.1", c.port, c.ssl);
        EXPECT_EQ(client->state(), LdapClient::SocketError);
    }
}

TEST(LdapClient, ConnectThatHangsTimesOut)
{
    // A listener whose accept queue is full: further SYNs are dropped, so a
    // connect neither succeeds nor fails.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
    // A backlog of 0 gives the smallest accept queue; the listener never accepts.
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, so each connect returns at once whatever the queue does; their results are
        // not checked.
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(filler, reinterpret_cast<sockaddr*>(&address), size);
        fillers.push_back(filler);
    }

    LogCapture log;
    auto client = newClient();
    // 500 ms instead of the 15000 ms default keeps the test short.
    client->setConnectTimeout(500);
    client->connect("127.0.0.1", ntohs(address.sin_port), false);
    // EXPECT rather than ASSERT, so the raw sockets below are still closed when the wait fails.
    EXPECT_TRUE(waitUntil([&] { return client->state() != LdapClient::Disconnected; }));
    EXPECT_EQ(client->state(), LdapClient::SocketError);
    const QStringList errors = log.texts(QtCriticalMsg);
    // Only the time-out's errorOccurred is logged; the abort that follows it adds no second line.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(
        errors.at(0).startsWith("Error  \"The socket operation timed out.\" , connection:  \"127.0.0.1:"))
        << errors.at(0).toStdString();

    for (int filler : fillers) {
        ::close(filler);
    }
    ::close(listener);
}

TEST(LdapClient, RepliesWithControlsAreMatched)
{
    ScriptServer server("controls");
    ASSERT_NE(server.port(), 0);
    auto client = boundClient(server);
    LdapSearchResults* search = client->search(everyone());
    // Both requests are sent without waiting, and each reply is routed by its message id.
    LdapOperationResult* compare = client->compare("uid=alice,dc=example,dc=com", "uid", "alice");
    ASSERT_TRUE(waitUntil([&] {
        return search->state() != LdapSearchResults::InProgress
            && compare->state() != LdapOperationResult::InProgress;
    }));
    EXPECT_EQ(search->state(), LdapSearchResults::Finished);
    ASSERT_EQ(search->entries().size(), 1);
    EXPECT_EQ(search->entries().at(0).objectName(), QStringLiteral("uid=alice,dc=example,dc=com"));
    EXPECT_EQ(compare->state(), LdapOperationResult::Finished);
    EXPECT_TRUE(compare->result().isSuccess());
}

TEST(LdapClient, ReferralsAndReferencesDoNotStopTheSearch)
{
    ScriptServer server("referral");
    ASSERT_NE(server.port(), 0);
    auto client = boundClient(server);
    LogCapture log;
    LdapSearchResults* search = client->search(everyone());
    // -1 stays only if stateChanged never fires.
    int entriesAtEnd = -1;
    QObject::connect(
        search, &LdapSearchResults::stateChanged, [&] { entriesAtEnd = int(search->entries().size()); });
    LdapOperationResult* modify = client->modify("uid=alice,dc=example,dc=com",
        { LdapModifyOption(LdapModifyOption::Replace, LdapAttribute("cn", { "A" })) });
    ASSERT_TRUE(waitUntil([&] {
        return search->state() != LdapSearchResults::InProgress
            && modify->state() != LdapOperationResult::InProgress;
    }));
    EXPECT_EQ(search->state(), LdapSearchResults::Finished);
    EXPECT_EQ(entriesAtEnd, 2); // every entry before the done message
    ASSERT_EQ(search->entries().size(), 2);
    // The values of a multi-valued attribute keep the order the peer sent them in.
    EXPECT_EQ(search->entries().at(1).attribute("mail").valuesAsStrings(), (QStringList { "b@x", "bob@x" }));
    const QStringList critical = log.texts(QtCriticalMsg);
    ASSERT_EQ(critical.size(), 1);
    // The search reference is logged once as unhandled and does not end the search.
    EXPECT_TRUE(critical.at(0).startsWith("Unhandled LDAPMessage:  \"s")) << critical.at(0).toStdString();

    EXPECT_EQ(modify->state(), LdapOperationResult::Finished);
    // A referral code still ends the operation as Finished, with the code and the message taken
    // from the reply.
    EXPECT_EQ(modify->result().code(), LdapResultCode(LdapResultCode::Referral));
    EXPECT_EQ(modify->result().diagnosticMessage(), QStringLiteral("go elsewhere"));
}

TEST(LdapClient, OtherWorkRunsBetweenTwoMessages)
{
    // The peer answers the search with four messages in one write; work that
    // a receiver queues on one message runs before the next one comes.
    ScriptServer server("referral");
    ASSERT_NE(server.port(), 0);
    auto client = boundClient(server);
    LogCapture log;
    LdapSearchResults* search = client->search(everyone());
    QString trace;
    // Each decoded message adds 'M' and queues a 'w'; the order of letters shows whether queued
    // work ran between two messages.
    QObject::connect(client.get(), &ldap_impl::LDAPClientImpl::newLDAPMessage, [&] {
        trace += 'M';
        QMetaObject::invokeMethod(
            client.get(), [&] { trace += 'w'; }, Qt::QueuedConnection);
    });
    ASSERT_TRUE(waitUntil([&] { return search->state() != LdapSearchResults::InProgress; }));
    // The search ends during the done message's 'M', before its 'w' has run, so this waits for
    // that last 'w' too.
    ASSERT_TRUE(waitUntil([&] { return trace.endsWith('w'); }));
    // Three letter pairs: two entries and the done message.
    EXPECT_EQ(trace, QStringLiteral("MwMwMw")); // the reference is not a decoded message
}

TEST(LdapClient, UnknownResultCodeEndsTheOperation)
{
    ScriptServer server("code118");
    ASSERT_NE(server.port(), 0);
    auto client = boundClient(server);
    LdapSearchResults* search = client->search(everyone());
    LdapOperationResult* compare = client->compare("uid=alice,dc=example,dc=com", "uid", "alice");
    ASSERT_TRUE(waitUntil([&] {
        return search->state() != LdapSearchResults::InProgress
            && compare->state() != LdapOperationResult::InProgress;
    }));
    // The unknown code is not a success, so the search fails while its one entry stays.
    EXPECT_EQ(search->state(), LdapSearchResults::Failed);
    EXPECT_EQ(search->entries().size(), 1);
    EXPECT_EQ(search->result().code().toInt(), 118);
    EXPECT_EQ(search->result().toString(),
        QStringLiteral("m_code=Other(118) (118), m_dn=, m_diagnosticMessage=canceled"));
    EXPECT_EQ(compare->state(), LdapOperationResult::Finished);
    // The unknown code is kept as its number and named Other(118), not mapped to a known code.
    EXPECT_EQ(compare->result().code().name(), QStringLiteral("Other(118)"));
}

TEST(LdapClient, JunkAndSmallPiecesAreReassembled)
{
    ScriptServer server("junk");
    ASSERT_NE(server.port(), 0);
    auto client = boundClient(server); // the bind reply comes after three junk bytes
    LdapSearchResults* search = client->search(everyone());
    ASSERT_TRUE(waitUntil([&] { return search->state() != LdapSearchResults::InProgress; }));
    EXPECT_EQ(search->state(), LdapSearchResults::Finished);
    // Both entries arrive whole although the peer sends them in small pieces.
    ASSERT_EQ(search->entries().size(), 2);
    EXPECT_EQ(search->entries().at(0).attribute("uid").valuesAsStrings(), QStringList { "alice" });
    EXPECT_EQ(search->entries().at(1).attribute("uid").valuesAsStrings(), QStringList { "bob" });
}

TEST(LdapClient, StaleBytesAndRepliesDoNotBindANewConnection)
{
    ScriptServer server("stale");
    ASSERT_NE(server.port(), 0);
    auto client = newClient();
    ASSERT_TRUE(connectClient(*client, server.port()));
    // The first connection gets half a success reply, then ends.
    client->bind("uid=a,dc=example,dc=com", "pw");
    ASSERT_TRUE(waitUntil([&] { return client->state() == LdapClient::Disconnected; }));

    // The second answers the old id with success, the new one with 49.
    ASSERT_TRUE(connectClient(*client, server.port()));
    LogCapture log;
    // The stale success came first and was passed over.
    EXPECT_EQ(bindClient(*client, "uid=a,dc=example,dc=com", "wrong"), LdapClient::BindError);
    EXPECT_EQ(client->nextMessageId(), 3);
    // Only the failure for id 2 is logged; the stale reply leaves no debug line.
    EXPECT_EQ(log.texts(QtDebugMsg),
        QStringList { "LDAP bind error, result:  \"m_code=InvalidCredentials (49), m_dn=, "
                      "m_diagnosticMessage=wrong password\"" });
}

TEST(LdapClient, OversizedOrUnreadableMessagesDropTheConnection)
{
    // Both peers send one entry and then a message the client will not keep; the loop checks that
    // the two end the same way.
    for (const char* scenario : { "oversize", "indefinite" }) {
        ScriptServer server(scenario);
        ASSERT_NE(server.port(), 0);
        auto client = boundClient(server);
        LogCapture log;
        LdapSearchResults* search = client->search(everyone());
        ASSERT_TRUE(waitUntil([&] { return search->state() != LdapSearchResults::InProgress; })) << scenario;
        EXPECT_EQ(client->state(), LdapClient::Disconnected) << scenario;
        // The drop brings the client to Disconnected, which fails the search that was still in
        // progress.
        EXPECT_EQ(search->state(), LdapSearchResults::Failed) << scenario;
        EXPECT_EQ(search->entries().size(), 1) << scenario; // the entry before it stays
        const QStringList critical = log.texts(QtCriticalMsg);
        ASSERT_FALSE(critical.isEmpty()) << scenario;
        // Earlier critical lines may come first; the drop is logged last.
        EXPECT_TRUE(critical.last().startsWith("Dropping the LDAP connection: ")) << scenario;
    }
}

TEST(LdapClient, RepliesBeforeAServerCloseStillCount)
{
    // The peer sends two entries and the done message, then closes at once.
    ScriptServer server("closeafter");
    ASSERT_NE(server.port(), 0);
    auto client = boundClient(server);
    LogCapture log;
    LdapSearchResults* search = client->search(everyone());
    // Waits for the close, not for the search: the replies sent before it must already have ended
    // the search, which the close then leaves alone.
    ASSERT_TRUE(waitUntil([&] { return client->state() == LdapClient::Disconnected; }));
    EXPECT_EQ(search->state(), LdapSearchResults::Finished);
    EXPECT_EQ(search->entries().size(), 2);
    EXPECT_TRUE(search->result().isSuccess());
}

TEST(LdapClient, MessageIdsWrapAfterTheLargest)
{
    ScriptServer server("plain");
    ASSERT_NE(server.port(), 0);
    auto client = newClient();
    ASSERT_TRUE(connectClient(*client, server.port()));
    // The largest int: the bind uses it, and the next id wraps to 1, never to 0 or a negative
    // number.
    client->setNextMessageId(2147483647);
    ASSERT_EQ(bindClient(*client, "", ""), LdapClient::Bound);
    EXPECT_EQ(client->nextMessageId(), 1);
}

} // namespace
