#pragma once

#include "NetworkMessage.h"
#include "NetworkMessageType.h"
#include "Request.h"
#include "impl/ArgListLogText.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

// The invite exchange: every request and event names a room and one other
// user (the recipient or the sender of the invite). `Derived` names that
// user for the text form in kUserLabel.
namespace client_server_protocol_impl {

using client_server_protocol::NetworkMessageType;

// [Int32 request id, Int64 room id, Int64 user id].
template <typename Derived, NetworkMessageType::Value Type>
class InviteRequest : public client_server_protocol::Request
{
public:
    // The null request: ids 0.
    InviteRequest()
        : Request(Type)
    {
    }
    InviteRequest(qint32 requestId, qint64 roomId, qint64 userId)
        : Request(Type, requestId)
        , m_roomId(roomId)
        , m_userId(userId)
    {
    }

    qint64 roomId() const { return m_roomId; }

    // Later items are ignored. The null object after a "Wrong args:" line
    // when an item is missing or of another type.
    static Derived fromArgs(const ArgList& args)
    {
        qint32 requestId = 0;
        qint64 roomId = 0;
        qint64 userId = 0;
        if (!args.get(0, &requestId) || !args.get(1, &roomId) || !args.get(2, &userId)) {
            qCritical() << "Wrong args:" << ArgListLogText::of(args);
            return Derived();
        }
        return Derived(requestId, roomId, userId);
    }

    ArgList toArgs() const override
    {
        ArgList args = requestIdArgs();
        args.append(m_roomId);
        args.append(m_userId);
        return args;
    }

    QString toString() const override
    {
        ToStringBuilder builder(NetworkMessageType { Type }.name());
        builder.add(QStringLiteral("m_isNull"), m_isNull);
        builder.add(QStringLiteral("requestId()"), m_requestId);
        builder.add(QStringLiteral("m_roomId"), m_roomId);
        builder.add(QString::fromLatin1(Derived::kUserLabel), m_userId);
        return builder.toString();
    }

protected:
    qint64 userId() const { return m_userId; }

private:
    qint64 m_roomId = 0;
    qint64 m_userId = 0;
};

// [Int64 room id, Int64 user id].
template <typename Derived, NetworkMessageType::Value Type>
class InviteEvent : public client_server_protocol::NetworkMessage
{
public:
    // The null event: ids 0.
    InviteEvent()
        : NetworkMessage(Type, true)
    {
    }
    InviteEvent(qint64 roomId, qint64 userId)
        : NetworkMessage(Type, false)
        , m_roomId(roomId)
        , m_userId(userId)
    {
    }

    qint64 roomId() const { return m_roomId; }

    // Later items are ignored. The null object after a "Wrong args:" line
    // when an item is missing or of another type.
    static Derived fromArgs(const ArgList& args)
    {
        qint64 roomId = 0;
        qint64 userId = 0;
        if (!args.get(0, &roomId) || !args.get(1, &userId)) {
            qCritical() << "Wrong args:" << ArgListLogText::of(args);
            return Derived();
        }
        return Derived(roomId, userId);
    }

    ArgList toArgs() const override
    {
        ArgList args;
        args.append(m_roomId);
        args.append(m_userId);
        return args;
    }

    QString toString() const override
    {
        ToStringBuilder builder(NetworkMessageType { Type }.name());
        builder.add(QStringLiteral("m_isNull"), m_isNull);
        builder.add(QStringLiteral("m_roomId"), m_roomId);
        builder.add(QString::fromLatin1(Derived::kUserLabel), m_userId);
        return builder.toString();
    }

protected:
    qint64 userId() const { return m_userId; }

private:
    qint64 m_roomId = 0;
    qint64 m_userId = 0;
};

} // namespace client_server_protocol_impl
