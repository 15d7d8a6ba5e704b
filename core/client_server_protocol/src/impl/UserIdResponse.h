#pragma once

#include "NetworkMessageType.h"
#include "Response.h"
#include "ResponseError.h"
#include "impl/ArgListLogText.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol_impl {

using client_server_protocol::NetworkMessageType;
using client_server_protocol::ResponseError;

// The answers to the requests that change one user's name or password:
// [Int32 request id, ByteArray error, Int64 user id], the user of the
// request with or without an error.
template <typename Derived, NetworkMessageType::Value Type>
class UserIdResponse : public client_server_protocol::Response
{
public:
    // The null response: user 0.
    UserIdResponse()
        : Response(Type)
    {
    }
    UserIdResponse(qint32 requestId, const ResponseError& error, qint64 userId)
        : Response(Type, requestId, error)
        , m_userId(userId)
    {
    }

    qint64 userId() const { return m_userId; }

    // Later items are ignored. The null object after a "Wrong args:" line
    // when an item is missing or of another type.
    static Derived fromArgs(const ArgList& args)
    {
        qint32 requestId = 0;
        ResponseError error;
        qint64 userId = 0;
        if (!readRequestIdAndError(args, &requestId, &error) || !args.get(2, &userId)) {
            qCritical() << "Wrong args:" << ArgListLogText::of(args);
            return Derived();
        }
        return Derived(requestId, error, userId);
    }

    ArgList toArgs() const override
    {
        ArgList args = requestIdAndErrorArgs();
        args.append(m_userId);
        return args;
    }

    QString toString() const override
    {
        ToStringBuilder builder(NetworkMessageType { Type }.name(), Response::toString());
        builder.add(QStringLiteral("m_userId"), m_userId);
        return builder.toString();
    }

private:
    qint64 m_userId = 0;
};

} // namespace client_server_protocol_impl
