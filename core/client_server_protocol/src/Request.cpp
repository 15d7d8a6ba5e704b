/*
 * Defines the shared base of requests: the null and non-null forms, the request-id body that every
 * request's list starts with, and the counter behind nextRequestId.
 */
#include "Request.h"

#include "impl/RequestIdCounter.h"
#include "serialization/ArgList.h"

namespace client_server_protocol {

namespace {

// constinit makes the counter constant-initialized, so nextRequestId returns valid ids even when
// it is called while other files are being statically initialized.
constinit client_server_protocol_impl::RequestIdCounter g_requestIdCounter;

} // namespace

// The true argument marks this as the null message, and its id is 0.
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

bool Request::isRequest() const
{
    return true;
}

ArgList Request::requestIdArgs() const
{
    ArgList args;
    args.append(m_requestId);
    return args;
}

qint32 Request::nextRequestId()
{
    return g_requestIdCounter.next();
}

} // namespace client_server_protocol
