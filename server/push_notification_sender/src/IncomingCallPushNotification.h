#pragma once

#include "PushNotificationRecord.h"

#include <QByteArray>
#include <QString>

class Engine;

// What the push sender needs to wake one mobile session for an incoming
// call: the session's client type, VoIP device token, signing flag and
// encryption key, the server id, the call id (16 bytes, a UUID in its
// RFC 4122 byte order), the caller's name and id, the callee and the room.
// A plain copyable value; the default value is null.
class IncomingCallPushNotification : public PushNotificationRecord
{
public:
    IncomingCallPushNotification() = default;
    IncomingCallPushNotification(const ClientType& clientType, const QByteArray& callId,
        const QByteArray& serverId, const QString& deviceToken, const QString& callerUserName,
        qint64 callerUserId, qint64 calleeUserId, qint64 roomId, bool isClientSignedByProductionCertificate,
        const QByteArray& encryptionKey);

    // The record for the callee's session: the caller's display name, empty
    // when he no longer exists, and the server id from the engine. Main
    // thread only.
    static IncomingCallPushNotification build(const ClientType& clientType, Engine* engine,
        const QString& voipDeviceToken, const QByteArray& callId, qint64 roomId, qint64 callerUserId,
        qint64 calleeUserId, bool isClientSignedByProductionCertificate, const QByteArray& encryptionKey);

    const QByteArray& callId() const { return m_callId; }
    const QString& callerUserName() const { return m_callerUserName; }
    qint64 callerUserId() const { return m_callerUserId; }
    qint64 calleeUserId() const { return m_calleeUserId; }
    qint64 roomId() const { return m_roomId; }

    // The token and the key print only their lengths.
    QString toString() const;

private:
    QByteArray m_callId;
    QString m_callerUserName;
    qint64 m_callerUserId = 0;
    qint64 m_calleeUserId = 0;
    qint64 m_roomId = 0;
};
