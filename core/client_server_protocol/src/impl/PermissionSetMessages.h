#pragma once

#include "NetworkMessageType.h"
#include "Request.h"
#include "Response.h"
#include "impl/ArgListLogText.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

// The messages that carry one basic permission set (GlobalPermissions or
// RoomPermissions) after the request id: [Int32 request id, ByteArray the
// set's stored form]. The responses among them carry no error item and
// always read back NoError. `Derived` names its member for the text form in
// kPermissionsLabel.
namespace client_server_protocol_impl {

using client_server_protocol::NetworkMessageType;

// Reads the request id and the set into a `Message`. Empty set bytes give
// every entry Inherited, an absent key leaves its entry Inherited. The null
// `Message`, after the set's own line where it has one and the "Wrong args:"
// line, when an item is missing, of another type, or the bytes are no
// permission set.
template <typename Message, typename Permissions> Message readPermissionSetMessage(const ArgList& args)
{
    qint32 requestId = 0;
    QByteArray bytes;
    Permissions permissions;
    if (!args.get(0, &requestId) || !args.get(1, &bytes)
        || !Permissions::fromByteArray(bytes, &permissions)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return Message();
    }
    return Message(requestId, permissions);
}

// A request that sets a basic permission set.
template <typename Derived, NetworkMessageType::Value Type, typename Permissions>
class PermissionSetRequest : public client_server_protocol::Request
{
public:
    // The null request: every entry Inherited.
    PermissionSetRequest()
        : Request(Type)
    {
    }
    PermissionSetRequest(qint32 requestId, const Permissions& permissions)
        : Request(Type, requestId)
        , m_permissions(permissions)
    {
    }

    static Derived fromArgs(const ArgList& args)
    {
        return readPermissionSetMessage<Derived, Permissions>(args);
    }

    ArgList toArgs() const override
    {
        ArgList args = requestIdArgs();
        args.append(m_permissions.toByteArray());
        return args;
    }

    QString toString() const override
    {
        ToStringBuilder builder(NetworkMessageType { Type }.name());
        builder.add(QStringLiteral("m_isNull"), m_isNull);
        builder.add(QString::fromLatin1(Derived::kPermissionsLabel), m_permissions.toString());
        return builder.toString();
    }

protected:
    const Permissions& permissions() const { return m_permissions; }

private:
    Permissions m_permissions;
};

// A response that carries the current basic permission set.
template <typename Derived, NetworkMessageType::Value Type, typename Permissions>
class PermissionSetResponse : public client_server_protocol::Response
{
public:
    // The null response: every entry Inherited.
    PermissionSetResponse()
        : Response(Type)
    {
    }
    PermissionSetResponse(qint32 requestId, const Permissions& permissions)
        : Response(Type, requestId, client_server_protocol::ResponseError())
        , m_permissions(permissions)
    {
    }

    static Derived fromArgs(const ArgList& args)
    {
        return readPermissionSetMessage<Derived, Permissions>(args);
    }

    // No error item: the error is never sent.
    ArgList toArgs() const override
    {
        ArgList args = requestIdArgs();
        args.append(m_permissions.toByteArray());
        return args;
    }

    QString toString() const override
    {
        ToStringBuilder builder(NetworkMessageType { Type }.name(), Response::toString());
        builder.add(QString::fromLatin1(Derived::kPermissionsLabel), m_permissions.toString());
        return builder.toString();
    }

protected:
    const Permissions& permissions() const { return m_permissions; }

private:
    Permissions m_permissions;
};

} // namespace client_server_protocol_impl
