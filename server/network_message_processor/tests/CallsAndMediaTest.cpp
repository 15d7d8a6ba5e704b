// Calls, camera and screen frames, key frames, remote control, intercom and
// nudges, each run through the processor on loopback connections, with a
// push sender that records what it is handed.
#include "AcceptCallRequest.h"
#include "CallAcceptedEvent.h"
#include "CallEndedEvent.h"
#include "CallManager.h"
#include "EndCallRequest.h"
#include "IncomingCallEvent.h"
#include "IncomingCallPushNotification.h"
#include "KeyFrameForScreenSharingRequiredEvent.h"
#include "KeyFrameForScreenSharingRequiredRequest.h"
#include "LogCapture.h"
#include "NudgeEvent.h"
#include "NudgePushNotification.h"
#include "ProcessorTestSupport.h"
#include "PushNotificationSender.h"
#include "RemoteControlEnabledEvent.h"
#include "RoomEngine.h"
#include "ScreenVideoFrameEvent.h"
#include "SendNudgeRequest.h"
#include "SendScreenVideoFrameRequest.h"
#include "SetRemoteControlEnabledRequest.h"
#include "SetUserIntercomSummaryRequest.h"
#include "StartCallRequest.h"
#include "SvcVideoFrameEvent.h"
#include "SvcVideoFrameEventConfirmationCommand.h"
#include "TextMessagePushNotification.h"
#include "TransmitSvcVideoFrameRequest.h"
#include "TransmitVideoFrameRequest.h"
#include "UserIntercomSummariesRequest.h"
#include "UserIntercomSummariesResponse.h"
#include "UserIntercomSummaryUpdatedEvent.h"
#include "VideoFrameEvent.h"
#include "enums/PermissionState.h"
#include "permissions/RoomPermissions.h"
#include "video/HalvetVideoFrame.h"
#include "video/SvcVideoFrame.h"

#include <array>
#include <map>

#include <QDateTime>

using namespace client_server_protocol;
using processor_test::Messages;

namespace {

// Records each incoming-call push and each nudge push it is handed, in order, so tests can count
// them and read their fields; text-message pushes are taken and dropped, so nothing here can check
// them.
class RecordingPushSender : public PushNotificationSender
{
public:
    void sendIncomingCallPushNotification(const IncomingCallPushNotification& notification) override
    {
        // Appended in arrival order: the call table compares the running count with its callPushes
        // column, and the final checks read the first entry as the push of call 1.
        calls.append(notification);
    }
    void enqueueTextMessagePushNotification(const TextMessagePushNotification&) override { }
    void sendTextMessagePushNotification(const TextMessagePushNotification&) override { }
    void sendNudgePushNotification(const NudgePushNotification& notification) override
    {
        nudges.append(notification);
    }

