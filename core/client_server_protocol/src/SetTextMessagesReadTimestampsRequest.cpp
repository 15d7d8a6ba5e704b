/*
 * Holds a batch of text-message ids marked as read, with optional read times paired to them by
 * position. fromArgs accepts both two-item and three-item messages. It then checks that a
 * non-empty time list has one entry per id, and returns the null request when either check fails.
 * toArgs always writes three items, and toString logs only the sizes of the lists.
 */
#include "SetTextMessagesReadTimestampsRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

namespace {

// Item count from which the read times are present.
constexpr qsizetype kItemsWithReadTimestamps = 3;

} // namespace

SetTextMessagesReadTimestampsRequest::SetTextMessagesReadTimestampsRequest()
    : Request(NetworkMessageType::SetTextMessagesReadTimestampsRequest)
{
}

SetTextMessagesReadTimestampsRequest::SetTextMessagesReadTimestampsRequest(
    qint32 requestId, const QList<qint64>& textMessageIds, const QList<qint64>& readTimestamps)
    : Request(NetworkMessageType::SetTextMessagesReadTimestampsRequest, requestId)
    , m_textMessageIds(textMessageIds)
    , m_readTimestamps(readTimestamps)
{
}

SetTextMessagesReadTimestampsRequest SetTextMessagesReadTimestampsRequest::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    QList<qint64> textMessageIds;
    QList<qint64> readTimestamps;
    // args.get fails on a missing item or one of the wrong type. The times are read only when at
    // least three items arrive, so a two-item message passes with an empty time list.
    if (!args.get(0, &requestId) || !args.get(1, &textMessageIds)
        || (args.size() >= kItemsWithReadTimestamps && !args.get(2, &readTimestamps))) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return SetTextMessagesReadTimestampsRequest();
    }
    // The check runs after parsing. For example, ids [5,6] with times [100] are rejected, while
    // ids [5,6] with no times are accepted.
    if (!readTimestamps.isEmpty() && readTimestamps.size() != textMessageIds.size()) {
        qCritical() << "Wrong readTimestamps size";
        return SetTextMessagesReadTimestampsRequest();
    }
    return SetTextMessagesReadTimestampsRequest(requestId, textMessageIds, readTimestamps);
}

ArgList SetTextMessagesReadTimestampsRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    args.append(m_textMessageIds);
    // Appended even when empty, so every sent message has the third item and fromArgs takes the
    // three-item path.
    args.append(m_readTimestamps);
    return args;
}

QString SetTextMessagesReadTimestampsRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::SetTextMessagesReadTimestampsRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    // Only the sizes are logged, which keeps a large batch to one short line.
    builder.add(QStringLiteral("m_textMessageIds.size()"), m_textMessageIds.size());
    builder.add(QStringLiteral("m_readTimestamps.size()"), m_readTimestamps.size());
    return builder.toString();
}

} // namespace client_server_protocol
