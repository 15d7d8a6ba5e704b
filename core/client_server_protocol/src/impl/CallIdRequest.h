#pragma once

#include "NetworkMessageType.h"
#include "Request.h"
#include "impl/ArgListLogText.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QByteArray>
#include <QDebug>

namespace client_server_protocol_impl {

using client_server_protocol::NetworkMessageType;

// The requests that name one call by the id its caller chose (accept, end):
// [Int32 request id, ByteArray call id]. Only the type id tells them apart.
template <typename Derived, NetworkMessageType::Value Type>
class CallIdRequest : public client_server_protocol::Request
{
public:
    // The null request: request id 0, empty call id.
    CallIdRequest()
        : Request(Type)
    {
    }
    CallIdRequest(qint32 requestId, const QByteArray& callId)
        : Request(Type, requestId)
        , m_callId(callId)
    {
    }

    // The bytes of the caller's StartCallRequest, passed on unchanged; empty
    // is a valid id.
    const QByteArray& callId() const { return m_callId; }

    // Later items are ignored. The null object after a "Wrong args:" line
    // when either item is missing or of another type.
    static Derived fromArgs(const ArgList& args)
    {
        qint32 requestId = 0;
        QByteArray callId;
        if (!args.get(0, &requestId) || !args.get(1, &callId)) {
            qCritical() << "Wrong args:" << ArgListLogText::of(args);
            return Derived();
        }
        return Derived(requestId, callId);
    }

    ArgList toArgs() const override
    {
        ArgList args = requestIdArgs();
        args.append(m_callId);
        return args;
    }

    // The call id in lower-case hexadecimal.
    QString toString() const override
    {
        ToStringBuilder builder(NetworkMessageType { Type }.name());
        builder.add(QStringLiteral("m_isNull"), m_isNull);
        builder.add(QStringLiteral("requestId()"), m_requestId);
        builder.add(QStringLiteral("m_callId"), QString::fromLatin1(m_callId.toHex()));
        return builder.toString();
    }

private:
    QByteArray m_callId;
};

} // namespace client_server_protocol_impl
