/*
 * Builds and describes one user record for an import. The value constructor always clears the null
 * flag, so only a default-constructed record is null. toString shows every field except the
 * password, which appears only as its length.
 */
#include "UserToImport.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

namespace client_server_protocol {

UserToImport::UserToImport(const QString& userName, const QString& password, UserStatus status, bool isAdmin,
    const UserProperties& properties, const QList<qint64>& memberRoomIds,
    const QList<qint64>& moderatorRoomIds)
    : m_isNull(false)
    , m_userName(userName)
    , m_password(password)
    , m_status(status)
    , m_isAdmin(isAdmin)
    , m_properties(properties)
    , m_memberRoomIds(memberRoomIds)
    , m_moderatorRoomIds(moderatorRoomIds)
{
}

QString UserToImport::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::UserToImport::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_userName"), m_userName);
    // Only the length is logged, so a password such as "secret1" shows as 7.
    builder.add(QStringLiteral("m_password.length()"), m_password.length());
    builder.add(QStringLiteral("m_status.name()"), m_status.name());
    builder.add(QStringLiteral("m_isAdmin"), m_isAdmin);
    // The properties are nested as their own text.
    builder.add(QStringLiteral("m_properties.toString()"), m_properties.toString());
    // The room id lists are given to the builder whole, in stored order.
    builder.add(QStringLiteral("m_memberRoomIds"), m_memberRoomIds);
    builder.add(QStringLiteral("m_moderatorRoomIds"), m_moderatorRoomIds);
    return builder.toString();
}

} // namespace client_server_protocol
