#pragma once

#include "NetworkMessage.h"
#include "NetworkMessageClass.h"

#include <QByteArray>

namespace client_server_protocol {

// Tells a user's clients that one of its sessions was deleted, named by the
// hash of its id.
class UserSessionDeletedEvent : public NetworkMessage
{
public:
    // The null event: empty hash.
    UserSessionDeletedEvent();
    explicit UserSessionDeletedEvent(const QByteArray& userSessionIdHash);

    const QByteArray& userSessionIdHash() const { return m_userSessionIdHash; }

    // [ByteArray hash]. The null object after a "Wrong args:" line when the
    // item is missing or of another type.
    static UserSessionDeletedEvent fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // The hash in lower-case hex.
    QString toString() const override;

private:
    QByteArray m_userSessionIdHash;
};

HALVET_NETWORK_MESSAGE_CLASS(UserSessionDeletedEvent)

} // namespace client_server_protocol
