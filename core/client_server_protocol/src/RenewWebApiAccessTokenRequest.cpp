/*
 * Converts the token-renewal request to and from an argument list of request id, target user id
 * and expiry in UTC milliseconds, and builds its log text. Both ids and the expiry go on the wire
 * unchanged. Nothing here checks whether the expiry is in the past or whether the user exists. If
 * fromArgs fails, the caller gets the null request, with user 0 and expiry 0, after a logged line.
 */
#include "RenewWebApiAccessTokenRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

// The Request(type) base marks this object as null and sets request id 0. The two fields are set
// to 0 here so that the null form is fully defined.
RenewWebApiAccessTokenRequest::RenewWebApiAccessTokenRequest()
    : Request(NetworkMessageType::RenewWebApiAccessTokenRequest)
    , m_targetUserId(0)
    , m_expireUtcInMillis(0)
{
}

RenewWebApiAccessTokenRequest::RenewWebApiAccessTokenRequest(
    qint32 requestId, qint64 targetUserId, qint64 expireUtcInMillis)
    : Request(NetworkMessageType::RenewWebApiAccessTokenRequest, requestId)
    , m_targetUserId(targetUserId)
    , m_expireUtcInMillis(expireUtcInMillis)
{
}

RenewWebApiAccessTokenRequest RenewWebApiAccessTokenRequest::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    qint64 targetUserId = 0;
    qint64 expireUtcInMillis = 0;
    // The expiry is read as Int64, so a value written as Int32 fails and gives the null request.
    if (!args.get(0, &requestId) || !args.get(1, &targetUserId) || !args.get(2, &expireUtcInMillis)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return RenewWebApiAccessTokenRequest();
    }
    return RenewWebApiAccessTokenRequest(requestId, targetUserId, expireUtcInMillis);
}

ArgList RenewWebApiAccessTokenRequest::toArgs() const
{
    // The list comes out as id, user, expiry. For example, request 7 for user 42 expiring at 1000
    // ms gives [7, 42, 1000].
    ArgList args = requestIdArgs();
    args.append(m_targetUserId);
    args.append(m_expireUtcInMillis);
    return args;
}

QString RenewWebApiAccessTokenRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::RenewWebApiAccessTokenRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    // This log text includes the request id, so a request can be matched against its response's
    // m_requestId in the logs.
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_targetUserId"), m_targetUserId);
    builder.add(QStringLiteral("m_expireUtcInMillis"), m_expireUtcInMillis);
    return builder.toString();
}

} // namespace client_server_protocol
