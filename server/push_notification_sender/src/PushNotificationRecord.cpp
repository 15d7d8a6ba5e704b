/*
 * Holds the delivery fields shared by every push record and builds the common text form that each
 * subclass's toString calls through describe.
 */
#include "PushNotificationRecord.h"

#include "prime/ToStringBuilder.h"

PushNotificationRecord::PushNotificationRecord(const ClientType& clientType, const QString& deviceToken,
    const QByteArray& serverId, bool isClientSignedByProductionCertificate, const QByteArray& encryptionKey)
    : m_isNull(false)
    , m_clientType(clientType)
    , m_deviceToken(deviceToken)
    , m_serverId(serverId)
    , m_isClientSignedByProductionCertificate(isClientSignedByProductionCertificate)
    , m_encryptionKey(encryptionKey)
{
}

QString PushNotificationRecord::describe(
    const QString& className, const std::function<void(ToStringBuilder&)>& addOwnFields) const
{
    ToStringBuilder builder(className);
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_clientType"), m_clientType.name());
    // The subclass's fields land between the client type and the delivery fields; the token and
    // the key print only their sizes, so neither value appears in the text.
    addOwnFields(builder);
    builder.add(QStringLiteral("m_deviceToken.size()"), m_deviceToken.size());
    builder.add(QStringLiteral("m_serverId"), QString::fromLatin1(m_serverId.toHex()));
    builder.add(
        QStringLiteral("m_isClientSignedByProductionCertificate"), m_isClientSignedByProductionCertificate);
    builder.add(QStringLiteral("m_encryptionKey.size()"), m_encryptionKey.size());
    return builder.toString();
}
