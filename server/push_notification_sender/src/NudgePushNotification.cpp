#include "NudgePushNotification.h"

#include "Engine.h"
#include "UserEngine.h"
#include "prime/ToStringBuilder.h"

NudgePushNotification::NudgePushNotification(const ClientType& clientType, const QString& title,
    const QString& body, const QString& deviceToken, const QByteArray& serverId, qint64 userId, qint64 roomId,
    bool isClientSignedByProductionCertificate, const QByteArray& encryptionKey)
    : m_isNull(false)
    , m_clientType(clientType)
    , m_title(title)
    , m_body(body)
    , m_deviceToken(deviceToken)
    , m_serverId(serverId)
    , m_userId(userId)
    , m_roomId(roomId)
    , m_isClientSignedByProductionCertificate(isClientSignedByProductionCertificate)
    , m_encryptionKey(encryptionKey)
{
}

NudgePushNotification NudgePushNotification::build(const ClientType& clientType, Engine* engine,
    const QString& deviceToken, const QByteArray& serverId, qint64 userId, qint64 roomId,
    bool isClientSignedByProductionCertificate, const QByteArray& encryptionKey)
{
    const User user = engine->userEngine()->userById(userId);
    const QString title = user.isNull() ? QStringLiteral("Unknown User") : user.displayName();
    return NudgePushNotification(clientType, title, title + QStringLiteral(" is calling you"), deviceToken,
        serverId, userId, roomId, isClientSignedByProductionCertificate, encryptionKey);
}

QString NudgePushNotification::toString() const
{
    ToStringBuilder builder(QStringLiteral("NudgePushNotification"));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_clientType"), m_clientType.name());
    builder.add(QStringLiteral("m_title"), m_title);
    builder.add(QStringLiteral("m_body"), m_body);
    builder.add(QStringLiteral("m_deviceToken.size()"), m_deviceToken.size());
    builder.add(QStringLiteral("m_serverId"), QString::fromLatin1(m_serverId.toHex()));
    builder.add(QStringLiteral("m_userId"), m_userId);
    builder.add(QStringLiteral("m_roomId"), m_roomId);
    builder.add(
        QStringLiteral("m_isClientSignedByProductionCertificate"), m_isClientSignedByProductionCertificate);
    builder.add(QStringLiteral("m_encryptionKey.size()"), m_encryptionKey.size());
    return builder.toString();
}
