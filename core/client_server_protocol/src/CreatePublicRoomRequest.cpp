/*
 * Converts the request to create a named public room to and from an ArgList. fromArgs reads the
 * request id and name by index in the order that toArgs appends them. Unreadable input gives the
 * null request after logging the list.
 */
#include "CreatePublicRoomRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

// The null object, with an empty name and no request id.
CreatePublicRoomRequest::CreatePublicRoomRequest()
    : Request(NetworkMessageType::CreatePublicRoomRequest)
{
}

CreatePublicRoomRequest::CreatePublicRoomRequest(qint32 requestId, const QString& roomName)
    : Request(NetworkMessageType::CreatePublicRoomRequest, requestId)
    , m_roomName(roomName)
{
}

CreatePublicRoomRequest CreatePublicRoomRequest::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    QString roomName;
    // Index 1 is read only after index 0 succeeds. Either failure returns the null object, and
    // extra items are ignored.
    if (!args.get(0, &requestId) || !args.get(1, &roomName)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return CreatePublicRoomRequest();
    }
    return CreatePublicRoomRequest(requestId, roomName);
}

ArgList CreatePublicRoomRequest::toArgs() const
{
    // The room name follows the request id from requestIdArgs, at index 1.
    ArgList args = requestIdArgs();
    args.append(m_roomName);
    return args;
}

QString CreatePublicRoomRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::CreatePublicRoomRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_roomName"), m_roomName);
    return builder.toString();
}

} // namespace client_server_protocol
