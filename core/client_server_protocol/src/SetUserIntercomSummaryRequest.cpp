/*
 * Holds four sets of room ids, one for each intercom direction, and converts them to and from the
 * wire form. The full constructor sorts each list and removes repeats, so parsed and hand-built
 * requests hold the same form. fromArgs reads the request id and then the four lists in a fixed
 * order, returning the null request if any read fails. toArgs writes them back in that same order,
 * and toString logs each list in full.
 */
#include "SetUserIntercomSummaryRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/QListUtil.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

SetUserIntercomSummaryRequest::SetUserIntercomSummaryRequest()
    : Request(NetworkMessageType::SetUserIntercomSummaryRequest)
{
}

SetUserIntercomSummaryRequest::SetUserIntercomSummaryRequest(qint32 requestId,
    const QList<qint64>& listenInRoomIds, const QList<qint64>& talkToRoomIds,
    const QList<qint64>& watchVideoInRoomIds, const QList<qint64>& streamVideoToRoomIds)
    : Request(NetworkMessageType::SetUserIntercomSummaryRequest, requestId)
    , m_listenInRoomIds(QListUtil::toSortedUnique(listenInRoomIds))
    , m_talkToRoomIds(QListUtil::toSortedUnique(talkToRoomIds))
    , m_watchVideoInRoomIds(QListUtil::toSortedUnique(watchVideoInRoomIds))
    , m_streamVideoToRoomIds(QListUtil::toSortedUnique(streamVideoToRoomIds))
{
}

SetUserIntercomSummaryRequest SetUserIntercomSummaryRequest::fromArgs(const ArgList& args)
{
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    const QList<qint64> listenInRoomIds = reader.readInt64List();
    const QList<qint64> talkToRoomIds = reader.readInt64List();
    const QList<qint64> watchVideoInRoomIds = reader.readInt64List();
    const QList<qint64> streamVideoToRoomIds = reader.readInt64List();
    // Checked once after all five reads, so a single bad list discards the whole request.
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return SetUserIntercomSummaryRequest();
    }
    return SetUserIntercomSummaryRequest(
        requestId, listenInRoomIds, talkToRoomIds, watchVideoInRoomIds, streamVideoToRoomIds);
}

ArgList SetUserIntercomSummaryRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    // The order of these appends must match the order of the reads in fromArgs; swapping two would
    // put the rooms into the wrong directions.
    args.append(m_listenInRoomIds);
    args.append(m_talkToRoomIds);
    args.append(m_watchVideoInRoomIds);
    args.append(m_streamVideoToRoomIds);
    return args;
}

QString SetUserIntercomSummaryRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::SetUserIntercomSummaryRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    // Lists are passed whole to the builder, so every id appears in the log, unlike the size-only
    // printing in the read-timestamps request.
    builder.add(QStringLiteral("m_listenInRoomIds"), m_listenInRoomIds);
    builder.add(QStringLiteral("m_talkToRoomIds"), m_talkToRoomIds);
    builder.add(QStringLiteral("m_watchVideoInRoomIds"), m_watchVideoInRoomIds);
    builder.add(QStringLiteral("m_streamVideoToRoomIds"), m_streamVideoToRoomIds);
    return builder.toString();
}

} // namespace client_server_protocol
