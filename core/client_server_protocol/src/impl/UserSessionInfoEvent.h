#pragma once

#include "NetworkMessage.h"
#include "NetworkMessageType.h"
#include "impl/ArgListLogText.h"
#include "impl/UserSessionInfoSerializer.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "session/UserSessionInfo.h"

#include <QDebug>

namespace client_server_protocol_impl {

using client_server_protocol::NetworkMessageType;

// The events that carry one session's info (created, updated): [ByteArray
// info]; empty bytes stand for the null info. Only the type tells them apart.
template <typename Derived, NetworkMessageType::Value Type>
class UserSessionInfoEvent : public client_server_protocol::NetworkMessage
{
public:
    // The null event: the null info.
    UserSessionInfoEvent()
        : NetworkMessage(Type, true)
    {
    }
    explicit UserSessionInfoEvent(const UserSessionInfo& userSessionInfo)
        : NetworkMessage(Type, false)
        , m_userSessionInfo(userSessionInfo)
    {
    }

    const UserSessionInfo& userSessionInfo() const { return m_userSessionInfo; }

    // Later items are ignored. The null object after a "Wrong args:" line
    // when the item is missing or of another type, or does not read as an
    // info (after the info's own line).
    static Derived fromArgs(const ArgList& args)
    {
        QByteArray infoBytes;
        UserSessionInfo userSessionInfo;
        if (!args.get(0, &infoBytes)
            || !UserSessionInfoSerializer::fromByteArray(infoBytes, &userSessionInfo)) {
            qCritical() << "Wrong args:" << ArgListLogText::of(args);
            return Derived();
        }
        return Derived(userSessionInfo);
    }

    ArgList toArgs() const override
    {
        ArgList args;
        args.append(UserSessionInfoSerializer::toByteArray(m_userSessionInfo));
        return args;
    }

    QString toString() const override
    {
        ToStringBuilder builder(NetworkMessageType { Type }.name());
        builder.add(QStringLiteral("m_isNull"), m_isNull);
        builder.add(QStringLiteral("m_userSessionInfo"), m_userSessionInfo.toString());
        return builder.toString();
    }

private:
    UserSessionInfo m_userSessionInfo;
};

} // namespace client_server_protocol_impl
