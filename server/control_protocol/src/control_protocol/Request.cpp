#include "control_protocol/Request.h"

namespace halvet_server_control_protocol {

namespace {

// Unsigned, so that the step past the largest value wraps instead of
// overflowing.
quint32 g_nextRequestId = 1;

} // namespace

Request::Request(NetworkMessageType type)
    : NetworkMessage(type, true)
    , m_requestId(0)
{
}

Request::Request(NetworkMessageType type, qint32 requestId)
    : NetworkMessage(type, false)
    , m_requestId(requestId)
{
}

qint32 Request::nextRequestId()
{
    return qint32(g_nextRequestId++);
}

} // namespace halvet_server_control_protocol
