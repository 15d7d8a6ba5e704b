#include "AddUserToPublicRoomsResponse.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

AddUserToPublicRoomsResponse::AddUserToPublicRoomsResponse()
    : Response(NetworkMessageType::AddUserToPublicRoomsResponse)
{
}

AddUserToPublicRoomsResponse::AddUserToPublicRoomsResponse(qint32 requestId, const ResponseError& error)
    : Response(NetworkMessageType::AddUserToPublicRoomsResponse, requestId, error)
{
}

AddUserToPublicRoomsResponse::AddUserToPublicRoomsResponse(
    qint32 requestId, const ResponseError& error, const QList<qint64>& userAddedToRoomIds)
    : Response(NetworkMessageType::AddUserToPublicRoomsResponse, requestId, error)
    , m_userAddedToRoomIds(userAddedToRoomIds)
{
}

AddUserToPublicRoomsResponse AddUserToPublicRoomsResponse::fromArgs(const ArgList& args)
{
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    const QByteArray errorBytes = reader.readByteArray();
    const QList<qint64> userAddedToRoomIds = reader.readInt64List();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return AddUserToPublicRoomsResponse();
    }
    // The order is the server's: the rooms as it added the user to them.
    return AddUserToPublicRoomsResponse(
        requestId, ResponseError::fromByteArray(errorBytes), userAddedToRoomIds);
}

ArgList AddUserToPublicRoomsResponse::toArgs() const
{
    ArgList args = requestIdAndErrorArgs();
    args.append(m_userAddedToRoomIds);
    return args;
}

QString AddUserToPublicRoomsResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::AddUserToPublicRoomsResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_userAddedToRoomIds"), m_userAddedToRoomIds);
    return builder.toString();
}

} // namespace client_server_protocol
