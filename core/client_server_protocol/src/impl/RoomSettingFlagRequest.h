#pragma once

#include "NetworkMessageType.h"
#include "Request.h"
#include "impl/ArgListLogText.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol_impl {

using client_server_protocol::NetworkMessageType;

// The requests that set one membership setting of a room for everyone
// (users may leave by themselves, may join by themselves, new users join
// automatically): [Int32 request id, Int64 room id, Bool flag], all three
// required. `Derived` names its flag for the text form in kFlagLabel.
template <typename Derived, NetworkMessageType::Value Type>
class RoomSettingFlagRequest : public client_server_protocol::Request
{
public:
    // The null request: room 0, flag false.
    RoomSettingFlagRequest()
        : Request(Type)
    {
    }
    RoomSettingFlagRequest(qint32 requestId, qint64 roomId, bool flag)
        : Request(Type, requestId)
        , m_roomId(roomId)
        , m_flag(flag)
    {
    }

    qint64 roomId() const { return m_roomId; }

    // Later items are ignored. The null object after a "Wrong args:" line
    // when an item is missing or of another type.
    static Derived fromArgs(const ArgList& args)
    {
        ArgReader reader(&args);
        const qint32 requestId = reader.readInt32();
        const qint64 roomId = reader.readInt64();
        const bool flag = reader.readBool();
        if (reader.hasError()) {
            qCritical() << "Wrong args:" << ArgListLogText::of(args);
            return Derived();
        }
        return Derived(requestId, roomId, flag);
    }

    ArgList toArgs() const override
    {
        ArgList args = requestIdArgs();
        args.append(m_roomId);
        args.append(m_flag);
        return args;
    }

    // Without the request id.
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
