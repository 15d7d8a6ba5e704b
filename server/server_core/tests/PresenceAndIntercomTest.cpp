// Presence and intercom summaries over sessions and connections made by
// hand: who is told what, and when nothing is told.
#include "IntercomSummaryManager.h"
#include "PresenceStatusChangedEvent.h"
#include "PresenceStatusManager.h"
#include "ServerErrorEvent.h"
#include "SessionTestSupport.h"
#include "UserIntercomSummaryUpdatedEvent.h"

#include <QCoreApplication>

using namespace client_server_protocol;

namespace {

// Text of the ServerErrorEvent that received() sends to mark the end of each read. Only a message
// with this exact explanation ends the read.
const QString Marker = QStringLiteral("marker");

class PresenceTest : public session_test::SessionServerFixture
{
protected:
    // Administrator 1; users 2 and 3 share room 10; user 4 is in no room.
    void SetUp() override
    {
        SessionServerFixture::SetUp();
        startServer();
        addUser(1, true);
        addUser(2);
        addUser(3);
        addUser(4);
        addRoom(10, { 2, 3 });
    }

    PresenceStatusManager* presence() const { return m_server->presenceStatusManager(); }

    // Runs the pending zero-delay refreshes.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // What the client was sent (but session-info events) until a marker the
    // test sends now, so nothing more can be on its way.
    std::vector<std::unique_ptr<NetworkMessage>> received(session_test::Client& client)
    {
        // Settling first means that messages from pending refreshes are queued before the marker,
        // and so are read before it.
        settle();
        client.connection->sendToClient(ServerErrorEvent(Marker));
        std::vector<std::unique_ptr<NetworkMessage>> messages;
        for (;;) {
            std::unique_ptr<NetworkMessage> message = client.next();
            // A null message means the queue ran dry without the marker. The read is then reported
            // as failed and returns what it collected.
            if (!message) {
                ADD_FAILURE() << "no marker";
                return messages;
            }
            if (message->type() == NetworkMessageType::ServerErrorEvent
                && static_cast<const ServerErrorEvent&>(*message).explanation() == Marker)
                return messages;
            // Only presence and intercom events are kept; every other message before the marker is
            // dropped.
            if (message->type() == NetworkMessageType::PresenceStatusChangedEvent
                || message->type() == NetworkMessageType::UserIntercomSummaryUpdatedEvent)
                messages.push_back(std::move(message));
        }
    }

    // The presence events among them, each as "user:status".
    QStringList presenceEvents(session_test::Client& client)
    {
        QStringList texts;
        for (const auto& message : received(client)) {
            if (message->type() != NetworkMessageType::PresenceStatusChangedEvent)
                continue;
            const auto& event = static_cast<const PresenceStatusChangedEvent&>(*message);
            // One event can carry statuses of several users; each becomes one entry such as
            // "2:Away".
            for (auto it = event.presenceStatuses().cbegin(); it != event.presenceStatuses().cend(); ++it)
                texts.append(QStringLiteral("%1:%2").arg(it.key()).arg(it.value().name()));
        }
        return texts;
    }

    QList<UserIntercomSummary> intercomEvents(session_test::Client& client)
    {
        QList<UserIntercomSummary> summaries;
        for (const auto& message : received(client)) {
            if (message->type() == NetworkMessageType::UserIntercomSummaryUpdatedEvent)
                summaries.append(
                    static_cast<const UserIntercomSummaryUpdatedEvent&>(*message).userIntercomSummary());
        }
        return summaries;
    }

    static UserIntercomSummary summary(qint64 userId, FlatSet<qint64> receiveAudio,
        FlatSet<qint64> streamAudio, FlatSet<qint64> receiveCamera = {}, FlatSet<qint64> streamCamera = {})
    {
        return UserIntercomSummary(userId, receiveAudio, streamAudio, receiveCamera, streamCamera);
    }

