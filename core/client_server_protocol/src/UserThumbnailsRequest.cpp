/*
 * Converts a request for several users' thumbnails to and from a request id followed by one
 * Int64List item, and renders it for logs. The constructor keeps the ids as given, but fromArgs
 * sorts them and drops repeats. A list sent unsorted therefore comes back in a different order
 * after a round trip.
 */
#include "UserThumbnailsRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/QListUtil.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

UserThumbnailsRequest::UserThumbnailsRequest()
    : Request(NetworkMessageType::UserThumbnailsRequest)
{
}

UserThumbnailsRequest::UserThumbnailsRequest(qint32 requestId, const QList<qint64>& userIds)
    : Request(NetworkMessageType::UserThumbnailsRequest, requestId)
    , m_userIds(userIds)
{
}

UserThumbnailsRequest UserThumbnailsRequest::fromArgs(const ArgList& args)
{
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    // The whole id list is one item, not one item per id.
    const QList<qint64> userIds = reader.readInt64List();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return UserThumbnailsRequest();
    }
    // The ids are sorted and repeats dropped here: [5, 3, 5] becomes [3, 5].
    return UserThumbnailsRequest(requestId, QListUtil::toSortedUnique(userIds));
}

ArgList UserThumbnailsRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    // The ids go out as stored, without being sorted or having repeats removed.
    args.append(m_userIds);
    return args;
}

QString UserThumbnailsRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::UserThumbnailsRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    // Only the count is shown, which keeps long id lists out of the log.
    builder.add(QStringLiteral("m_userIds.size()"), m_userIds.size());
    return builder.toString();
}

} // namespace client_server_protocol
