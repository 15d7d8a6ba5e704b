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

// Whether a body must hold the id item.
enum class EntityIdItem
{
    Required,
    Optional
};

// The answers that carry the id of the room or text message their request
// created or changed: [Int32 request id, ByteArray error, Int64 id]; -1 when
// there is none. Most have always carried the id, and a body without it is
// refused; the private-room answer may lack it (older servers), which reads
// as -1. `Derived` names its id for the text form in kIdLabel and reads it
// through its own accessor.
template <typename Derived, NetworkMessageType::Value Type, EntityIdItem IdPresence>
class EntityIdResponse : public client_server_protocol::Response
{
public:
    // The null response: id -1.
    EntityIdResponse()
        : Response(Type)
    {
    }
    // A refusal: id -1.
    EntityIdResponse(qint32 requestId, const ResponseError& error)
        : Response(Type, requestId, error)
    {
    }
    // A success: NoError.
    EntityIdResponse(qint32 requestId, qint64 entityId)
        : Response(Type, requestId, ResponseError())
        , m_entityId(entityId)
    {
    }

    // The null object after a "Wrong args:" line when the request id or the
    // error bytes (or, where required, the id) are missing or of another
    // type.
    static Derived fromArgs(const ArgList& args)
    {
        qint32 requestId = 0;
        ResponseError error;
        qint64 entityId = -1;
        const bool hasRequestIdAndError = readRequestIdAndError(args, &requestId, &error);
        const bool hasEntityId = hasRequestIdAndError && args.get(2, &entityId);
        if (!hasRequestIdAndError || (IdPresence == EntityIdItem::Required && !hasEntityId)) {
            qCritical() << "Wrong args:" << ArgListLogText::of(args);
            return Derived();
        }
        Derived response(requestId, error);
        response.m_entityId = entityId;
        return response;
    }

    // Always all three items, -1 included.
    ArgList toArgs() const override
    {
        ArgList args = requestIdAndErrorArgs();
        args.append(m_entityId);
        return args;
    }

    QString toString() const override
    {
        ToStringBuilder builder(NetworkMessageType { Type }.name(), Response::toString());
        builder.add(QString::fromLatin1(Derived::kIdLabel), m_entityId);
        return builder.toString();
    }

protected:
    qint64 entityId() const { return m_entityId; }

private:
    qint64 m_entityId = -1;
};

} // namespace client_server_protocol_impl
