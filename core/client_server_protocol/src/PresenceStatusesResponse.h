#pragma once

#include "NetworkMessageClass.h"
#include "Response.h"
#include "session/PresenceStatus.h"

#include <QMap>

namespace client_server_protocol {

// The presence status of each user a PresenceStatusesRequest named. Its body
// has no error item.
class PresenceStatusesResponse : public Response
{
public:
    // The null response: no statuses.
    PresenceStatusesResponse();
    // NoError.
    PresenceStatusesResponse(qint32 requestId, const QMap<qint64, PresenceStatus>& presenceStatuses);

    const QMap<qint64, PresenceStatus>& presenceStatuses() const { return m_presenceStatuses; }

    // [Int32 request id, ByteArray map packed 9 bytes per user]. The map
    // never fails to read (see NetworkMessageUtil). The null object after a
    // "Wrong args:" line when an item is missing or of another type.
    static PresenceStatusesResponse fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // "m_presenceStatuses={2:Away, 7:Available}".
    QString toString() const override;

private:
    QMap<qint64, PresenceStatus> m_presenceStatuses;
};

HALVET_NETWORK_MESSAGE_CLASS(PresenceStatusesResponse)

} // namespace client_server_protocol
