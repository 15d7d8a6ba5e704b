#pragma once

#include "NetworkMessage.h"
#include "NetworkMessageClass.h"
#include "server_options/UserSelfRegistrationOptions.h"

namespace client_server_protocol {

// Tells a client that the server's self-registration options changed. Read,
// copied and printed; this server sends none.
class UserSelfRegistrationOptionsChangedEvent : public NetworkMessage
{
public:
    // The null event: the null options.
    UserSelfRegistrationOptionsChangedEvent();
    explicit UserSelfRegistrationOptionsChangedEvent(
        const UserSelfRegistrationOptions& userSelfRegistrationOptions);

    const UserSelfRegistrationOptions& userSelfRegistrationOptions() const
    {
        return m_userSelfRegistrationOptions;
    }

    // [ByteArray options]. Option bytes that do not read give an event
    // holding the null options, after the options' own line. The null object
    // after a "Wrong args:" line when the item is missing or of another type.
    static UserSelfRegistrationOptionsChangedEvent fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    UserSelfRegistrationOptions m_userSelfRegistrationOptions;
};

HALVET_NETWORK_MESSAGE_CLASS(UserSelfRegistrationOptionsChangedEvent)

} // namespace client_server_protocol
