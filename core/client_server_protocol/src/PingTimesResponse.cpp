/*
 * Carries a PingTimes collection as a flat run of user-id and times pairs after the request id.
 * toArgs walks the collection through toMultiMap, and fromArgs rebuilds it by inserting each pair
 * in turn. Only the request id can make parsing fail.
 */
#include "PingTimesResponse.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

PingTimesResponse::PingTimesResponse()
    : Response(NetworkMessageType::PingTimesResponse)
{
}

PingTimesResponse::PingTimesResponse(qint32 requestId, const PingTimes& pingTimes)
    : Response(NetworkMessageType::PingTimesResponse, requestId, ResponseError())
    , m_pingTimes(pingTimes)
{
}

PingTimesResponse PingTimesResponse::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    if (!args.get(0, &requestId)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return PingTimesResponse();
    }
    PingTimes pingTimes;
    // Steps two items at a time from index 1. With five items, the entries come from items 1–2 and
    // 3–4. With four items, the last pass reads a user at index 3 and finds no item 4, so that
    // user gets an empty list.
    for (qsizetype n = 1; n < args.size(); n += 2) {
        qint64 userId = 0;
        QList<qint16> times;
        // The results of get are not checked, so a failed read leaves the 0 and empty defaults
        // declared just above.
        args.get(n, &userId);
        args.get(n + 1, &times);
        pingTimes.insert(userId, times);
    }
    return PingTimesResponse(requestId, pingTimes);
}

ArgList PingTimesResponse::toArgs() const
{
    ArgList args = requestIdArgs();
    // The pairs are appended in the multimap's key order, which gives the ascending users of the
    // body.
    const QMultiMap<qint64, QList<qint16>>& entries = m_pingTimes.toMultiMap();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        args.append(it.key());
        args.append(it.value());
    }
    return args;
}

QString PingTimesResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::PingTimesResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_pingTimes.toString()"), m_pingTimes.toString());
    return builder.toString();
}

} // namespace client_server_protocol
