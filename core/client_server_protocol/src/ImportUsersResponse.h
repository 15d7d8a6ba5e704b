/*
 * Declares the answer to an ImportUsersRequest as a PlainResponse bound to its own class and type
 * id, taking over all of that template's constructors.
 */
#pragma once

#include "NetworkMessageClass.h"
#include "impl/MessageShapes.h"

namespace client_server_protocol {

// The outcome of an ImportUsersRequest.
class ImportUsersResponse : public client_server_protocol_impl::PlainResponse<ImportUsersResponse,
                                NetworkMessageType::ImportUsersResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(ImportUsersResponse)

} // namespace client_server_protocol