    // Public so the tests read the recordings directly; nothing clears them, so counts grow over
    // the whole test.
    QList<IncomingCallPushNotification> calls;
    QList<NudgePushNotification> nudges;
};

// A call id as clients make them (16 bytes), told apart by its last byte.
QByteArray callId(int n)
{
    // Fifteen fixed filler bytes and then n, giving the 16-byte length clients use; callId(3) ends
    // in byte 3 and callLabel turns it back into "c3".
    return QByteArray(15, '\x5a') + char(n);
}

QString callLabel(const QByteArray& id)
{
    // The quint8 cast reads the last byte as 0 to 255, so a byte above 127 still prints as a
    // positive number; the id must not be empty.
    return QStringLiteral("c%1").arg(int(quint8(id.back())));
}

// What a client heard, one short line per message: the form the tables
// below write their expectations in.
QString describe(const NetworkMessage& message)
{
    // Only the events listed get short forms; everything else falls through to the response form
    // or, failing that, the message's own string.
    switch (message.type().value()) {
    case NetworkMessageType::IncomingCallEvent: {
        const auto& e = static_cast<const IncomingCallEvent&>(message);
        return QStringLiteral("ring %1 room %2 from %3")
            .arg(callLabel(e.callId()))
            .arg(e.roomId())
            .arg(e.callerUserId());
    }
    case NetworkMessageType::CallAcceptedEvent:
        return QStringLiteral("accepted ")
            + callLabel(static_cast<const CallAcceptedEvent&>(message).callId());
    case NetworkMessageType::CallEndedEvent: {
        const auto& e = static_cast<const CallEndedEvent&>(message);
        // The reason's name, such as "Canceled" or "AnsweredElsewhere", is what the call table
        // writes its endings in.
        return QStringLiteral("ended %1 %2").arg(callLabel(e.callId()), e.reason().name());
    }
    case NetworkMessageType::RemoteControlEnabledEvent: {
        const auto& e = static_cast<const RemoteControlEnabledEvent&>(message);
        // Ids are joined by commas without spaces, in the event's order; an empty grant prints as
        // "[]", as in "control by 1 room 3 []".
        QStringList ids;
        for (const qint64 id : e.enabledUserIds())
            ids.append(QString::number(id));
        return QStringLiteral("control by %1 room %2 [%3]")
            .arg(e.allowerUserId())
            .arg(e.roomId())
            .arg(ids.join(','));
    }
    case NetworkMessageType::VideoFrameEvent:
        return QStringLiteral("video from %1")
            .arg(static_cast<const VideoFrameEvent&>(message).senderUserId());
    case NetworkMessageType::ScreenVideoFrameEvent: {
        const auto& e = static_cast<const ScreenVideoFrameEvent&>(message);
        // The frame bytes are shown as Latin-1 text, so a test payload such as "f1" appears
        // unchanged at the end of the line.
        return QStringLiteral("screen room %1 from %2 %3")
            .arg(e.roomId())
            .arg(e.screenPublisherUserId())
            .arg(QString::fromLatin1(e.screenVideoFrameData()));
    }
    case NetworkMessageType::KeyFrameForScreenSharingRequiredEvent:
        return QStringLiteral("key frame room %1")
            .arg(static_cast<const KeyFrameForScreenSharingRequiredEvent&>(message).roomId());
    case NetworkMessageType::NudgeEvent: {
        const auto& e = static_cast<const NudgeEvent&>(message);
        return QStringLiteral("nudge room %1 from %2").arg(e.roomId()).arg(e.senderUserId());
    }
    default:
        break;
    }
    // A response prints as its type name followed by "ok" when its error code is NoError, and by
    // the error text otherwise, e.g. "AcceptCallResponse Network connection to the caller was
    // lost".
    if (message.isResponse()) {
        const auto& response = static_cast<const Response&>(message);
        return response.type().name() + QLatin1Char(' ')
            + (response.error().errorCode() == ResponseErrorCode::NoError ? QStringLiteral("ok")
                                                                          : response.error().errorText());
    }
    // The fallback for events without a short form; the key-frame refusal below is matched against
    // the start of this string.
    return message.toString();
}

class CallsAndMedia : public processor_test::ProcessorFixture
{
protected:
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        // Installed after the base set-up has made the server, so every push in a test reaches the
        // recorder.
        m_server->setPushNotificationSender(&m_pushes);
    }
    void TearDown() override
    {
        // Unset only when a server exists, and before the base teardown, so the server holds no
        // pointer to the recorder at the point where it is torn down.
        if (m_server)
            m_server->setPushNotificationSender(nullptr);
        ProcessorFixture::TearDown();
    }

    // A session with one connection, past its first UDP key.
    session_test::Client& connectedSession(qint64 userId, UserSession** session = nullptr)
    {
        // The session is made first and the connection then opened under its id; the wait is an
        // EXPECT, so a timeout is reported but the test goes on.
        UserSession* s = createSession(userId, ClientType::Windows);
        session_test::Client& client = connectClient(s->userSessionId());
        EXPECT_TRUE(server_test::waitUntil([&] { return !s->udpCryptKey().isEmpty(); }));
        if (session)
            *session = s;
        // Drains what the connection has heard so far, such as the key event, so the first heard()
        // of a test starts from nothing.
        repliesSoFar(client);
        return client;
    }

    // Drains every message waiting for the client and describes it, leaving out intercom summary
    // updates and UDP key changes, which arrive around declarations and new sessions.
    QStringList heard(session_test::Client& client)
    {
        QStringList lines;
        for (const auto& message : repliesSoFar(client)) {
            // Summary updates follow every declaration; the intercom tests
            // read them on their own.
            if (message->type() != NetworkMessageType::UserIntercomSummaryUpdatedEvent
                && message->type() != NetworkMessageType::UdpCryptKeyChangedEvent)
                lines.append(describe(*message));
        }
        return lines;
    }

