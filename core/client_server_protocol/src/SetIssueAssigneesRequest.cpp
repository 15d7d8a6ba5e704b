/*
 * Builds, parses and prints the request that sets a text message's assignee list. On the wire it
 * is the request id, then the message id, then a list of user ids, and toArgs writes them in the
 * order fromArgs reads them. Only fromArgs normalizes the list. The full constructor and toArgs
 * pass the ids through as given, so a request built locally may carry repeats or any order.
 */
#include "SetIssueAssigneesRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/QListUtil.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

SetIssueAssigneesRequest::SetIssueAssigneesRequest()
    : Request(NetworkMessageType::SetIssueAssigneesRequest)
    , m_textMessageId(0)
{
}

SetIssueAssigneesRequest::SetIssueAssigneesRequest(
    qint32 requestId, qint64 textMessageId, const QList<qint64>& issueAssigneesUserIds)
    : Request(NetworkMessageType::SetIssueAssigneesRequest, requestId)
    , m_textMessageId(textMessageId)
    , m_issueAssigneesUserIds(issueAssigneesUserIds)
{
}

SetIssueAssigneesRequest SetIssueAssigneesRequest::fromArgs(const ArgList& args)
{
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    const qint64 textMessageId = reader.readInt64();
    // Ids [7, 3, 7] read as [3, 7]. The normalizing runs before the error check, but a failed read
    // still ends in the null request.
    const QList<qint64> issueAssigneesUserIds = QListUtil::toSortedUnique(reader.readInt64List());
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return SetIssueAssigneesRequest();
    }
    return SetIssueAssigneesRequest(requestId, textMessageId, issueAssigneesUserIds);
}

ArgList SetIssueAssigneesRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    args.append(m_textMessageId);
    args.append(m_issueAssigneesUserIds);
    return args;
}

QString SetIssueAssigneesRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::SetIssueAssigneesRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_textMessageId"), m_textMessageId);
    builder.add(QStringLiteral("m_issueAssigneesUserIds"), m_issueAssigneesUserIds);
    return builder.toString();
}

} // namespace client_server_protocol
