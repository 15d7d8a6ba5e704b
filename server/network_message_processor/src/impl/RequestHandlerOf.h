#pragma once

#include "RequestHandler.h"

namespace network_message_processor_impl {

// The common shape of a handler class: a copy of the one request it serves,
// made when the handler is built and kept as long as the handler.
template <typename RequestClass> class RequestHandlerOf : public RequestHandler
{
public:
    using Request = RequestClass;

    explicit RequestHandlerOf(const RequestClass& request)
        : m_request(request)
    {
    }

    const RequestClass& request() const { return m_request; }

protected:
    const RequestClass m_request;
};

} // namespace network_message_processor_impl
