#include "AddUserToPublicRoomsRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/QListUtil.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

AddUserToPublicRoomsRequest::AddUserToPublicRoomsRequest()
    : Request(NetworkMessageType::AddUserToPublicRoomsRequest)
    , m_userId(0)
{
}

AddUserToPublicRoomsRequest::AddUserToPublicRoomsRequest(
    qint32 requestId, qint64 userId, const QList<qint64>& roomIds)
    : Request(NetworkMessageType::AddUserToPublicRoomsRequest, requestId)
    , m_userId(userId)
    , m_roomIds(roomIds)
{
}

AddUserToPublicRoomsRequest AddUserToPublicRoomsRequest::fromArgs(const ArgList& args)
{
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    const qint64 userId = reader.readInt64();
    const QList<qint64> roomIds = reader.readInt64List();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return AddUserToPublicRoomsRequest();
    }
    return AddUserToPublicRoomsRequest(requestId, userId, QListUtil::toSortedUnique(roomIds));
}

ArgList AddUserToPublicRoomsRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    args.append(m_userId);
    args.append(m_roomIds);
    return args;
}

QString AddUserToPublicRoomsRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::AddUserToPublicRoomsRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_userId"), m_userId);
    builder.add(QStringLiteral("m_roomIds"), m_roomIds);
    return builder.toString();
}

} // namespace client_server_protocol
