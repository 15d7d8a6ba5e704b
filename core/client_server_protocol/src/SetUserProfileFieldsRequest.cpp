/*
 * Carries a whole profile for one user as request id, user id and the profile's serialized bytes.
 * fromArgs checks only that the bytes item exists and has the right type. Turning the bytes back
 * into UserProperties happens after that check, so malformed profile bytes never produce the null
 * request. toArgs writes the same three items in that order.
 */
#include "SetUserProfileFieldsRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

SetUserProfileFieldsRequest::SetUserProfileFieldsRequest()
    : Request(NetworkMessageType::SetUserProfileFieldsRequest)
    , m_userId(0)
{
}

SetUserProfileFieldsRequest::SetUserProfileFieldsRequest(
    qint32 requestId, qint64 userId, const UserProperties& userProfileFields)
    : Request(NetworkMessageType::SetUserProfileFieldsRequest, requestId)
    , m_userId(userId)
    , m_userProfileFields(userProfileFields)
{
}

SetUserProfileFieldsRequest SetUserProfileFieldsRequest::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    qint64 userId = 0;
    QByteArray properties;
    // Stops at the first failing index; for example, a two-item list fails on index 2.
    if (!args.get(0, &requestId) || !args.get(1, &userId) || !args.get(2, &properties)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return SetUserProfileFieldsRequest();
    }
    return SetUserProfileFieldsRequest(requestId, userId, UserProperties::fromByteArray(properties));
}

ArgList SetUserProfileFieldsRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    args.append(m_userId);
    // UserProperties' toByteArray and fromByteArray must stay symmetric, or a round trip through
    // toArgs and fromArgs changes the profile.
    args.append(m_userProfileFields.toByteArray());
    return args;
}

QString SetUserProfileFieldsRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::SetUserProfileFieldsRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_userId"), m_userId);
    builder.add(QStringLiteral("m_userProfileFields.toString()"), m_userProfileFields.toString());
    return builder.toString();
}

} // namespace client_server_protocol
