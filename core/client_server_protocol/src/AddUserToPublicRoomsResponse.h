#pragma once

#include "NetworkMessageClass.h"
#include "Response.h"

#include <QList>

namespace client_server_protocol {

// The rooms an AddUserToPublicRoomsRequest added the user to, in the order
// the server added them.
class AddUserToPublicRoomsResponse : public Response
{
public:
    // The null response: no rooms.
    AddUserToPublicRoomsResponse();
    // No rooms.
    AddUserToPublicRoomsResponse(qint32 requestId, const ResponseError& error);
    AddUserToPublicRoomsResponse(
        qint32 requestId, const ResponseError& error, const QList<qint64>& userAddedToRoomIds);

    // In the order written; never sorted.
    const QList<qint64>& userAddedToRoomIds() const { return m_userAddedToRoomIds; }

    // [Int32 request id, ByteArray error, Int64List room ids]. The null
    // object after a "Wrong args:" line when an item is missing or of another
    // type.
    static AddUserToPublicRoomsResponse fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    QList<qint64> m_userAddedToRoomIds;
};

HALVET_NETWORK_MESSAGE_CLASS(AddUserToPublicRoomsResponse)

} // namespace client_server_protocol
