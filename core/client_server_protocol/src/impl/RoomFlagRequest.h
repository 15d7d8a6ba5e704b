#pragma once

#include "NetworkMessageType.h"
#include "Request.h"
#include "impl/ArgListLogText.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol_impl {

using client_server_protocol::NetworkMessageType;

// How a room flag request reads its flag item.
enum class RoomFlagItem
{
    // Read only from a body of exactly three items, the form clients send; a
    // body of two items, or of four or more, clears the flag. The flags of
    // the requester's own membership (archived, pinned, notifications muted).
    OnlyInThreeItemBody,
    // Always required; later items are ignored. The room's settings for
    // everyone (users may leave or join by themselves, new users join).
    Required,
};

// The requests that set one flag of a room: [Int32 request id, Int64 room
// id, Bool flag], the flag item read as `Item` says. `Derived` names its flag
// for the text form in kFlagLabel.
template <typename Derived, NetworkMessageType::Value Type,
    RoomFlagItem Item = RoomFlagItem::OnlyInThreeItemBody>
class RoomFlagRequest : public client_server_protocol::Request
{
public:
    // The null request: room 0, flag false.
    RoomFlagRequest()
        : Request(Type)
    {
    }
    RoomFlagRequest(qint32 requestId, qint64 roomId, bool flag)
        : Request(Type, requestId)
        , m_roomId(roomId)
        , m_flag(flag)
    {
    }

    qint64 roomId() const { return m_roomId; }

    // The null object after a "Wrong args:" line when the request id or the
    // room id is missing or of another type, or when the flag item that is
    // read (see RoomFlagItem) is missing or no Bool.
    static Derived fromArgs(const ArgList& args)
    {
        constexpr qsizetype kItemsWithFlag = 3;
        const bool readsFlag = Item == RoomFlagItem::Required || args.size() == kItemsWithFlag;
        qint32 requestId = 0;
        qint64 roomId = 0;
        bool flag = false;
        if (!args.get(0, &requestId) || !args.get(1, &roomId) || (readsFlag && !args.get(2, &flag))) {
            qCritical() << "Wrong args:" << ArgListLogText::of(args);
            return Derived();
        }
        return Derived(requestId, roomId, flag);
    }

    // Always all three items.
    ArgList toArgs() const override
    {
        ArgList args = requestIdArgs();
        args.append(m_roomId);
        args.append(m_flag);
        return args;
    }

    QString toString() const override
    {
        ToStringBuilder builder(NetworkMessageType { Type }.name());
        builder.add(QStringLiteral("m_isNull"), m_isNull);
        builder.add(QStringLiteral("m_roomId"), m_roomId);
        builder.add(QString::fromLatin1(Derived::kFlagLabel), m_flag);
        return builder.toString();
    }

protected:
    bool flag() const { return m_flag; }

private:
    qint64 m_roomId = 0;
    bool m_flag = false;
};

} // namespace client_server_protocol_impl
