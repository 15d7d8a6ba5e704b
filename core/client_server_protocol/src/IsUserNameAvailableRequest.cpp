/*
 * Converts a request asking whether a user name is available to and from its argument list, and
 * into log text. fromArgs reads the request id and then the name, and returns the null request if
 * either read fails. toArgs writes the same two items in the same order, taking the request id
 * from requestIdArgs.
 */
#include "IsUserNameAvailableRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

IsUserNameAvailableRequest::IsUserNameAvailableRequest()
    : Request(NetworkMessageType::IsUserNameAvailableRequest)
{
}

IsUserNameAvailableRequest::IsUserNameAvailableRequest(qint32 requestId, const QString& userName)
    : Request(NetworkMessageType::IsUserNameAvailableRequest, requestId)
    , m_userName(userName)
{
}

IsUserNameAvailableRequest IsUserNameAvailableRequest::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    QString userName;
    // The name is read only after the id has been read. Nothing past index 1 is checked, so a list
    // with extra items still parses.
    if (!args.get(0, &requestId) || !args.get(1, &userName)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return IsUserNameAvailableRequest();
    }
    return IsUserNameAvailableRequest(requestId, userName);
}

ArgList IsUserNameAvailableRequest::toArgs() const
{
    // requestIdArgs supplies item 0, so the name lands at index 1, where fromArgs reads it.
    ArgList args = requestIdArgs();
    args.append(m_userName);
    return args;
}

QString IsUserNameAvailableRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::IsUserNameAvailableRequest::toString")));
    // The null request prints as the flag with an empty name.
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_userName"), m_userName);
    return builder.toString();
}

} // namespace client_server_protocol
