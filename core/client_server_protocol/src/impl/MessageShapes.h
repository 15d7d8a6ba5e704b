#pragma once

#include "NetworkMessageType.h"
#include "Request.h"
#include "Response.h"
#include "ResponseError.h"
#include "impl/ArgListLogText.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

// Bodies that many message classes share, written once. A message class
// derives from one of these templates with itself as `Derived` and its own
// type, inherits the constructors, and stays a class of its own name for the
// factory, clone and the error-response builder:
//
//     class DeleteRoomResponse
//         : public PlainResponse<DeleteRoomResponse, NetworkMessageType::DeleteRoomResponse>
//     {
//     public:
//         using PlainResponse::PlainResponse;
//     };
//
// The class name in the text form is the type's name, which the type table
// keeps equal to the class name.
namespace client_server_protocol_impl {

using client_server_protocol::NetworkMessageType;
using client_server_protocol::ResponseError;

// A request without members of its own: [Int32 request id]. Later items are
// ignored.
template <typename Derived, NetworkMessageType::Value Type>
class RequestIdOnlyRequest : public client_server_protocol::Request
{
public:
    // The null request: request id 0.
    RequestIdOnlyRequest()
        : Request(Type)
    {
    }
    explicit RequestIdOnlyRequest(qint32 requestId)
        : Request(Type, requestId)
    {
    }

    // The null object after a "Wrong args:" line when item 0 is no Int32.
    static Derived fromArgs(const ArgList& args)
    {
        qint32 requestId = 0;
        if (!args.get(0, &requestId)) {
            qCritical() << "Wrong args:" << ArgListLogText::of(args);
            return Derived();
        }
        return Derived(requestId);
    }

    ArgList toArgs() const override { return requestIdArgs(); }

    // "X[requestId()=7]", "X[Null]".
    QString toString() const override
    {
        ToStringBuilder builder(NetworkMessageType { Type }.name());
        builder.add(QStringLiteral("m_isNull"), m_isNull);
        builder.add(QStringLiteral("requestId()"), m_requestId);
        return builder.toString();
    }
};

// A response without members of its own: [Int32 request id, ByteArray error].
// Later items are ignored.
template <typename Derived, NetworkMessageType::Value Type>
class PlainResponse : public client_server_protocol::Response
{
public:
    // The null response: request id 0, NoError.
    PlainResponse()
        : Response(Type)
    {
    }
    PlainResponse(qint32 requestId, const ResponseError& error)
        : Response(Type, requestId, error)
    {
    }

    // The null object after a "Wrong args:" line when an item is missing or
    // of another type. Error bytes that do not decode log their own line and
    // give NoError without failing the message.
    static Derived fromArgs(const ArgList& args)
    {
        qint32 requestId = 0;
        ResponseError error;
        if (!readRequestIdAndError(args, &requestId, &error)) {
            qCritical() << "Wrong args:" << ArgListLogText::of(args);
            return Derived();
        }
        return Derived(requestId, error);
    }

    ArgList toArgs() const override { return requestIdAndErrorArgs(); }

    // The response text form under the class's name: "X[m_requestId=7,
    // m_error=ResponseError[...]]", "X[Null]".
    QString toString() const override
    {
        return ToStringBuilder(NetworkMessageType { Type }.name(), Response::toString()).toString();
    }
};

} // namespace client_server_protocol_impl
