/*
 * Builds and prints the record telling one mobile session that a user nudges it. build looks the
 * nudging user up once and derives both texts from that one name. The constructor passes the
 * delivery fields to PushNotificationRecord and keeps the title, the body and the two ids. Unlike
 * the call record, the server id is passed in by the caller rather than read from the engine.
 */
#include "NudgePushNotification.h"

#include "Engine.h"
#include "UserEngine.h"
#include "prime/ToStringBuilder.h"

NudgePushNotification::NudgePushNotification(const ClientType& clientType, const QString& title,
    const QString& body, const QString& deviceToken, const QByteArray& serverId, qint64 userId, qint64 roomId,
    bool isClientSignedByProductionCertificate, const QByteArray& encryptionKey)
    : PushNotificationRecord(
        clientType, deviceToken, serverId, isClientSignedByProductionCertificate, encryptionKey)
    , m_title(title)
    , m_body(body)
    , m_userId(userId)
    , m_roomId(roomId)
{
}

NudgePushNotification NudgePushNotification::build(const ClientType& clientType, Engine* engine,
    const QString& deviceToken, const QByteArray& serverId, qint64 userId, qint64 roomId,
    bool isClientSignedByProductionCertificate, const QByteArray& encryptionKey)
{
    const User user = engine->userEngine()->userById(userId);
    // Example: a user named Ann gives the title "Ann" and the body "Ann is calling you"; a missing
    // user gives "Unknown User is calling you".
    const QString title = user.isNull() ? QStringLiteral("Unknown User") : user.displayName();
    return NudgePushNotification(clientType, title, title + QStringLiteral(" is calling you"), deviceToken,
        serverId, userId, roomId, isClientSignedByProductionCertificate, encryptionKey);
}

QString NudgePushNotification::toString() const
{
    return describe(QStringLiteral("NudgePushNotification"), [this](ToStringBuilder& builder) {
        builder.add(QStringLiteral("m_title"), m_title);
        builder.add(QStringLiteral("m_body"), m_body);
        builder.add(QStringLiteral("m_userId"), m_userId);
        builder.add(QStringLiteral("m_roomId"), m_roomId);
    });
}