    // Replaces the room's specific permissions with a fresh set in which only key 15 is denied, so
    // any earlier specific permissions of the room are lost; the room is rewritten with times 1
    // and 1.
    void setRoomTalkDenied(qint64 roomId)
    {
        const Room room = engine()->roomEngine()->roomById(roomId);
        RoomProperties properties = room.properties();
        RoomPermissions permissions;
        permissions.setStateOfKey(15, PermissionState::Denied); // intercom talk
        properties.setSpecificRoomPermissions(permissions);
        engine()->roomEngine()->updateRoom(
            Room(room.roomId(), room.roomType(), room.roomName(), properties, 1, 1));
    }

    RecordingPushSender m_pushes;
};

// The life of calls between user 1 (caller) and user 2 (callee, two desktop
// sessions and a phone without connection that has a token), with user 3
// knowing the call ids, as one table of steps. Every step names what each
// connection hears; a connection not named hears nothing.
TEST_F(CallsAndMedia, CallsFollowTheStateMachineAndOnlyTheirPartiesActOnThem)
{
    // User 4 is a room member who never gets a session, so a call to it finds no connection.
    for (qint64 id : { 1, 2, 3, 4 })
        addUser(id);
    addRoom(10, { 1, 2, 3, 4 });
    // The manager's clock reads this local through the capture, so each Advance step moves time by
    // adding to it.
    qint64 now = QDateTime::currentMSecsSinceEpoch();
    m_server->callManager()->setClock([&] { return now; });
    // With the timer off, calls age and ended calls go away only at the explicit tick() of an
    // Advance step.
    m_server->callManager()->setTimerActive(false);

    // Indexes into clients; Count is the number of connections. A2 and A3 are extra sessions of
    // the caller, dropped in the table.
    enum Who
    {
        A,
        B1,
        B2,
        M,
        A2,
        A3,
        Count
    };
    std::array<session_test::Client*, Count> clients {};
    clients[A] = &connectedSession(1);
    clients[B1] = &connectedSession(2);
    clients[B2] = &connectedSession(2);
    clients[M] = &connectedSession(3);
    clients[A2] = &connectedSession(1);
    clients[A3] = &connectedSession(1);
    // A second-user Android session with a device token and no connection: it can only be reached
    // by push, and each call rung to user 2 adds one push.
    pool()->createUserSession(2, UserSession::generateUserSessionId(), ClientType::Android,
        QStringLiteral("phone-token"), QString(), QByteArray("key"), true);

    enum Action
    {
        Start,
        Accept,
        End,
        Drop,
        Advance
    };
    // callPushes is cumulative; keptCalls is the size of the manager's call list, which keeps
    // ended calls until a tick. For example, after "start a third" it is 2, since call 2 was
    // declined but not ticked away.
    const struct
    {
        const char* step;
        Who who;
        Action action;
        int call; // call number; the milliseconds for Advance
        qint64 callee;
        std::map<Who, QStringList> expected;
        int callPushes; // in all, so far
        int keptCalls; // ended ones too, until a tick
    } steps[] = {
        { "start rings every callee session", A, Start, 1, 2,
            { { A, { "StartCallResponse ok" } }, { B1, { "ring c1 room 10 from 1" } },
                { B2, { "ring c1 room 10 from 1" } } },
            1, 1 },
        { "caller cancels", A, End, 1, 0,
            { { A, { "EndCallResponse ok" } }, { B1, { "ended c1 Canceled" } },
                { B2, { "ended c1 Canceled" } } },
            1, 1 },
        { "the tick drops the ended call", A, Advance, 1000, 0, {}, 1, 0 },
        { "start again", A, Start, 2, 2,
            { { A, { "StartCallResponse ok" } }, { B1, { "ring c2 room 10 from 1" } },
                { B2, { "ring c2 room 10 from 1" } } },
            2, 1 },
        { "callee declines", B1, End, 2, 0,
            { { B1, { "EndCallResponse ok" } }, { B2, { "ended c2 DeclinedElsewhere" } },
                { A, { "ended c2 Declined" } } },
            2, 1 },
        { "start a third", A, Start, 3, 2,
            { { A, { "StartCallResponse ok" } }, { B1, { "ring c3 room 10 from 1" } },
                { B2, { "ring c3 room 10 from 1" } } },
            3, 2 },
        { "a third user cannot accept", M, Accept, 3, 0,
            { { M, { "AcceptCallResponse Network connection to the caller was lost" } } }, 3, 2 },
        { "nor end", M, End, 3, 0, { { M, { "EndCallResponse ok" } } }, 3, 2 },
        { "nor start a call under its id", M, Start, 3, 4,
            { { M, { "StartCallResponse Call id already in use" } } }, 3, 2 },
        { "the callee accepts", B1, Accept, 3, 0,
            { { B1, { "AcceptCallResponse ok" } }, { A, { "accepted c3" } },
                { B2, { "ended c3 AnsweredElsewhere" } } },
            3, 2 },
        { "the accepting session may repeat", B1, Accept, 3, 0, { { B1, { "AcceptCallResponse ok" } } }, 3,
            2 },
        { "the other session may not", B2, Accept, 3, 0,
            { { B2, { "AcceptCallResponse Network connection to the caller was lost" } } }, 3, 2 },
        { "the caller hangs up", A, End, 3, 0,
            { { A, { "EndCallResponse ok" } }, { B1, { "ended c3 RemoteEnded" } } }, 3, 2 },
        { "a callee without sessions", A, Start, 4, 4,
            { { A, { "StartCallResponse No network connection to the callee" } } }, 3, 2 },
        { "ringing from a session that goes", A2, Start, 5, 2,
            { { A2, { "StartCallResponse ok" } }, { B1, { "ring c5 room 10 from 1" } },
                { B2, { "ring c5 room 10 from 1" } } },
            4, 3 },
        { "the caller's connection goes", A2, Drop, 0, 0, {}, 4, 3 },
        { "an accept then finds no caller", B2, Accept, 5, 0,
            { { B2, { "AcceptCallResponse Network connection to the caller was lost" } } }, 4, 3 },
        { "nobody answers for 60000 ms", A, Start, 6, 2,
            { { A, { "StartCallResponse ok" } }, { B1, { "ring c6 room 10 from 1" } },
                { B2, { "ring c6 room 10 from 1" } } },
            5, 4 },
        { "exactly 60000 ms still rings", A, Advance, 60000, 0, {}, 5, 1 },
        { "one more and it ends", A, Advance, 1, 0,
            { { A, { "ended c6 Unanswered" } }, { B1, { "ended c6 Unanswered" } },
                { B2, { "ended c6 Unanswered" } } },
            5, 0 },
        { "an accepted call", A3, Start, 7, 2,
            { { A3, { "StartCallResponse ok" } }, { B1, { "ring c7 room 10 from 1" } },
                { B2, { "ring c7 room 10 from 1" } } },
            6, 1 },
        { "is accepted", B2, Accept, 7, 0,
            { { B2, { "AcceptCallResponse ok" } }, { A3, { "accepted c7" } },
                { B1, { "ended c7 AnsweredElsewhere" } } },
            6, 1 },
        { "whose caller's session ends", A3, Drop, 0, 0, {}, 6, 1 },
        { "ends at the tick for the other party", A, Advance, 1000, 0, { { B2, { "ended c7 RemoteEnded" } } },
            6, 0 },
    };
    // Every request uses id 7; only the call number, room 10 and the callee vary.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        session_test::Client& actor = *clients[s.who];
        switch (s.action) {
        case Start:
            deliver(actor, StartCallRequest(7, callId(s.call), 10, s.callee));
            break;
        case Accept:
            deliver(actor, AcceptCallRequest(7, callId(s.call)));
            break;
        case End:
            deliver(actor, EndCallRequest(7, callId(s.call)));
            break;
        case Drop:
            // Deleting the connection and running the deferred deletions is what lets the server
            // see the drop within the same step.
            delete actor.connection.data();
            session_test::runDeferredDeletions();
            break;
        case Advance:
            // Time moves by the step's call field, then one tick runs. From 4 kept calls, the
            // 60000 ms advance drops ended calls 2, 3 and 5 and leaves ringing call 6 (1 kept);
            // one more millisecond ends call 6 as Unanswered and drops it in the same tick (0
            // kept).
            now += s.call;
            m_server->callManager()->tick();
            break;
        }
        for (int who = 0; who < Count; ++who) {
            // A dropped client's connection reads null after its deletion, so it is skipped rather
            // than read.
            if ((who == A2 || who == A3) && !clients[who]->connection)
                continue;
            const auto it = s.expected.find(Who(who));
            // A client missing from the step's map must have heard nothing, so every step checks
            // every live connection.
            EXPECT_EQ(heard(*clients[who]), it == s.expected.end() ? QStringList() : it->second)
                << "client " << who;
        }
        EXPECT_EQ(m_pushes.calls.size(), s.callPushes);
        EXPECT_EQ(m_server->callManager()->calls().size(), s.keptCalls);
    }
    // The phone rang by push, to its client token (an Android session), with
    // the call's details.
    ASSERT_FALSE(m_pushes.calls.isEmpty());
    // The first push came from the first step; later steps add one each time user 2 is rung, which
    // the callPushes column tracks.
    const IncomingCallPushNotification& push = m_pushes.calls.first();
    EXPECT_EQ(push.deviceToken(), QStringLiteral("phone-token"));
    EXPECT_EQ(push.callId(), callId(1));
    EXPECT_EQ(push.callerUserId(), 1);
    EXPECT_EQ(push.calleeUserId(), 2);
    EXPECT_EQ(push.roomId(), 10);
    EXPECT_EQ(push.encryptionKey(), QByteArray("key"));
    EXPECT_TRUE(push.isClientSignedByProductionCertificate());
}

