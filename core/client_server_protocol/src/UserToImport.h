#pragma once

#include "enums/UserStatus.h"
#include "user/UserProperties.h"

#include <QList>
#include <QString>

namespace client_server_protocol {

// One user to create by an import: the account, its password in clear text
// (the import stores only its hash) and the rooms to join. A plain copyable
// value; the default is the null record.
class UserToImport
{
public:
    // The null record: empty texts, Active, not an administrator, default
    // properties, no rooms.
    UserToImport() = default;
    // Keeps the room ids in the order given.
    UserToImport(const QString& userName, const QString& password, UserStatus status, bool isAdmin,
        const UserProperties& properties, const QList<qint64>& memberRoomIds,
        const QList<qint64>& moderatorRoomIds);

    bool isNull() const { return m_isNull; }
    const QString& userName() const { return m_userName; }
    const QString& password() const { return m_password; }
    UserStatus status() const { return m_status; }
    bool isAdmin() const { return m_isAdmin; }
    const UserProperties& properties() const { return m_properties; }
    // Rooms the user joins as a member.
    const QList<qint64>& memberRoomIds() const { return m_memberRoomIds; }
    // Public rooms the user joins as a moderator.
    const QList<qint64>& moderatorRoomIds() const { return m_moderatorRoomIds; }

    // Shows the password's length only.
    QString toString() const;

private:
    bool m_isNull = true;
    QString m_userName;
    QString m_password;
    UserStatus m_status = UserStatus::Active;
    bool m_isAdmin = false;
    UserProperties m_properties;
    QList<qint64> m_memberRoomIds;
    QList<qint64> m_moderatorRoomIds;
};

} // namespace client_server_protocol
