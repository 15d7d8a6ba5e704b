#pragma once

#include "NetworkMessage.h"
#include "NetworkMessageType.h"
#include "impl/ArgListLogText.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

// The events that announce a new server-wide basic permission set: [ByteArray
// the set's stored form]. `Derived` names its member for the text form in
// kPermissionsLabel; the text form has no null pair, so a null event prints
// its (all Inherited) set as well.
namespace client_server_protocol_impl {

using client_server_protocol::NetworkMessageType;

template <typename Derived, NetworkMessageType::Value Type, typename Permissions>
class PermissionSetChangedEvent : public client_server_protocol::NetworkMessage
{
public:
    // The null event: every entry Inherited.
    PermissionSetChangedEvent()
        : NetworkMessage(Type, true)
    {
    }
    explicit PermissionSetChangedEvent(const Permissions& permissions)
        : NetworkMessage(Type, false)
        , m_permissions(permissions)
    {
    }

    // Reads item 0; later items are ignored. Empty bytes give every entry
    // Inherited. The null object after a "Wrong args:" line when the item is
    // missing, no ByteArray, or no permission set (after the set's own line):
    // a set that cannot be read is never announced as all Inherited.
    static Derived fromArgs(const ArgList& args)
    {
        QByteArray bytes;
        Permissions permissions;
        if (!args.get(0, &bytes) || !Permissions::fromByteArray(bytes, &permissions)) {
            qCritical() << "Wrong args:" << ArgListLogText::of(args);
            return Derived();
        }
        return Derived(permissions);
    }

    ArgList toArgs() const override
    {
        ArgList args;
        args.append(m_permissions.toByteArray());
        return args;
    }

    QString toString() const override
    {
        ToStringBuilder builder(NetworkMessageType { Type }.name());
        builder.add(QString::fromLatin1(Derived::kPermissionsLabel), m_permissions.toString());
        return builder.toString();
    }

protected:
    const Permissions& permissions() const { return m_permissions; }

private:
    Permissions m_permissions;
};

} // namespace client_server_protocol_impl
