/*
 * Handles the real-time requests of a session. Call control is passed to the call manager, while
 * the frame, key-frame, remote-control and nudge handlers choose receiving sessions or connections
 * themselves and send events to them directly. Camera receivers come from the sessions' intercom
 * summaries: the rooms the sender streams to are compared with the rooms each candidate session
 * receives camera from. SetUserIntercomSummaryRequestHandler stores those summaries through the
 * permission filter. Handlers that need the requester's own session do nothing without one and
 * still answer without an error, except StartCall, which reports it.
 */
#include "CallAndMediaRequestHandlers.h"

#include "CallManager.h"
#include "Engine.h"
#include "HalvetServer.h"
#include "IntercomSummaryManager.h"
#include "KeyFrameForScreenSharingRequiredEvent.h"
#include "NudgeEvent.h"
#include "NudgePushNotification.h"
#include "PushNotificationSender.h"
#include "RemoteControlAccessKeeper.h"
#include "ScreenVideoFrameEvent.h"
#include "ServerPropertyEngine.h"
#include "SvcVideoFrameEvent.h"
#include "SvcVideoQualityManager.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "TcpConnectionSelector.h"
#include "TransmitSvcVideoFrameResponse.h"
#include "TransmitVideoFrameResponse.h"
#include "UserIntercomSummariesResponse.h"
#include "UserIntercomSummaryPermissionFilter.h"
#include "UserSession.h"
#include "UserSessionPool.h"
#include "UserToRoomRelationEngine.h"
#include "VideoFrameEvent.h"

#include <QDateTime>

#include <algorithm>

