#pragma once

#include "NetworkMessageClass.h"
#include "Response.h"
#include "chart/UsersToRoomsChart.h"

namespace client_server_protocol {

// The users-to-rooms chart of the requester, or the null chart when the
// client's copy is current. Carries no error: its body has no error item.
class UsersToRoomsChartResponse : public Response
{
public:
    // The null response: the null chart.
    UsersToRoomsChartResponse();
    UsersToRoomsChartResponse(qint32 requestId, const UsersToRoomsChart& chart);

    const UsersToRoomsChart& chart() const { return m_chart; }

    // [Int32 request id, ByteArray chart, empty for the null chart]. The null
    // object after a "Wrong args:" line when an item is missing or of another
    // type, or non-empty chart bytes do not read.
    static UsersToRoomsChartResponse fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    UsersToRoomsChart m_chart;
};

HALVET_NETWORK_MESSAGE_CLASS(UsersToRoomsChartResponse)

} // namespace client_server_protocol
