#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "impl/MessageShapes.h"

#include <QList>

namespace client_server_protocol {

// The rooms in which the sender's session listens, talks, watches video and
// streams its camera over the intercom. The handler keeps of them what the
// user's permissions grant and stores the result on the session.
class SetUserIntercomSummaryRequest : public Request
{
public:
    // The null request: request id 0, four empty lists.
    SetUserIntercomSummaryRequest();
    // Each list is held sorted ascending without repeats, as a parsed one.
    SetUserIntercomSummaryRequest(qint32 requestId, const QList<qint64>& listenInRoomIds,
        const QList<qint64>& talkToRoomIds, const QList<qint64>& watchVideoInRoomIds,
        const QList<qint64>& streamVideoToRoomIds);

    // Becomes the summary's rooms to receive audio from.
    const QList<qint64>& listenInRoomIds() const { return m_listenInRoomIds; }
    // Rooms to stream audio to.
    const QList<qint64>& talkToRoomIds() const { return m_talkToRoomIds; }
    // Rooms to receive camera from.
    const QList<qint64>& watchVideoInRoomIds() const { return m_watchVideoInRoomIds; }
    // Rooms to stream camera to.
    const QList<qint64>& streamVideoToRoomIds() const { return m_streamVideoToRoomIds; }

    // [Int32 request id, Int64List x4 in the order above]; later items are
    // ignored; empty lists are valid. The null object after a "Wrong args:"
    // line when an item is missing or of another type.
    static SetUserIntercomSummaryRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    QList<qint64> m_listenInRoomIds;
    QList<qint64> m_talkToRoomIds;
    QList<qint64> m_watchVideoInRoomIds;
    QList<qint64> m_streamVideoToRoomIds;
};

class SetUserIntercomSummaryResponse
    : public client_server_protocol_impl::PlainResponse<SetUserIntercomSummaryResponse,
          NetworkMessageType::SetUserIntercomSummaryResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(SetUserIntercomSummaryRequest)
HALVET_NETWORK_MESSAGE_CLASS(SetUserIntercomSummaryResponse)

} // namespace client_server_protocol
