#pragma once

#include "session/UserSessionSnapshotProperties.h"

#include <QByteArray>
#include <QString>

// A preserved session as stored across restarts: its id, its user, its
// properties and when the client last used it. A plain copyable value; the
// default is the null snapshot.
class UserSessionSnapshot
{
public:
    // The null snapshot.
    UserSessionSnapshot() = default;
    UserSessionSnapshot(const QByteArray& userSessionId, qint64 userId,
        const UserSessionSnapshotProperties& properties, qint64 lastAccessedByClientUtcMillis);

    bool isNull() const { return m_isNull; }
    const QByteArray& userSessionId() const { return m_userSessionId; }
    qint64 userId() const { return m_userId; }
    const UserSessionSnapshotProperties& properties() const { return m_properties; }
    qint64 lastAccessedByClientUtcMillis() const { return m_lastAccessedByClientUtcMillis; }

    // The session id is a bearer secret: only its size is shown.
    QString toString() const;

    friend bool operator==(const UserSessionSnapshot&, const UserSessionSnapshot&) = default;

private:
    bool m_isNull = true;
    QByteArray m_userSessionId;
    qint64 m_userId = 0;
    UserSessionSnapshotProperties m_properties;
    qint64 m_lastAccessedByClientUtcMillis = 0;
};