TEST_F(CallsAndMedia, CallLinesNameTheCallAndItsParties)
{
    addUser(1);
    addUser(2);
    addRoom(10, { 1, 2 });
    UserSession* caller = nullptr;
    UserSession* callee = nullptr;
    session_test::Client& a = connectedSession(1, &caller);
    connectedSession(2, &callee);
    LogCapture log;
    // A two-byte call id, unlike the 16 of the table, shown in the log as its hex form "0102".
    deliver(a, StartCallRequest(7, QByteArray::fromHex("0102"), 10, 2));
    deliver(a, EndCallRequest(8, QByteArray::fromHex("0102")));
    // Session ids appear in the log as hex, so the expected lines are built from each session's
    // own id.
    const QString callerHex = QString::fromLatin1(caller->userSessionId().toHex());
    const QString calleeHex = QString::fromLatin1(callee->userSessionId().toHex());
    const QStringList debug = log.texts(QtDebugMsg);
    // The whole debug line must match, including the spaces around each field and the trailing
    // newline; on failure all debug lines are printed joined by '|'.
    EXPECT_TRUE(debug.contains(
        QStringLiteral("Incoming call event sent \n  callId:  \"0102\" \n  caller:  1 , session:  \"")
        + callerHex + QStringLiteral("\" \n  callee:  2 , session:  \"") + calleeHex
        + QStringLiteral("\" \n")))
        << debug.join(QLatin1Char('|')).toStdString();
    // The caller ending an unanswered call logs the callee's session with the reason Canceled.
    EXPECT_TRUE(debug.contains(
        QStringLiteral("Call ended event sent \n  callId:   \"0102\" \n  reason:   \"Canceled\" "
                       "\n  session:  \"")
        + calleeHex + QStringLiteral("\" \n")))
        << debug.join(QLatin1Char('|')).toStdString();
}

