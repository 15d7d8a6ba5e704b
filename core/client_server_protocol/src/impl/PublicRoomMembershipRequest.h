#pragma once

#include "NetworkMessageType.h"
#include "Request.h"
#include "impl/ArgListLogText.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol_impl {

using client_server_protocol::NetworkMessageType;

// The requests that add a user to, or remove one from, a public room:
// [Int32 request id, Int64 user id, Int64 room id]; later items are ignored.
template <typename Derived, NetworkMessageType::Value Type>
class PublicRoomMembershipRequest : public client_server_protocol::Request
{
public:
    // The null request: ids 0.
    PublicRoomMembershipRequest()
        : Request(Type)
    {
    }
    PublicRoomMembershipRequest(qint32 requestId, qint64 userId, qint64 roomId)
        : Request(Type, requestId)
        , m_userId(userId)
        , m_roomId(roomId)
    {
    }

    qint64 userId() const { return m_userId; }
    qint64 roomId() const { return m_roomId; }

    // The null object after a "Wrong args:" line when an item is missing or
    // of another type.
    static Derived fromArgs(const ArgList& args)
    {
        qint32 requestId = 0;
        qint64 userId = 0;
        qint64 roomId = 0;
        if (!args.get(0, &requestId) || !args.get(1, &userId) || !args.get(2, &roomId)) {
            qCritical() << "Wrong args:" << ArgListLogText::of(args);
            return Derived();
        }
        return Derived(requestId, userId, roomId);
    }

    ArgList toArgs() const override
    {
        ArgList args = requestIdArgs();
        args.append(m_userId);
        args.append(m_roomId);
        return args;
    }

    QString toString() const override
    {
        ToStringBuilder builder(NetworkMessageType { Type }.name());
        builder.add(QStringLiteral("m_isNull"), m_isNull);
        builder.add(QStringLiteral("m_userId"), m_userId);
        builder.add(QStringLiteral("m_roomId"), m_roomId);
        return builder.toString();
    }

private:
    qint64 m_userId = 0;
    qint64 m_roomId = 0;
};

} // namespace client_server_protocol_impl
