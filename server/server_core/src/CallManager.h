#pragma once

#include "CallEndReason.h"
#include "MillisClock.h"

#include <QByteArray>
#include <QList>
#include <QObject>

class GreenTimer;
class HalvetServer;
class TcpConnection;
class UserSession;

// One side of a call: the user and, once known, his session.
struct CallParty
{
    qint64 userId = 0;
    QByteArray userSessionId;
};

// A call between two users as the server keeps it: rung, then accepted or
// ended. A plain copyable value.
struct Call
{
    enum State : qint32
    {
        Ringing = 0,
        Accepted = 1,
        Ended = 2
    };

    QByteArray callId;
    qint64 startTimeUtcMillis = 0;
    State state = Ringing;
    qint64 roomId = 0;
    CallParty caller;
    // The session id stays empty until a session of the callee accepts.
    CallParty callee;
};

// Keeps the live calls between users and relays their signalling: rings
// every session of the callee (an event on a connected one, an incoming-call
// push to a mobile one without connection), tells the caller of an accept,
// tells either side of the end, and ends a call nobody answered within
// 60000 ms. Only the caller's and the callee's users act on a call: the call
// id travels in events and pushes, so knowing it grants nothing. A child of
// the server; nothing is stored. Main thread only.
class CallManager : public QObject
{
public:
    static constexpr qint64 kUnansweredAfterMillis = 60000;
    static constexpr qint64 kTickIntervalMillis = 1000;

    // Starts the 1000 ms tick at once.
    explicit CallManager(HalvetServer* server);
    ~CallManager() override;

    // Rings every session of the callee. True, and the call is kept, when at
    // least one was reached (event or push); every session is tried even
    // after a success. False, keeping nothing, when none was reached or when
    // a live call already has this id.
    bool startCall(UserSession* callerSession, const QByteArray& callId, qint64 roomId, qint64 calleeUserId);
    // Accepts a ringing call for a session of the callee: the caller is told,
    // the callee's other sessions hear AnsweredElsewhere. True when the call
    // is now accepted by this very session (a repeat from it answers true);
    // false for an unknown or ended call, a caller without connection (the
    // call then ends), another session's accept, or a user who is not the
    // callee (nothing changes then).
    bool acceptCall(UserSession* session, const QByteArray& callId);
    // Cancels, declines or ends the call for a session of the caller's or
    // the callee's user; anybody else changes nothing.
    void endCall(UserSession* session, const QByteArray& callId);

    // Sends IncomingCallEvent to the session's first connection, or without
    // one an incoming-call push to its push token. True when either went.
    bool sendIncomingCallEvent(const Call& call, UserSession* session);
    // Tells the caller's session that the call was accepted; false when that
    // session has no connection.
    bool sendCallAcceptedEvent(const Call& call);
    // Tells the session that the call ended; a session without connection
    // is only logged (no push).
    void sendCallEndedEvent(const QByteArray& userSessionId, const QByteArray& callId, CallEndReason reason);

    // The first call with this id, or null; valid until the list changes.
    const Call* callByCallId(const QByteArray& callId) const;
    const QList<Call>& calls() const { return m_calls; }

    // One round of the timer: ends the calls unanswered for more than
    // 60000 ms, ends accepted calls a party's session has left, and drops
    // the ended calls. The timer calls it every second; tests call it after
    // moving the clock.
    void tick();
    // The UTC milliseconds the manager reads; the system clock unless a test
    // sets another.
    void setClock(MillisClock::Source utcSource);
    // Stops or restarts the 1000 ms timer, for tests that call tick at the
    // moments they choose.
    void setTimerActive(bool isActive);

private:
    Call* findCall(const QByteArray& callId);
    TcpConnection* tcpConnectionByUserSessionId(const QByteArray& userSessionId) const;
    bool sendIncomingCallPushNotification(const Call& call, UserSession* session);
    qint64 nowMillis() const;
    bool isSessionAlive(const QByteArray& userSessionId) const;

    HalvetServer* m_server;
    QList<Call> m_calls;
    GreenTimer* m_timer = nullptr;
    MillisClock m_clock { MillisClock::Utc };
};