// Remote control through the request, as the allower's session sets it.
TEST_F(CallsAndMedia, RemoteControlGrantsReachTheUsersGivenAndTaken)
{
    for (qint64 id : { 1, 5, 7 })
        addUser(id);
    addRoom(3, { 1, 5, 7 });
    session_test::Client& allower = connectedSession(1);
    session_test::Client& five = connectedSession(5);
    session_test::Client& seven = connectedSession(7);
    // A user hears an event only when its own grant changes: in "7 only", 5 loses its grant and
    // hears "[]" while 7 hears "[7]"; repeating the same set sends nothing to either, yet the
    // allower always gets its response.
    const struct
    {
        const char* step;
        QList<qint64> enabled;
        QStringList toFive;
        QStringList toSeven;
    } steps[] = {
        { "5 and 7", { 5, 7 }, { "control by 1 room 3 [5,7]" }, { "control by 1 room 3 [5,7]" } },
        { "7 only", { 7 }, { "control by 1 room 3 []" }, { "control by 1 room 3 [7]" } },
        { "7 again", { 7 }, {}, {} },
        { "none", {}, {}, { "control by 1 room 3 []" } },
        { "none again", {}, {}, {} },
        { "5", { 5 }, { "control by 1 room 3 [5]" }, {} },
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        deliver(allower, SetRemoteControlEnabledRequest(4, 3, s.enabled));
        EXPECT_EQ(heard(allower), QStringList { QStringLiteral("SetRemoteControlEnabledResponse ok") });
        EXPECT_EQ(heard(five), s.toFive);
        EXPECT_EQ(heard(seven), s.toSeven);
    }
    // 5 signs in on a new device: both his connections hear of the grant.
    // The connection first: making it runs the event loop.
    const QByteArray newDevice = UserSession::generateUserSessionId();
    // This connection's id is the new session's id, so the session created on the next line is
    // found through it.
    session_test::Client& fiveAgain = connectClient(newDevice);
    pool()->createUserSession(5, newDevice, ClientType::Android, QString(), QString(), QByteArray(), false);
    // Each of 5's connections hears the current grant "[5]" on the new session, with other
    // messages skipped until it comes.
    for (session_test::Client* client : { &five, &fiveAgain }) {
        // Behind the new session's key, which comes on the same turn.
        std::unique_ptr<NetworkMessage> event = client->next();
        while (event && event->type() != NetworkMessageType::RemoteControlEnabledEvent)
            event = client->next();
        // Stops the test if a connection's stream ran out before any grant event.
        ASSERT_TRUE(event);
        EXPECT_EQ(describe(*event), QStringLiteral("control by 1 room 3 [5]"));
    }
    // The allower's session ends: the grant is withdrawn.
    delete allower.connection.data();
    session_test::runDeferredDeletions();
    // Checked with contains, since the drop can bring other messages along with the withdrawal.
    for (session_test::Client* client : { &five, &fiveAgain })
        EXPECT_TRUE(heard(*client).contains(QStringLiteral("control by 1 room 3 []")));
}

