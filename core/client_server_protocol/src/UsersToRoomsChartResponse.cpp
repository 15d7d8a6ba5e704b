/*
 * Builds, reads and prints the answer to UsersToRoomsChartRequest. It carries either a chart or
 * the null chart, which is written as empty bytes. toArgs and fromArgs agree on one rule: empty
 * chart bytes mean the null chart, and any other bytes go through NetworkMessageUtil. Responses
 * built here always carry a default ResponseError, because the body has no error item.
 */
#include "UsersToRoomsChartResponse.h"

#include "impl/ArgListLogText.h"
#include "impl/NetworkMessageUtil.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;
using client_server_protocol_impl::NetworkMessageUtil;

namespace client_server_protocol {

UsersToRoomsChartResponse::UsersToRoomsChartResponse()
    : Response(NetworkMessageType::UsersToRoomsChartResponse)
{
}

UsersToRoomsChartResponse::UsersToRoomsChartResponse(qint32 requestId, const UsersToRoomsChart& chart)
    : Response(NetworkMessageType::UsersToRoomsChartResponse, requestId, ResponseError())
    , m_chart(chart)
{
}

UsersToRoomsChartResponse UsersToRoomsChartResponse::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    QByteArray chartBytes;
    UsersToRoomsChart chart;
    if (!args.get(0, &requestId) || !args.get(1, &chartBytes)
        || (!chartBytes.isEmpty() && !NetworkMessageUtil::fromByteArray(chartBytes, &chart))) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return UsersToRoomsChartResponse();
    }
    // The decoded request id is kept so the answer can be matched to its request.
    return UsersToRoomsChartResponse(requestId, chart);
}

ArgList UsersToRoomsChartResponse::toArgs() const
{
    ArgList args = requestIdArgs();
    // A null chart is written as empty bytes instead of being serialized, which is the case the
    // empty-bytes branch of fromArgs reads back.
    args.append(m_chart.isNull() ? QByteArray() : NetworkMessageUtil::toByteArray(m_chart));
    return args;
}

QString UsersToRoomsChartResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::UsersToRoomsChartResponse::toString")),
        Response::toString());
    // The base text comes first, so the request id and error show before the chart.
    builder.add(QStringLiteral("m_chart.toString()"), m_chart.toString());
    return builder.toString();
}

} // namespace client_server_protocol
