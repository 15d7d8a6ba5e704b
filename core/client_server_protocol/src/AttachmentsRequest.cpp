/*
 * Carries a request for attachments by id. toArgs packs the id list into one byte array placed
 * after the request id, and fromArgs unpacks it. fromArgs reads 8-byte values back with
 * ByteArrayReader until too few bytes remain, then sorts them and drops repeats. A round trip
 * therefore need not give back the order or the repeats that the constructor kept.
 */
#include "AttachmentsRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/ByteArrayUtil.h"
#include "prime/QListUtil.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ByteArrayReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

AttachmentsRequest::AttachmentsRequest()
    : Request(NetworkMessageType::AttachmentsRequest)
{
}

AttachmentsRequest::AttachmentsRequest(qint32 requestId, const QList<qint64>& attachmentIds)
    : Request(NetworkMessageType::AttachmentsRequest, requestId)
    , m_attachmentIds(attachmentIds)
{
}

AttachmentsRequest AttachmentsRequest::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    QByteArray packedIds;
    // Both items are checked before any id is unpacked; an empty packedIds is accepted and gives
    // an empty list.
    if (!args.get(0, &requestId) || !args.get(1, &packedIds)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return AttachmentsRequest();
    }
    QList<qint64> attachmentIds;
    ByteArrayReader reader(&packedIds);
    qint64 attachmentId = 0;
    // For example, 20 bytes give two ids, and the last 4 bytes are dropped.
    while (reader.read(&attachmentId)) {
        attachmentIds.append(attachmentId);
    }
    // For example, ids 7, 3, 7 come out as 3, 7.
    return AttachmentsRequest(requestId, QListUtil::toSortedUnique(attachmentIds));
}

ArgList AttachmentsRequest::toArgs() const
{
    QByteArray packedIds;
    // Reserving 8 bytes per id lets the loop append without regrowing; three ids reserve 24 bytes.
    packedIds.reserve(m_attachmentIds.size() * qsizetype(sizeof(qint64)));
    for (qint64 attachmentId : m_attachmentIds) {
        ByteArrayUtil::appendInt64(packedIds, attachmentId);
    }
    ArgList args = requestIdArgs();
    args.append(packedIds);
    return args;
}

QString AttachmentsRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::AttachmentsRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_attachmentIds.size()"), m_attachmentIds.size());
    return builder.toString();
}

} // namespace client_server_protocol
