#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "impl/MessageShapes.h"

#include <QByteArray>

namespace client_server_protocol {

// Calls a user in a room: the server offers the call to every session of the
// callee.
class StartCallRequest : public Request
{
public:
    // The null request: empty call id, ids 0.
    StartCallRequest();
    StartCallRequest(qint32 requestId, const QByteArray& callId, qint64 roomId, qint64 calleeUserId);

    // Chosen by the calling client and passed on unchanged.
    const QByteArray& callId() const { return m_callId; }
    qint64 roomId() const { return m_roomId; }
    qint64 calleeUserId() const { return m_calleeUserId; }

    // [Int32 request id, ByteArray call id, Int64 room id, Int64 callee];
    // later items are ignored. The null object after a "Wrong args:" line
    // when one is missing or of another type.
    static StartCallRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // The call id in lower-case hexadecimal.
    QString toString() const override;

private:
    QByteArray m_callId;
    qint64 m_roomId;
    qint64 m_calleeUserId;
};

// NoError when at least one session of the callee was reached.
class StartCallResponse : public client_server_protocol_impl::PlainResponse<StartCallResponse,
                              NetworkMessageType::StartCallResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(StartCallRequest)
HALVET_NETWORK_MESSAGE_CLASS(StartCallResponse)

} // namespace client_server_protocol
