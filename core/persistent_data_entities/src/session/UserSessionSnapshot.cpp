/*
 * Builds a preserved session value and its text form. The text form keeps the bearer id out of
 * logs and shows the nested properties through their own text.
 */
#include "session/UserSessionSnapshot.h"

#include "prime/ToStringBuilder.h"

// The snapshot is non-null even for an empty id or a zero user.
UserSessionSnapshot::UserSessionSnapshot(const QByteArray& userSessionId, qint64 userId,
    const UserSessionSnapshotProperties& properties, qint64 lastAccessedByClientUtcMillis)
    : m_isNull(false)
    , m_userSessionId(userSessionId)
    , m_userId(userId)
    , m_properties(properties)
    , m_lastAccessedByClientUtcMillis(lastAccessedByClientUtcMillis)
{
}

QString UserSessionSnapshot::toString() const
{
    ToStringBuilder b(QStringLiteral("UserSessionSnapshot"));
    b.add(QStringLiteral("m_isNull"), m_isNull);
    // Only the id's size is shown, never its bytes.
    b.add(QStringLiteral("m_userSessionId.size()"), m_userSessionId.size());
    b.add(QStringLiteral("m_userId"), m_userId);
    b.add(QStringLiteral("m_properties.toString()"), m_properties.toString());
    b.add(QStringLiteral("m_lastAccessedByClientUtcMillis"), m_lastAccessedByClientUtcMillis);
    return b.toString();
}
