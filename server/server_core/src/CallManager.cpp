#include "CallManager.h"

#include "CallAcceptedEvent.h"
#include "CallEndedEvent.h"
#include "HalvetServer.h"
#include "IncomingCallEvent.h"
#include "IncomingCallPushNotification.h"
#include "PushNotificationSender.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "UserSession.h"
#include "UserSessionPool.h"
#include "green_timer/GreenTimer.h"

#include <QDebug>

using namespace client_server_protocol;

namespace {

QString hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

} // namespace

CallManager::CallManager(HalvetServer* server)
    : QObject(server)
    , m_server(server)
{
    m_timer = new GreenTimer(this);
    m_timer->setInterval(kTickIntervalMillis);
    connect(m_timer, &GreenTimer::timeout, this, &CallManager::tick);
    m_timer->start();
}

CallManager::~CallManager() = default;

void CallManager::setClock(MillisClock::Source utcSource)
{
    m_clock.setSource(std::move(utcSource));
}

void CallManager::setTimerActive(bool isActive)
{
    if (isActive)
        m_timer->start();
    else
        m_timer->stop();
}

qint64 CallManager::nowMillis() const
{
    return m_clock.nowMillis();
}

const Call* CallManager::callByCallId(const QByteArray& callId) const
{
    for (const Call& call : m_calls) {
        if (call.callId == callId)
            return &call;
    }
    return nullptr;
}

Call* CallManager::findCall(const QByteArray& callId)
{
    for (Call& call : m_calls) {
        if (call.callId == callId)
            return &call;
    }
    return nullptr;
}

TcpConnection* CallManager::tcpConnectionByUserSessionId(const QByteArray& userSessionId) const
{
    const TcpConnectionList connections
        = m_server->tcpConnectionPool()->tcpConnectionsByUserSessionId(userSessionId);
    return connections.isEmpty() ? nullptr : connections.first();
}

bool CallManager::isSessionAlive(const QByteArray& userSessionId) const
{
    return m_server->userSessionPool()->userSessionByUserSessionId(userSessionId) != nullptr;
}

bool CallManager::sendIncomingCallEvent(const Call& call, UserSession* session)
{
    TcpConnection* connection = tcpConnectionByUserSessionId(session->userSessionId());
    if (!connection)
        return sendIncomingCallPushNotification(call, session);
    connection->sendToClient(IncomingCallEvent(call.callId, call.roomId, call.caller.userId));
    qDebug() << "Incoming call event sent"
             << "\n  callId: " << hex(call.callId) << "\n  caller: " << call.caller.userId
             << ", session: " << hex(call.caller.userSessionId) << "\n  callee: " << call.callee.userId
             << ", session: " << hex(session->userSessionId()) << "\n";
    return true;
}

bool CallManager::sendIncomingCallPushNotification(const Call& call, UserSession* session)
{
    const QString token = session->pushDeviceToken();
    if (token.isEmpty())
        return false;
    PushNotificationSender* sender = m_server->pushNotificationSender();
    // Without a sender nothing can wake the device, so it was not reached.
    if (!sender)
        return false;
    sender->sendIncomingCallPushNotification(IncomingCallPushNotification::build(session->clientType(),
        m_server->engine(), token, call.callId, call.roomId, call.caller.userId, call.callee.userId,
        session->isClientSignedByProductionCertificate(), session->pushNotificationEncryptionKey()));
    return true;
}

bool CallManager::sendCallAcceptedEvent(const Call& call)
{
    TcpConnection* connection = tcpConnectionByUserSessionId(call.caller.userSessionId);
    if (!connection)
        return false;
    connection->sendToClient(CallAcceptedEvent(call.callId));
    qDebug() << "Call accepted event sent"
             << "\n  callId: " << hex(call.callId) << "\n  caller: " << call.caller.userId
             << ", session: " << hex(call.caller.userSessionId) << "\n  callee: " << call.callee.userId
             << "\n";
    return true;
}

void CallManager::sendCallEndedEvent(
    const QByteArray& userSessionId, const QByteArray& callId, CallEndReason reason)
{
    TcpConnection* connection = tcpConnectionByUserSessionId(userSessionId);
    if (!connection) {
        qWarning() << "Unable to send CallEndedEvent (connection not found)"
                   << "\n  callId:  " << hex(callId) << "\n  reason:  " << reason.name()
                   << "\n  session: " << hex(userSessionId) << "\n";
        return;
    }
    connection->sendToClient(CallEndedEvent(callId, reason));
    qDebug() << "Call ended event sent"
             << "\n  callId:  " << hex(callId) << "\n  reason:  " << reason.name()
             << "\n  session: " << hex(userSessionId) << "\n";
}

bool CallManager::startCall(
    UserSession* callerSession, const QByteArray& callId, qint64 roomId, qint64 calleeUserId)
{
    qDebug() << "Start call request received"
             << "\n  callId: " << hex(callId) << "\n  caller: " << callerSession->userId()
             << ", session: " << hex(callerSession->userSessionId()) << "\n  callee: " << calleeUserId
             << "\n";

    // An ended call waits for the tick to go; its id is free again. A live
    // one keeps its id: a second call under it would be missed by every
    // lookup, and its events would reach the first call's parties.
    m_calls.removeIf([&](const Call& call) { return call.callId == callId && call.state == Call::Ended; });
    if (findCall(callId)) {
        qWarning() << "Call id already in use"
                   << "\n  callId: " << hex(callId) << "\n";
        return false;
    }

    Call call;
    call.callId = callId;
    call.startTimeUtcMillis = nowMillis();
    call.state = Call::Ringing;
    call.roomId = roomId;
    call.caller = { callerSession->userId(), callerSession->userSessionId() };
    call.callee = { calleeUserId, QByteArray() };

    bool isReached = false;
    for (UserSession* calleeSession : m_server->userSessionPool()->userSessionsByUserId(calleeUserId)) {
        if (sendIncomingCallEvent(call, calleeSession))
            isReached = true;
    }
    if (isReached)
        m_calls.append(call);
    return isReached;
}

