/*
 * Converts thumbnails keyed by user id to and from a flat list: request id, pair count, then
 * alternating user id and image bytes. fromArgs reads by index with args.get rather than
 * ArgReader, because each pair's position comes from the loop counter. toArgs writes the count
 * from the map size and the pairs in the map's ascending key order.
 */
#include "UserThumbnailsResponse.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

UserThumbnailsResponse::UserThumbnailsResponse()
    : Response(NetworkMessageType::UserThumbnailsResponse)
{
}

UserThumbnailsResponse::UserThumbnailsResponse(
    qint32 requestId, const QMap<qint64, QByteArray>& userThumbnails)
    : Response(NetworkMessageType::UserThumbnailsResponse, requestId, ResponseError())
    , m_userThumbnails(userThumbnails)
{
}

UserThumbnailsResponse UserThumbnailsResponse::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    qint32 count = 0;
    // The id and the count must both be present before any pair is read.
    if (!args.get(0, &requestId) || !args.get(1, &count)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return UserThumbnailsResponse();
    }
    // The count comes from the peer: nothing is sized by it, and a count
    // beyond the pairs present fails at the first missing item.
    QMap<qint64, QByteArray> userThumbnails;
    // i is a qint64, so 2 + 2 * i cannot overflow for any qint32 count; for count 2 the loop reads
    // indexes 2, 3 and then 4, 5, and a count of 0 or less skips the loop.
    for (qint64 i = 0; i < count; ++i) {
        qint64 userId = 0;
        QByteArray thumbnail;
        if (!args.get(2 + 2 * i, &userId) || !args.get(3 + 2 * i, &thumbnail)) {
            qCritical() << "Wrong args:" << ArgListLogText::of(args);
            return UserThumbnailsResponse();
        }
        // insert replaces the value of a key already present, so a repeated user id keeps its last
        // thumbnail.
        userThumbnails.insert(userId, thumbnail);
    }
    return UserThumbnailsResponse(requestId, userThumbnails);
}

ArgList UserThumbnailsResponse::toArgs() const
{
    ArgList args = requestIdArgs();
    // The count is narrowed to qint32 to match the get into a qint32 in fromArgs.
    args.append(qint32(m_userThumbnails.size()));
    // QMap iterates in ascending key order, which fixes the order of the pairs on the wire.
    for (auto it = m_userThumbnails.cbegin(); it != m_userThumbnails.cend(); ++it) {
        args.append(it.key());
        args.append(it.value());
    }
    return args;
}

QString UserThumbnailsResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::UserThumbnailsResponse::toString")),
        Response::toString());
    // The label says count but holds size(); the two are the same for a QMap.
    builder.add(QStringLiteral("m_userThumbnails.count()"), m_userThumbnails.size());
    return builder.toString();
}

} // namespace client_server_protocol