    // A session with a connection, and the watchers: the administrator and
    // user 3.
    session_test::Client& watch(qint64 userId)
    {
        return connectClient(createSession(userId, ClientType::Windows)->userSessionId());
    }
};

TEST_F(PresenceTest, ALoginReachesAdministratorsAndRoomMatesOnce)
{
    session_test::Client& admin = watch(1);
    session_test::Client& mate = watch(3);
    session_test::Client& stranger = watch(4);
    // Drains what each watcher was sent while it was being set up, so later reads see only what
    // follows.
    received(admin);
    received(mate);
    received(stranger);

    UserSession* session = createSession(2, ClientType::Windows);
    // A session alone, without a connection, is away.
    EXPECT_EQ(presenceEvents(admin), QStringList { QStringLiteral("2:Away") });
    session_test::Client& own = connectClient(session->userSessionId());
    // The administrator already read "2:Away" above, so only Available is new to him. The mate had
    // not read since the session was created, so he sees both statuses.
    EXPECT_EQ(presenceEvents(admin), QStringList { QStringLiteral("2:Available") });
    EXPECT_EQ(
        presenceEvents(mate), (QStringList { QStringLiteral("2:Away"), QStringLiteral("2:Available") }));
    // User 4 shares no room with user 2 and is not an administrator, so he is told nothing.
    EXPECT_TRUE(presenceEvents(stranger).isEmpty());
    // Two refreshes in a row publish once.
    presence()->scheduleRefreshByUserId(2);
    presence()->scheduleRefreshByUserId(2);
    EXPECT_TRUE(presenceEvents(admin).isEmpty());
    EXPECT_EQ(presence()->finalPresenceStatus(2), PresenceStatus::Available);
    (void)own;
}

TEST_F(PresenceTest, IdleOrUnconnectedSessionsMakeAwayAndTheLastSessionOffline)
{
    session_test::Client& admin = watch(1);
    UserSession* phone = createSession(2, ClientType::Android, QStringLiteral("token"));
    session_test::Client& phoneClient = connectClient(phone->userSessionId());
    UserSession* desktop = createSession(2, ClientType::Windows);
    connectClient(desktop->userSessionId());
    received(admin);
    ASSERT_EQ(presence()->finalPresenceStatus(2), PresenceStatus::Available);

    // The phone loses its connection and keeps its session; the desktop
    // goes idle.
    delete phoneClient.connection.data();
    session_test::runDeferredDeletions();
    ASSERT_TRUE(pool()->userSessionByUserSessionId(phone->userSessionId()));
    // The desktop is still connected and not idle, so the status stays Available and nothing is
    // sent.
    EXPECT_TRUE(presenceEvents(admin).isEmpty());
    desktop->setIdleState(true);
    EXPECT_EQ(presenceEvents(admin), QStringList { QStringLiteral("2:Away") });
    desktop->setIdleState(false);
    EXPECT_EQ(presenceEvents(admin), QStringList { QStringLiteral("2:Available") });

    // Deleting both sessions sends one Offline event, with no Away in between.
    delete desktop;
    delete phone;
    EXPECT_EQ(presenceEvents(admin), QStringList { QStringLiteral("2:Offline") });
    EXPECT_EQ(presence()->finalPresenceStatus(2), PresenceStatus::Offline);
}

TEST_F(PresenceTest, AChosenStatusWinsWhileTheUserHasASession)
{
    session_test::Client& admin = watch(1);
    UserSession* session = createSession(2, ClientType::Windows);
    connectClient(session->userSessionId());
    received(admin);

    presence()->setPresenceStatus(2, PresenceStatus::BusyWorking);
    EXPECT_EQ(presenceEvents(admin), QStringList { QStringLiteral("2:BusyWorking") });
    // While a chosen status is set, neither going idle nor an intercom summary that listens in
    // room 10 changes what is published.
    session->setIdleState(true);
    session->setUserIntercomSummary(summary(2, { 10 }, {}));
    EXPECT_TRUE(presenceEvents(admin).isEmpty());

    // Back to the automatic statuses: listening on the intercom is a
    // meeting; watching a camera alone is not.
    presence()->setPresenceStatus(2, PresenceStatus::Available);
    session->setIdleState(false);
    // With Available chosen again and the desktop no longer idle, the listening summary set
    // earlier makes the status BusyMeeting.
    EXPECT_EQ(presenceEvents(admin), QStringList { QStringLiteral("2:BusyMeeting") });
    session->setUserIntercomSummary(summary(2, {}, {}, { 10 }, { 10 }));
    EXPECT_EQ(presenceEvents(admin), QStringList { QStringLiteral("2:Available") });
}

TEST_F(PresenceTest, QuestionsAboutUnknownUsersKeepNothing)
{
    const qsizetype before = presence()->entryCount();
    // Twenty thousand questions about unknown ids all answer Offline. Together with the set status
    // for id 5000, they must add no entry.
    for (qint64 id = 1000; id < 21000; ++id)
        ASSERT_EQ(presence()->finalPresenceStatus(id), PresenceStatus::Offline);
    presence()->setPresenceStatus(5000, PresenceStatus::Available);
    settle();
    EXPECT_EQ(presence()->entryCount(), before);
    // A user who leaves takes his published entry with him.
    UserSession* session = createSession(2, ClientType::Windows);
    connectClient(session->userSessionId());
    settle();
    // A connected session adds exactly one entry; deleting the session removes it again.
    EXPECT_EQ(presence()->entryCount(), before + 1);
    delete session;
    settle();
    EXPECT_EQ(presence()->entryCount(), before);
}

TEST_F(PresenceTest, IntercomSummariesMergeAcrossSessionsAndReachRoomMates)
{
    session_test::Client& admin = watch(1);
    session_test::Client& mate = watch(3);
    UserSession* desktop = createSession(2, ClientType::Windows);
    session_test::Client& own = connectClient(desktop->userSessionId());
    UserSession* phone = createSession(2, ClientType::Android, QStringLiteral("token"));
    connectClient(phone->userSessionId());
    received(admin);
    received(mate);
    received(own);

    desktop->setUserIntercomSummary(summary(2, { 5 }, {}));
    phone->setUserIntercomSummary(summary(2, {}, { 7 }));
    const UserIntercomSummary both = summary(2, { 5 }, { 7 });
    // The manager merges the two sessions: the desktop listens in 5 and the phone talks in 7, so
    // the merged summary has listen {5} and talk {7}.
    EXPECT_EQ(m_server->intercomSummaryManager()->userIntercomSummary(2), both);
    // Two events, one for each session's publication; only the second already holds both sets.
    const QList<UserIntercomSummary> seen = intercomEvents(mate);
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen.last(), both);
    EXPECT_EQ(intercomEvents(own).size(), 2);
    // Administrators outside the room are not told.
    EXPECT_TRUE(intercomEvents(admin).isEmpty());