// Room A (20) and room B (21); user 1 streams to A. User 2 watches A from
// two sessions, user 3 shares B with 1 and watches only B, user 4 watches A
// but declares nothing to stream.
TEST_F(CallsAndMedia, CameraFramesReachTheWatchersOfTheStreamedRoomsOnly)
{
    for (qint64 id : { 1, 2, 3, 4 })
        addUser(id);
    addRoom(20, { 1, 2, 4 });
    addRoom(21, { 1, 3 });
    UserSession* streamer = nullptr;
    UserSession* w1 = nullptr;
    UserSession* w2 = nullptr;
    UserSession* other = nullptr;
    UserSession* four = nullptr;
    session_test::Client& s = connectedSession(1, &streamer);
    session_test::Client& c1 = connectedSession(2, &w1);
    session_test::Client& c2 = connectedSession(2, &w2);
    session_test::Client& c3 = connectedSession(3, &other);
    session_test::Client& c4 = connectedSession(4, &four);
    // Sets the summary on the session directly, without a request, so no permission filtering
    // runs; the first two sets stay empty, then the rooms watched and the rooms streamed.
    const auto declare = [](UserSession* session, FlatSet<qint64> watch, FlatSet<qint64> stream) {
        session->setUserIntercomSummary(UserIntercomSummary(session->userId(), {}, {}, watch, stream));
    };
    declare(streamer, { 20, 21 }, { 20 });
    declare(w1, { 20 }, {});
    declare(w2, { 20 }, {});
    declare(other, { 21 }, {});
    declare(four, { 21 }, {});
    // Drains the summary updates and anything else the declarations produced, so the frame checks
    // start empty.
    for (session_test::Client* c : { &s, &c1, &c2, &c3, &c4 })
        heard(*c);

    const HalvetVideoFrame frame(
        VideoCodingFormat::H264, "data", 0, true, 1, 2, 3, QSize(1, 90000), QByteArray());
    const SvcVideoFrame svc(7, true,
        { SvcVideoFrameLayer(QSize(2, 2), 0, "l1"), SvcVideoFrameLayer(QSize(4, 4), 0, "l2") }, QSize(4, 4));
    // The third settings flag is the echo: with it the streamer hears its own two frames before
    // its two responses, giving 4 lines beginning "video from 1"; without it only the 2 responses.
    for (const bool echo : { false, true }) {
        SCOPED_TRACE(echo);
        streamer->setUserSessionSettings(UserSessionSettings(false, false, echo));
        deliver(s, TransmitVideoFrameRequest(9, frame));
        deliver(s, TransmitSvcVideoFrameRequest(10, svc));
        const QStringList sent = heard(s);
        EXPECT_EQ(sent.first(),
            echo ? QStringLiteral("video from 1") : QStringLiteral("TransmitVideoFrameResponse ok"));
        EXPECT_EQ(sent.size(), echo ? 4 : 2) << sent.join(QLatin1Char('|')).toStdString();
        // Both sessions of user 2 receive the plain frame and then the layered one, in that order,
        // equal to what was sent.
        for (session_test::Client* c : { &c1, &c2 }) {
            std::unique_ptr<VideoFrameEvent> video = nextAs<VideoFrameEvent>(*c);
            ASSERT_TRUE(video);
            EXPECT_EQ(video->videoFrame(), frame);
            std::unique_ptr<SvcVideoFrameEvent> layered = nextAs<SvcVideoFrameEvent>(*c);
            ASSERT_TRUE(layered);
            EXPECT_EQ(layered->senderUserId(), 1);
            EXPECT_EQ(layered->svcVideoFrame(), svc);
        }
        // User 3 watches only room 21, which 1 does not stream to, and user 4 is declared as
        // watching only room 21, so neither hears a frame.
        EXPECT_EQ(heard(c3), QStringList());
        EXPECT_EQ(heard(c4), QStringList());
    }
    // Streaming stopped: nobody.
    declare(streamer, { 20 }, {});
    for (session_test::Client* c : { &s, &c1, &c2 })
        heard(*c);
    deliver(s, TransmitVideoFrameRequest(11, frame));
    EXPECT_EQ(heard(s), QStringList { QStringLiteral("TransmitVideoFrameResponse ok") });
    EXPECT_EQ(heard(c1), QStringList());
}

