/*
 * Holds a request to grant or remove one user's administrator role and converts it to and from the
 * wire form. fromArgs reads the three items with ArgList::get, returns the null request if any is
 * missing or of the wrong type, and otherwise builds the full request. toArgs writes the same
 * order.
 */
#include "SetUserAdminRoleRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

SetUserAdminRoleRequest::SetUserAdminRoleRequest()
    : Request(NetworkMessageType::SetUserAdminRoleRequest)
    , m_userId(0)
    , m_isAdmin(false)
{
}

SetUserAdminRoleRequest::SetUserAdminRoleRequest(qint32 requestId, qint64 userId, bool isAdmin)
    : Request(NetworkMessageType::SetUserAdminRoleRequest, requestId)
    , m_userId(userId)
    , m_isAdmin(isAdmin)
{
}

SetUserAdminRoleRequest SetUserAdminRoleRequest::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    qint64 userId = 0;
    bool isAdmin = false;
    // The || stops at the first failed get. All three items are required, and a message without
    // the flag is refused rather than read as false.
    if (!args.get(0, &requestId) || !args.get(1, &userId) || !args.get(2, &isAdmin)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return SetUserAdminRoleRequest();
    }
    return SetUserAdminRoleRequest(requestId, userId, isAdmin);
}

ArgList SetUserAdminRoleRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    // The user id and the flag follow the request id in the order fromArgs expects.
    args.append(m_userId);
    args.append(m_isAdmin);
    return args;
}

QString SetUserAdminRoleRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::SetUserAdminRoleRequest::toString")));
    // The request id is not printed, only the null flag, the user and the role.
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_userId"), m_userId);
    builder.add(QStringLiteral("m_isAdmin"), m_isAdmin);
    return builder.toString();
}

} // namespace client_server_protocol