    // The same summary again tells nobody; a closed phone session tells once.
    phone->setUserIntercomSummary(summary(2, {}, { 7 }));
    // The phone republishes an identical summary, so no event is sent.
    EXPECT_TRUE(intercomEvents(mate).isEmpty());
    delete phone;
    // After the phone session closes, the merged summary falls back to what the desktop alone
    // publishes.
    EXPECT_EQ(intercomEvents(mate), QList<UserIntercomSummary> { summary(2, { 5 }, {}) });
}

TEST_F(PresenceTest, AUserInNoRoomHearsOnlyHimself)
{
    session_test::Client& admin = watch(1);
    UserSession* first = createSession(4, ClientType::Windows);
    session_test::Client& own = connectClient(first->userSessionId());
    received(admin);
    received(own);
    first->setUserIntercomSummary(summary(4, { 10 }, {}));
    EXPECT_EQ(intercomEvents(own), QList<UserIntercomSummary> { summary(4, { 10 }, {}) });
    EXPECT_TRUE(intercomEvents(admin).isEmpty());
    // With no session the summary is empty, not null.
    const UserIntercomSummary none = m_server->intercomSummaryManager()->userIntercomSummary(3);
    EXPECT_FALSE(none.isNull());
    EXPECT_TRUE(none.roomIdsToReceiveAudioFrom().isEmpty());
}

} // namespace
