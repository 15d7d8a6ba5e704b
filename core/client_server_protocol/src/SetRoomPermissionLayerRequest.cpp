/*
 * Holds one room's specific permission set and converts it to and from the wire form. The set
 * travels as a single byte array. fromArgs decodes it with RoomPermissions::fromByteArray after
 * the reader has taken the ids, and toArgs encodes it back with toByteArray. Any failed read or
 * failed decode yields the null request. toString prints the set through its own toString.
 */
#include "SetRoomPermissionLayerRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

SetSpecificRoomPermissionsRequest::SetSpecificRoomPermissionsRequest()
    : Request(NetworkMessageType::SetSpecificRoomPermissionsRequest)
    , m_roomId(0)
{
}

SetSpecificRoomPermissionsRequest::SetSpecificRoomPermissionsRequest(
    qint32 requestId, qint64 roomId, const RoomPermissions& specificRoomPermissions)
    : Request(NetworkMessageType::SetSpecificRoomPermissionsRequest, requestId)
    , m_roomId(roomId)
    , m_specificRoomPermissions(specificRoomPermissions)
{
}

SetSpecificRoomPermissionsRequest SetSpecificRoomPermissionsRequest::fromArgs(const ArgList& args)
{
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    const qint64 roomId = reader.readInt64();
    const QByteArray bytes = reader.readByteArray();
    RoomPermissions specificRoomPermissions;
    // The || stops at a reader error, so fromByteArray runs only on bytes that were actually read.
    // When it does run, it fills specificRoomPermissions in place.
    if (reader.hasError() || !RoomPermissions::fromByteArray(bytes, &specificRoomPermissions)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return SetSpecificRoomPermissionsRequest();
    }
    return SetSpecificRoomPermissionsRequest(requestId, roomId, specificRoomPermissions);
}

ArgList SetSpecificRoomPermissionsRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    args.append(m_roomId);
    // Encoded with toByteArray, which is the form fromArgs decodes. A round trip therefore depends
    // on the two RoomPermissions methods matching.
    args.append(m_specificRoomPermissions.toByteArray());
    return args;
}

QString SetSpecificRoomPermissionsRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::SetSpecificRoomPermissionsRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_roomId"), m_roomId);
    builder.add(QStringLiteral("m_specificRoomPermissions.toString()"), m_specificRoomPermissions.toString());
    return builder.toString();
}

} // namespace client_server_protocol
