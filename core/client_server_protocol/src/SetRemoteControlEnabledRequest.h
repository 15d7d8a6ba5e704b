#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "impl/MessageShapes.h"

#include <QList>

namespace client_server_protocol {

// Names the users whom the sender allows to control its computer while it
// shares its screen in a room; an empty list withdraws every grant there.
class SetRemoteControlEnabledRequest : public Request
{
public:
    // The null request: request id 0, room -1, no users.
    SetRemoteControlEnabledRequest();
    // The ids are held sorted ascending without repeats, as parsed ones.
    SetRemoteControlEnabledRequest(qint32 requestId, qint64 roomId, const QList<qint64>& enabledUserIds);

    qint64 roomId() const { return m_roomId; }
    const QList<qint64>& enabledUserIds() const { return m_enabledUserIds; }

    // [Int32 request id, Int64 room id, Int64List users]; later items are
    // ignored. The null object after a "Wrong args:" line when an item is
    // missing or of another type.
    static SetRemoteControlEnabledRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // Labels its null flag "isNull()", so the null request prints its fields
    // too; the ids as "[4,9]".
    QString toString() const override;

private:
    qint64 m_roomId;
    QList<qint64> m_enabledUserIds;
};

class SetRemoteControlEnabledResponse
    : public client_server_protocol_impl::PlainResponse<SetRemoteControlEnabledResponse,
          NetworkMessageType::SetRemoteControlEnabledResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(SetRemoteControlEnabledRequest)
HALVET_NETWORK_MESSAGE_CLASS(SetRemoteControlEnabledResponse)

} // namespace client_server_protocol
