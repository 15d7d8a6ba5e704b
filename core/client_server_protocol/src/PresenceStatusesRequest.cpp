/*
 * Carries a request id and a list of user ids. fromArgs reads them with ArgReader so the list may
 * be absent, and it sorts and deduplicates the ids. The constructor and toArgs keep whatever list
 * they were given, so a hand-built request can send the ids unsorted.
 */
#include "PresenceStatusesRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/QListUtil.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

PresenceStatusesRequest::PresenceStatusesRequest()
    : Request(NetworkMessageType::PresenceStatusesRequest)
{
}

PresenceStatusesRequest::PresenceStatusesRequest(qint32 requestId, const QList<qint64>& userIds)
    : Request(NetworkMessageType::PresenceStatusesRequest, requestId)
    , m_userIds(userIds)
{
}

PresenceStatusesRequest PresenceStatusesRequest::fromArgs(const ArgList& args)
{
    // The id list's count was checked against the bytes that arrived when
    // the body was parsed; nothing here is sized by a number the peer sent.
    ArgReader reader(&args);
    // No check follows this read directly; the single hasError test below covers both reads.
    const qint32 requestId = reader.readInt32();
    QList<qint64> userIds;
    // A body holding just the request id skips the list read and yields an empty list. A second
    // item that is present but mistyped sets the reader's error.
    if (reader.hasNext()) {
        userIds = reader.readInt64List();
    }
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return PresenceStatusesRequest();
    }
    // For example, ids [7, 3, 7] become [3, 7].
    return PresenceStatusesRequest(requestId, QListUtil::toSortedUnique(userIds));
}

ArgList PresenceStatusesRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    // The list is appended even when empty, so the body always has two items.
    args.append(m_userIds);
    return args;
}

QString PresenceStatusesRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::PresenceStatusesRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_userIds"), m_userIds);
    return builder.toString();
}

} // namespace client_server_protocol
