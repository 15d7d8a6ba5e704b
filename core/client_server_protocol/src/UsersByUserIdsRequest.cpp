/*
 * Builds, reads and prints the request that asks for users by id. fromArgs reads the body through
 * an ArgReader and checks its error state once, after both reads, returning the null request on
 * any failure. toArgs writes the request id items from requestIdArgs and then the id list, in the
 * order fromArgs reads them.
 */
#include "UsersByUserIdsRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/QListUtil.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

UsersByUserIdsRequest::UsersByUserIdsRequest()
    : Request(NetworkMessageType::UsersByUserIdsRequest)
{
}

UsersByUserIdsRequest::UsersByUserIdsRequest(qint32 requestId, const QList<qint64>& userIds)
    : Request(NetworkMessageType::UsersByUserIdsRequest, requestId)
    , m_userIds(userIds)
{
}

UsersByUserIdsRequest UsersByUserIdsRequest::fromArgs(const ArgList& args)
{
    ArgReader reader(&args);
    // Both reads run before the one hasError check, which covers a failure in either.
    const qint32 requestId = reader.readInt32();
    const QList<qint64> userIds = reader.readInt64List();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        // The failure shows only as the null flag of the returned request, after the logged body
        // text.
        return UsersByUserIdsRequest();
    }
    // Only decoded requests are normalised, since the constructor keeps the given order: ids [5,
    // 2, 5] arrive as [2, 5].
    return UsersByUserIdsRequest(requestId, QListUtil::toSortedUnique(userIds));
}

ArgList UsersByUserIdsRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    // The whole id list goes in as one item, which readInt64List reads back.
    args.append(m_userIds);
    return args;
}

QString UsersByUserIdsRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::UsersByUserIdsRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_userIds"), m_userIds);
    return builder.toString();
}

} // namespace client_server_protocol