bool CallManager::acceptCall(UserSession* session, const QByteArray& callId)
{
    qDebug() << "Accept call request received"
             << "\n  callId: " << hex(callId) << "\n  callee: " << session->userId()
             << ", session: " << hex(session->userSessionId()) << "\n";

    Call* call = findCall(callId);
    if (!call)
        return false;
    // Only the callee takes the call; anybody else who learnt the id
    // changes nothing.
    if (session->userId() != call->callee.userId) {
        qWarning() << "Call accept refused (not the callee)"
                   << "\n  callId: " << hex(callId) << "\n  userId: " << session->userId() << "\n";
        return false;
    }
    if (call->state == Call::Ringing) {
        if (!sendCallAcceptedEvent(*call)) {
            call->state = Call::Ended;
            return false;
        }
        for (UserSession* other : m_server->userSessionPool()->userSessionsByUserId(session->userId())) {
            if (other != session)
                sendCallEndedEvent(other->userSessionId(), call->callId, CallEndReason::AnsweredElsewhere);
        }
        call->state = Call::Accepted;
        call->callee.userSessionId = session->userSessionId();
        return true;
    }
    // A repeat from the session that took the call is harmless; another
    // session of the callee was told AnsweredElsewhere already.
    return call->state == Call::Accepted && call->callee.userSessionId == session->userSessionId();
}

void CallManager::endCall(UserSession* session, const QByteArray& callId)
{
    qDebug() << "End call command received"
             << "\n  callId: " << hex(callId) << "\n  userId: " << session->userId()
             << ", session: " << hex(session->userSessionId()) << "\n";

    Call* call = findCall(callId);
    if (!call) {
        qDebug() << "Call not found"
                 << "\n  callId: " << hex(callId) << "\n";
        return;
    }
    const bool isCaller = session->userId() == call->caller.userId;
    if (!isCaller && session->userId() != call->callee.userId) {
        qWarning() << "Call end refused (neither caller nor callee)"
                   << "\n  callId: " << hex(callId) << "\n  userId: " << session->userId() << "\n";
        return;
    }
    // Copies: the senders below may run code that changes the list.
    const QByteArray id = call->callId;
    switch (call->state) {
    case Call::Ringing: {
        const CallParty caller = call->caller;
        const qint64 calleeUserId = call->callee.userId;
        call->state = Call::Ended;
        UserSessionPool* pool = m_server->userSessionPool();
        if (isCaller) {
            for (UserSession* calleeSession : pool->userSessionsByUserId(calleeUserId))
                sendCallEndedEvent(calleeSession->userSessionId(), id, CallEndReason::Canceled);
        } else {
            for (UserSession* other : pool->userSessionsByUserId(session->userId())) {
                if (other != session)
                    sendCallEndedEvent(other->userSessionId(), id, CallEndReason::DeclinedElsewhere);
            }
            sendCallEndedEvent(caller.userSessionId, id, CallEndReason::Declined);
        }
        break;
    }
    case Call::Accepted: {
        const QByteArray otherSessionId = isCaller ? call->callee.userSessionId : call->caller.userSessionId;
        call->state = Call::Ended;
        sendCallEndedEvent(otherSessionId, id, CallEndReason::RemoteEnded);
        break;
    }
    case Call::Ended:
        break;
    }
}

void CallManager::tick()
{
    const qint64 now = nowMillis();
    // Unanswered calls first: the caller hears it, then every callee session.
    const QList<Call> calls = m_calls;
    for (const Call& call : calls) {
        if (call.state != Call::Ringing || now <= call.startTimeUtcMillis + kUnansweredAfterMillis)
            continue;
        m_calls.removeIf([&](const Call& c) { return c.callId == call.callId && c.state == Call::Ringing; });
        sendCallEndedEvent(call.caller.userSessionId, call.callId, CallEndReason::Unanswered);
        for (UserSession* calleeSession :
            m_server->userSessionPool()->userSessionsByUserId(call.callee.userId))
            sendCallEndedEvent(calleeSession->userSessionId(), call.callId, CallEndReason::Unanswered);
    }
    // An accepted call whose party's session has gone would stay for ever:
    // end it as that party would have.
    for (Call& call : m_calls) {
        if (call.state != Call::Accepted)
            continue;
        const bool callerAlive = isSessionAlive(call.caller.userSessionId);
        const bool calleeAlive = isSessionAlive(call.callee.userSessionId);
        if (callerAlive && calleeAlive)
            continue;
        call.state = Call::Ended;
        if (callerAlive)
            sendCallEndedEvent(call.caller.userSessionId, call.callId, CallEndReason::RemoteEnded);
        else if (calleeAlive)
            sendCallEndedEvent(call.callee.userSessionId, call.callId, CallEndReason::RemoteEnded);
    }
    m_calls.removeIf([](const Call& call) { return call.state == Call::Ended; });
}
