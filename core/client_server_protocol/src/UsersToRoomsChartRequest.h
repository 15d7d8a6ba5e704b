#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"

#include <QByteArray>

namespace client_server_protocol {

// Asks for the users-to-rooms chart, naming the checksum of the chart the
// client holds: when it is current the answer is the null chart. The server
// builds it too, for the Web API.
class UsersToRoomsChartRequest : public Request
{
public:
    // The null request: empty checksum.
    UsersToRoomsChartRequest();
    UsersToRoomsChartRequest(qint32 requestId, const QByteArray& slaveChartChecksum);

    // May be empty (a client that holds no chart).
    const QByteArray& slaveChartChecksum() const { return m_slaveChartChecksum; }

    // [Int32 request id, ByteArray checksum]; the null object after a "Wrong
    // args:" line when either is missing or of another type.
    static UsersToRoomsChartRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // The checksum in lower-case hex.
    QString toString() const override;

private:
    QByteArray m_slaveChartChecksum;
};

HALVET_NETWORK_MESSAGE_CLASS(UsersToRoomsChartRequest)

} // namespace client_server_protocol
