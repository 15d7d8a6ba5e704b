#pragma once

#include "session/ClientType.h"

#include <QByteArray>
#include <QList>
#include <QString>

// What other clients of a user may see of one of its sessions: a hash of the
// session id (never the id), when it started, the client's IPv4 address and
// its kind. A plain copyable value; the default is the null info.
class UserSessionInfo
{
public:
    // The null info: empty hash, zeros, Unknown client.
    UserSessionInfo() = default;
    UserSessionInfo(const QByteArray& userSessionIdHash, qint64 userSessionCreatedUtcInMillis,
        quint32 clientIpV4Address, ClientType clientType);

    bool isNull() const { return m_isNull; }
    const QByteArray& userSessionIdHash() const { return m_userSessionIdHash; }
    qint64 userSessionCreatedUtcInMillis() const { return m_userSessionCreatedUtcInMillis; }
    // The address as a number, its most significant byte first when printed.
    quint32 clientIpV4Address() const { return m_clientIpV4Address; }
    ClientType clientType() const { return m_clientType; }

    // The hash in lower-case hex, the address dotted, the client type as its
    // number.
    QString toString() const;

    friend bool operator==(const UserSessionInfo&, const UserSessionInfo&) = default;

private:
    bool m_isNull = true;
    QByteArray m_userSessionIdHash;
    qint64 m_userSessionCreatedUtcInMillis = 0;
    quint32 m_clientIpV4Address = 0;
    ClientType m_clientType = ClientType::Unknown;
};

// The sessions of one user as the session-info messages carry them, in order.
using UserSessionInfoList = QList<UserSessionInfo>;
