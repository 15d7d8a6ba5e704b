/*
 * Builds and prints the record that wakes a callee's mobile session for an incoming call. build
 * looks the caller up through the engine's user engine, takes the server id from the server
 * property engine, and hands everything to the constructor. The constructor passes the delivery
 * fields to PushNotificationRecord and keeps the call fields itself. toString goes through the
 * base's describe, so the call fields print between the base's null flag and client type and its
 * delivery fields.
 */
#include "IncomingCallPushNotification.h"

#include "Engine.h"
#include "ServerPropertyEngine.h"
#include "UserEngine.h"
#include "prime/ToStringBuilder.h"

IncomingCallPushNotification::IncomingCallPushNotification(const ClientType& clientType,
    const QByteArray& callId, const QByteArray& serverId, const QString& deviceToken,
    const QString& callerUserName, qint64 callerUserId, qint64 calleeUserId, qint64 roomId,
    bool isClientSignedByProductionCertificate, const QByteArray& encryptionKey)
    : PushNotificationRecord(
        clientType, deviceToken, serverId, isClientSignedByProductionCertificate, encryptionKey)
    , m_callId(callId)
    , m_callerUserName(callerUserName)
    , m_callerUserId(callerUserId)
    , m_calleeUserId(calleeUserId)
    , m_roomId(roomId)
{
}

IncomingCallPushNotification IncomingCallPushNotification::build(const ClientType& clientType, Engine* engine,
    const QString& voipDeviceToken, const QByteArray& callId, qint64 roomId, qint64 callerUserId,
    qint64 calleeUserId, bool isClientSignedByProductionCertificate, const QByteArray& encryptionKey)
{
    // A caller that no longer exists gives a null User; the record is still built, with an empty
    // caller name rather than a placeholder.
    const User caller = engine->userEngine()->userById(callerUserId);
    return IncomingCallPushNotification(clientType, callId, engine->serverPropertyEngine()->halvetServerId(),
        voipDeviceToken, caller.isNull() ? QString() : caller.displayName(), callerUserId, calleeUserId,
        roomId, isClientSignedByProductionCertificate, encryptionKey);
}

QString IncomingCallPushNotification::toString() const
{
    return describe(QStringLiteral("IncomingCallPushNotification"), [this](ToStringBuilder& builder) {
        // The call id is raw bytes, so it is printed as hex text.
        builder.add(QStringLiteral("m_callId"), QString::fromLatin1(m_callId.toHex()));
        builder.add(QStringLiteral("m_callerUserName"), m_callerUserName);
        builder.add(QStringLiteral("m_callerUserId"), m_callerUserId);
        builder.add(QStringLiteral("m_calleeUserId"), m_calleeUserId);
        builder.add(QStringLiteral("m_roomId"), m_roomId);
    });
}
