/*
 * Carries a request id, a user id and the last-modified time of the client's copy of that user's
 * picture. Unlike its neighbours, it reads items by index with ArgList::get instead of an
 * ArgReader.
 */
#include "UserPictureRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

UserPictureRequest::UserPictureRequest()
    : Request(NetworkMessageType::UserPictureRequest)
    , m_userId(0)
    , m_userPictureLastModifiedUtcMillis(0)
{
}

UserPictureRequest::UserPictureRequest(
    qint32 requestId, qint64 userId, qint64 userPictureLastModifiedUtcMillis)
    : Request(NetworkMessageType::UserPictureRequest, requestId)
    , m_userId(userId)
    , m_userPictureLastModifiedUtcMillis(userPictureLastModifiedUtcMillis)
{
}

UserPictureRequest UserPictureRequest::fromArgs(const ArgList& args)
{
    // The zero starting values are never used on failure, because the null request is returned
    // instead.
    qint32 requestId = 0;
    qint64 userId = 0;
    qint64 userPictureLastModifiedUtcMillis = 0;
    // Items are read at indexes 0, 1 and 2, and the chain stops at the first get that fails. For
    // example, [7, 42] fails at index 2 and gives the null request. Items at index 3 or later are
    // never looked at.
    if (!args.get(0, &requestId) || !args.get(1, &userId)
        || !args.get(2, &userPictureLastModifiedUtcMillis)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return UserPictureRequest();
    }
    return UserPictureRequest(requestId, userId, userPictureLastModifiedUtcMillis);
}

ArgList UserPictureRequest::toArgs() const
{
    // requestIdArgs fills index 0, so the user id lands at 1 and the time at 2, as fromArgs reads
    // them.
    ArgList args = requestIdArgs();
    args.append(m_userId);
    args.append(m_userPictureLastModifiedUtcMillis);
    return args;
}

QString UserPictureRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::UserPictureRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    // The label says requestId(), but the value comes straight from the field.
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_userId"), m_userId);
    builder.add(QStringLiteral("m_userPictureLastModifiedUtcMillis"), m_userPictureLastModifiedUtcMillis);
    return builder.toString();
}

} // namespace client_server_protocol
