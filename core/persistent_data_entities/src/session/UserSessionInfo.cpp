/*
 * Builds the session info value and its text form, which turns the packed address into dotted
 * notation and the hash into hex.
 */
#include "session/UserSessionInfo.h"

#include "prime/ToStringBuilder.h"

// Marks the info non-null whatever the arguments are, even an empty hash or a zero address.
UserSessionInfo::UserSessionInfo(const QByteArray& userSessionIdHash, qint64 userSessionCreatedUtcInMillis,
    quint32 clientIpV4Address, ClientType clientType)
    : m_isNull(false)
    , m_userSessionIdHash(userSessionIdHash)
    , m_userSessionCreatedUtcInMillis(userSessionCreatedUtcInMillis)
    , m_clientIpV4Address(clientIpV4Address)
    , m_clientType(clientType)
{
}

QString UserSessionInfo::toString() const
{
    const quint32 a = m_clientIpV4Address;
    const QString address = QStringLiteral("%1.%2.%3.%4")
                                .arg((a >> 24) & 0xff)
                                .arg((a >> 16) & 0xff)
                                .arg((a >> 8) & 0xff)
                                .arg(a & 0xff);
    ToStringBuilder b(QStringLiteral("UserSessionInfo"));
    b.add(QStringLiteral("m_isNull"), m_isNull);
    b.add(QStringLiteral("m_userSessionIdHash"), QString::fromLatin1(m_userSessionIdHash.toHex()));
    b.add(QStringLiteral("m_userSessionCreatedUtcInMillis"), m_userSessionCreatedUtcInMillis);
    b.add(QStringLiteral("m_clientIpV4Address"), address);
    // The client type is written as its number, not its name.
    b.add(QStringLiteral("m_clientType"), m_clientType.toInt());
    return b.toString();
}
