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

// Whether a create-room response's body must hold the room id.
enum class CreatedRoomId
{
    Required,
    Optional
};

// The answer to a room creation: [Int32 request id, ByteArray error, Int64
// id of the new room]; -1 when no room was created. The public-room answer
// has always carried the id and a body without it is refused; the
// private-room answer may lack it (older servers), which reads as -1.
template <typename Derived, NetworkMessageType::Value Type, CreatedRoomId IdPresence>
class CreatedRoomResponse : public client_server_protocol::Response
{
public:
    // The null response: room id -1.
    CreatedRoomResponse()
        : Response(Type)
    {
    }
    // A refusal: room id -1.
    CreatedRoomResponse(qint32 requestId, const ResponseError& error)
        : Response(Type, requestId, error)
    {
    }
    // A success: NoError.
    CreatedRoomResponse(qint32 requestId, qint64 createdRoomId)
        : Response(Type, requestId, ResponseError())
        , m_createdRoomId(createdRoomId)
    {
    }

    qint64 createdRoomId() const { return m_createdRoomId; }

    // The null object after a "Wrong args:" line when the request id or the
    // error bytes (or, where required, the room id) are missing or of another
    // type.
    static Derived fromArgs(const ArgList& args)
    {
        qint32 requestId = 0;
        ResponseError error;
        qint64 createdRoomId = -1;
        const bool hasRequestIdAndError = readRequestIdAndError(args, &requestId, &error);
        const bool hasRoomId = hasRequestIdAndError && args.get(2, &createdRoomId);
        if (!hasRequestIdAndError || (IdPresence == CreatedRoomId::Required && !hasRoomId)) {
            qCritical() << "Wrong args:" << ArgListLogText::of(args);
            return Derived();
        }
        Derived response(requestId, error);
        response.m_createdRoomId = createdRoomId;
        return response;
    }

    // Always all three items, -1 included.
    ArgList toArgs() const override
    {
        ArgList args = requestIdAndErrorArgs();
        args.append(m_createdRoomId);
        return args;
    }

    QString toString() const override
    {
        ToStringBuilder builder(NetworkMessageType{Type}.name(), Response::toString());
        builder.add(QStringLiteral("m_createdRoomId"), m_createdRoomId);
        return builder.toString();
    }

private:
    qint64 m_createdRoomId = -1;
};

} // namespace client_server_protocol_impl
