/*
 * Converts the list of a user's sessions to and from four items: request id, error as bytes, user
 * id, and all session infos packed into one byte array by UserSessionInfoSerializer. Unlike the
 * sibling responses, this one carries its error item. toArgs starts from requestIdAndErrorArgs,
 * and fromArgs decodes the item with ResponseError::fromByteArray. A read failure or an infos blob
 * that does not decode yields the null response.
 */
#include "UserSessionInfosResponse.h"

#include "impl/ArgListLogText.h"
#include "impl/UserSessionInfoSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;
using client_server_protocol_impl::UserSessionInfoSerializer;

namespace client_server_protocol {

UserSessionInfosResponse::UserSessionInfosResponse()
    : Response(NetworkMessageType::UserSessionInfosResponse)
    , m_userId(0)
{
}

UserSessionInfosResponse::UserSessionInfosResponse(
    qint32 requestId, const ResponseError& error, qint64 userId, const UserSessionInfoList& userSessionInfos)
    : Response(NetworkMessageType::UserSessionInfosResponse, requestId, error)
    , m_userId(userId)
    , m_userSessionInfos(userSessionInfos)
{
}

UserSessionInfosResponse UserSessionInfosResponse::fromArgs(const ArgList& args)
{
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    // The error stays as raw bytes until every check has passed.
    const QByteArray errorBytes = reader.readByteArray();
    const qint64 userId = reader.readInt64();
    const QByteArray infoBytes = reader.readByteArray();
    UserSessionInfoList userSessionInfos;
    // Because of the short-circuit, the infos are decoded only when all four reads succeeded; a
    // decode failure then also falls through to the null response.
    if (reader.hasError() || !UserSessionInfoSerializer::fromByteArray(infoBytes, &userSessionInfos)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return UserSessionInfosResponse();
    }
    return UserSessionInfosResponse(
        requestId, ResponseError::fromByteArray(errorBytes), userId, userSessionInfos);
}

ArgList UserSessionInfosResponse::toArgs() const
{
    // requestIdAndErrorArgs puts the id and the error first, matching the first two reads in
    // fromArgs.
    ArgList args = requestIdAndErrorArgs();
    args.append(m_userId);
    // The whole list goes in as a single item, which fromArgs reads back with one readByteArray.
    args.append(UserSessionInfoSerializer::toByteArray(m_userSessionInfos));
    return args;
}

QString UserSessionInfosResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::UserSessionInfosResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_userId"), m_userId);
    // Only the number of sessions is logged.
    builder.add(QStringLiteral("m_userSessionInfos.size()"), m_userSessionInfos.size());
    return builder.toString();
}

} // namespace client_server_protocol