TEST_F(CallsAndMedia, ScreenFramesAndKeyFramesStayInTheRoom)
{
    for (qint64 id : { 1, 2, 3 })
        addUser(id);
    addRoom(20, { 1, 2 });
    UserSession* publisher = nullptr;
    session_test::Client& p = connectedSession(1, &publisher);
    session_test::Client& p2 = connectedSession(1);
    session_test::Client& member = connectedSession(2);
    session_test::Client& outsider = connectedSession(3);

    // The publisher's other session and the room member hear the frame; user 3, not in room 20,
    // does not.
    deliver(p, SendScreenVideoFrameRequest(3, 20, "f1"));
    EXPECT_EQ(heard(p), QStringList { QStringLiteral("SendScreenVideoFrameResponse ok") });
    EXPECT_EQ(heard(p2), QStringList { QStringLiteral("screen room 20 from 1 f1") });
    EXPECT_EQ(heard(member), QStringList { QStringLiteral("screen room 20 from 1 f1") });
    EXPECT_EQ(heard(outsider), QStringList());
    // The second settings flag makes the publisher hear its own screen frame, which arrives before
    // its response.
    publisher->setUserSessionSettings(UserSessionSettings(false, true, false));
    deliver(p, SendScreenVideoFrameRequest(4, 20, "f2"));
    EXPECT_EQ(heard(p),
        (QStringList {
            QStringLiteral("screen room 20 from 1 f2"), QStringLiteral("SendScreenVideoFrameResponse ok") }));

    // A member asks the publisher for a key frame: all his sessions hear it.
    // An outsider may not make anybody send key frames.
    heard(p2);
    heard(member);
    // Room 20 and publisher 1: every session of the publisher hears the key-frame event, the asker
    // only its response.
    deliver(member, KeyFrameForScreenSharingRequiredRequest(5, 20, 1));
    EXPECT_EQ(heard(member), QStringList { QStringLiteral("KeyFrameForScreenSharingRequiredResponse ok") });
    EXPECT_EQ(heard(p), QStringList { QStringLiteral("key frame room 20") });
    EXPECT_EQ(heard(p2), QStringList { QStringLiteral("key frame room 20") });
    deliver(outsider, KeyFrameForScreenSharingRequiredRequest(6, 20, 1));
    // Exactly one line reaches the outsider, and the publisher hears nothing from that request.
    const QStringList refused = heard(outsider);
    ASSERT_EQ(refused.size(), 1);
    // Its response carries no error: the refusal comes as a server error.
    EXPECT_TRUE(
        refused.first().startsWith(QStringLiteral("ServerErrorEvent[m_explanation=Permission denied")))
        << refused.first().toStdString();
    EXPECT_EQ(heard(p), QStringList());
}