namespace network_message_processor_impl {

using namespace client_server_protocol;

namespace {

// Every error this file returns is text only, with no code.
ResponseError commonError(const QString& text)
{
    return ResponseError(text);
}

// Whether two ascending sets share an element: one merge walk.
bool sharesElement(const FlatSet<qint64>& a, const FlatSet<qint64>& b)
{
    // Both iterators only move forward, so the walk takes at most a.size() + b.size() steps. For a
    // = {1,4,9} and b = {2,4}: 1 < 2 advances i, then 4 > 2 advances j, then 4 == 4 returns true.
    auto i = a.begin();
    auto j = b.begin();
    while (i != a.end() && j != b.end()) {
        if (*i < *j)
            ++i;
        else if (*j < *i)
            ++j;
        else
            return true;
    }
    return false;
}

// The sessions that receive the sender's camera: the members' sessions of
// the rooms it streams to that watch one of those rooms, the sender itself
// only with video echo.
QList<UserSession*> cameraReceivers(HalvetServer* server, UserSession* sender)
{
    const FlatSet<qint64>& streamRooms = sender->userIntercomSummary().roomIdsToStreamCameraTo();
    QList<UserSession*> receivers;
    // A sender streaming to no room has no receivers, and the session pool is not queried.
    if (streamRooms.isEmpty())
        return receivers;
    const bool echo = sender->userSessionSettings().isVideoEchoEnabled();
    // Candidates are the sessions in the stream rooms. For stream rooms {3,7}, a candidate
    // receiving from {5,7} shares room 7 and is kept, while one receiving only from {4} is
    // dropped.
    for (UserSession* candidate : server->userSessionPool()->userSessionsByRoomIds(streamRooms.toList())) {
        if (candidate == sender && !echo)
            continue;
        if (sharesElement(candidate->userIntercomSummary().roomIdsToReceiveCameraFrom(), streamRooms))
            receivers.append(candidate);
    }
    return receivers;
}

// Delivery is per session, so a user with several sessions receives the event only on the chosen
// sessions' connections.
void sendToSessionConnections(HalvetServer* server, const UserSession* session, const NetworkMessage& message)
{
    for (TcpConnection* connection :
        server->tcpConnectionPool()->tcpConnectionsByUserSessionId(session->userSessionId()))
        connection->sendToClient(message);
}

} // namespace

Response* StartCallRequestHandler::handle()
{
    UserSession* session = userSession();
    if (!session)
        return new StartCallResponse(m_request.requestId(), commonError(QStringLiteral("Session not found")));
    CallManager* calls = server()->callManager();
    const Call* existing = calls->callByCallId(m_request.callId());
    // An id whose call has ended may be used again; only a call in any other state blocks it.
    if (existing && existing->state != Call::Ended)
        return new StartCallResponse(
            m_request.requestId(), commonError(QStringLiteral("Call id already in use")));
    // The call manager returns false when it reached none of the callee's sessions.
    if (!calls->startCall(session, m_request.callId(), m_request.roomId(), m_request.calleeUserId()))
        return new StartCallResponse(
            m_request.requestId(), commonError(QStringLiteral("No network connection to the callee")));
    return new StartCallResponse(m_request.requestId(), ResponseError());
}

Response* AcceptCallRequestHandler::handle()
{
    UserSession* session = userSession();
    // Without a session nothing is accepted, yet the reply carries no error.
    if (session && !server()->callManager()->acceptCall(session, m_request.callId()))
        return new AcceptCallResponse(
            m_request.requestId(), commonError(QStringLiteral("Network connection to the caller was lost")));
    return new AcceptCallResponse(m_request.requestId(), ResponseError());
}

Response* EndCallRequestHandler::handle()
{
    // Ending is best effort: the reply never reports whether a call was found.
    if (UserSession* session = userSession())
        server()->callManager()->endCall(session, m_request.callId());
    return new EndCallResponse(m_request.requestId(), ResponseError());
}

Response* TransmitVideoFrameRequestHandler::handle()
{
    if (UserSession* sender = userSession()) {
        const QList<UserSession*> receivers = cameraReceivers(server(), sender);
        // The event is built once and shared by all receivers, and only when there is at least one
        // receiver.
        if (!receivers.isEmpty()) {
            const VideoFrameEvent event(sender->userId(), m_request.videoFrame());
            for (UserSession* receiver : receivers)
                sendToSessionConnections(server(), receiver, event);
        }
    }
    return new TransmitVideoFrameResponse(m_request.requestId());
}

Response* TransmitSvcVideoFrameRequestHandler::handle()
{
    if (UserSession* sender = userSession()) {
        for (UserSession* receiver : cameraReceivers(server(), sender)) {
            // Each receiver gets its own event, because its quality manager decides which layers
            // of the frame it gets.
            SvcVideoFrameEvent event;
            receiver->svcVideoQualityManager()->prepareSvcVideoFrameEvent(
                sender, m_request.svcVideoFrame(), &event);
            // A null event means the manager admitted nothing for this receiver, so nothing is
            // sent.
            if (!event.isNull())
                sendToSessionConnections(server(), receiver, event);
        }
    }
    // The reply carries the server clock in UTC milliseconds, taken after all receivers were
    // served.
    return new TransmitSvcVideoFrameResponse(m_request.requestId(), QDateTime::currentMSecsSinceEpoch());
}

Response* SendScreenVideoFrameRequestHandler::handle()
{
    if (UserSession* sender = userSession()) {
        TcpConnectionList connections
            = TcpConnectionSelector(server()).tcpConnectionsByRoomId(m_request.roomId());
        if (!sender->userSessionSettings().isScreenSharingEchoEnabled())
            connections.removeAllByUserSessionId(sender->userSessionId());
        connections.sendToAll(
            ScreenVideoFrameEvent(m_request.roomId(), sender->userId(), m_request.screenVideoFrameData()));
    }
    return new SendScreenVideoFrameResponse(m_request.requestId(), ResponseError());
}

Response* KeyFrameForScreenSharingRequiredRequestHandler::handle()
{
    // No own session is required: the event goes to every connection of the publisher's user id.
    TcpConnectionSelector(server())
        .tcpConnectionsByUserId(m_request.screenPublisherUserId())
        .sendToAll(KeyFrameForScreenSharingRequiredEvent(m_request.roomId()));
    return new KeyFrameForScreenSharingRequiredResponse(m_request.requestId(), ResponseError());
}

Response* SetRemoteControlEnabledRequestHandler::handle()
{
    if (UserSession* session = userSession())
        session->remoteControlAccessKeeper()->setRemoteControlEnabled(
            m_request.roomId(), m_request.enabledUserIds());
    return new SetRemoteControlEnabledResponse(m_request.requestId(), ResponseError());
}

Response* SetUserIntercomSummaryRequestHandler::handle()
{
    if (UserSession* session = userSession()) {
        const UserIntercomSummary declared(session->userId(), FlatSet<qint64>(m_request.listenInRoomIds()),
            FlatSet<qint64>(m_request.talkToRoomIds()), FlatSet<qint64>(m_request.watchVideoInRoomIds()),
            FlatSet<qint64>(m_request.streamVideoToRoomIds()));
        // The permission filter runs before storing, so the session keeps only the rooms and uses
        // the requester may hold.
        session->setUserIntercomSummary(
            UserIntercomSummaryPermissionFilter::filter(server()->engine(), declared));
    }
    return new SetUserIntercomSummaryResponse(m_request.requestId(), ResponseError());
}

Response* UserIntercomSummariesRequestHandler::handle()
{
    const QList<qint64> userIds
        = server()->engine()->userToRoomRelationEngine()->userIdsSharingRoomsWithUser(userId());
    QList<UserIntercomSummary> summaries;
    summaries.reserve(userIds.size());
    // Summaries come from the intercom summary manager, not from sessions, and follow the order of
    // the user id list.
    for (const qint64 id : userIds)
        summaries.append(server()->intercomSummaryManager()->userIntercomSummary(id));
    return new UserIntercomSummariesResponse(m_request.requestId(), summaries);
}

Response* SendNudgeRequestHandler::handle()
{
    Engine* engine = server()->engine();
    const qint64 roomId = m_request.roomId();
    const QList<qint64> members = engine->userToRoomRelationEngine()->userIdsOfRoom(roomId);
    const QList<qint64>& nudged = m_request.userIds();
    for (const qint64 id : nudged) {
        // Membership is checked by binary search, so the member list is taken as ascending; named
        // users outside the room get no event.
        if (std::binary_search(members.cbegin(), members.cend(), id))
            TcpConnectionSelector(server()).tcpConnectionsByUserId(id).sendToAll(
                NudgeEvent(roomId, userId()));
    }

    PushNotificationSender* sender = server()->pushNotificationSender();
    // Without a push sender only the connection events above go out.
    if (sender) {
        const QByteArray serverId = engine->serverPropertyEngine()->halvetServerId();
        for (UserSession* session : server()->userSessionPool()->userSessionsByRoomIds({ roomId })) {
            // A session is skipped without a device token or when its user is not among the nudged
            // ids, which are also searched by binary search.
            if (session->clientDeviceToken().isEmpty()
                || !std::binary_search(nudged.cbegin(), nudged.cend(), session->userId()))
                continue;
            sender->sendNudgePushNotification(NudgePushNotification::build(session->clientType(), engine,
                session->clientDeviceToken(), serverId, userId(), roomId,
                session->isClientSignedByProductionCertificate(), session->pushNotificationEncryptionKey()));
        }
    }
    return new SendNudgeResponse(m_request.requestId(), ResponseError());
}

} // namespace network_message_processor_impl