TEST_F(CallsAndMedia, IntercomDeclarationsKeepOnlyPermittedUsesAndSummariesCoverRoomMates)
{
    for (qint64 id : { 1, 2, 3 })
        addUser(id);
    addRoom(20, { 1, 2 });
    addRoom(21, { 1, 2 });
    addRoom(22, { 3 });
    setRoomTalkDenied(21);
    UserSession* session = nullptr;
    session_test::Client& one = connectedSession(1, &session);
    connectedSession(1);
    session_test::Client& two = connectedSession(2);

    // The sets are all rooms, talk, watch and stream. Room 22 is dropped from the first because
    // user 1 is not in it, and room 21 from the talk set because talk is denied there, leaving the
    // expected summary below.
    deliver(one, SetUserIntercomSummaryRequest(3, { 20, 21, 22 }, { 20, 21 }, { 21 }, { 21 }));
    const Messages replies = repliesSoFar(one);
    ASSERT_FALSE(replies.empty());
    EXPECT_EQ(describe(*replies.back()), QStringLiteral("SetUserIntercomSummaryResponse ok"));
    // Talk is dropped in 21 only; room 22 is not his at all.
    const UserIntercomSummary expected(1, { 20, 21 }, { 20 }, { 21 }, { 21 });
    EXPECT_EQ(session->userIntercomSummary(), expected);
    // User 2 shares rooms with user 1, so its session is told of the filtered summary.
    std::unique_ptr<UserIntercomSummaryUpdatedEvent> update = nextAs<UserIntercomSummaryUpdatedEvent>(two);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->userIntercomSummary(), expected);

    deliver(two, UserIntercomSummariesRequest(4));
    Messages answers = repliesSoFar(two);
    ASSERT_FALSE(answers.empty());
    ASSERT_EQ(answers.back()->type(), NetworkMessageType::UserIntercomSummariesResponse);
    const auto& summaries = static_cast<const UserIntercomSummariesResponse&>(*answers.back());
    // The answer covers user 1 and user 2, who declared nothing and so has all sets empty; user 3
    // shares no room with user 2 and is left out.
    EXPECT_EQ(summaries.userIntercomSummaries(),
        (QList<UserIntercomSummary> { expected, UserIntercomSummary(2, {}, {}, {}, {}) }));
}

TEST_F(CallsAndMedia, NudgesReachMembersByEventAndTheirPhonesByPush)
{
    for (qint64 id : { 1, 2, 3 })
        addUser(id);
    addRoom(20, { 1, 2 });
    session_test::Client& sender = connectedSession(1);
    session_test::Client& member = connectedSession(2);
    session_test::Client& outsider = connectedSession(3);
    // Connectionless phone sessions with tokens for users 2 and 3; only the phone of a room member
    // gets a push.
    pool()->createUserSession(2, UserSession::generateUserSessionId(), ClientType::Android,
        QStringLiteral("phone-2"), QString(), QByteArray("k2"), false);
    pool()->createUserSession(3, UserSession::generateUserSessionId(), ClientType::Android,
        QStringLiteral("phone-3"), QString(), QByteArray("k3"), false);

    // User 3 is named but is not in room 20, so neither his connection nor his phone hears the
    // nudge, and the sender's response is still ok.
    deliver(sender, SendNudgeRequest(5, 20, { 2, 3 }));
    EXPECT_EQ(heard(sender), QStringList { QStringLiteral("SendNudgeResponse ok") });
    EXPECT_EQ(heard(member), QStringList { QStringLiteral("nudge room 20 from 1") });
    EXPECT_EQ(heard(outsider), QStringList());
    ASSERT_EQ(m_pushes.nudges.size(), 1);
    EXPECT_EQ(m_pushes.nudges[0].deviceToken(), QStringLiteral("phone-2"));
    EXPECT_EQ(m_pushes.nudges[0].roomId(), 20);
    // The push's userId is the sender (1), not the recipient, whose phone the device token names.
    EXPECT_EQ(m_pushes.nudges[0].userId(), 1);
}

} // namespace
