#pragma once

#include "NetworkMessageClass.h"
#include "impl/EntityIdResponse.h"

namespace client_server_protocol {

// The id of the text message a CreateTextMessageRequest created, or -1 with
// the error that stopped it.
class CreateTextMessageResponse
    : public client_server_protocol_impl::EntityIdResponse<CreateTextMessageResponse,
          NetworkMessageType::CreateTextMessageResponse, client_server_protocol_impl::EntityIdItem::Required>
{
public:
    static constexpr const char* kIdLabel = "m_createdTextMessageId";

    using EntityIdResponse::EntityIdResponse;

    qint64 createdTextMessageId() const { return entityId(); }
};

HALVET_NETWORK_MESSAGE_CLASS(CreateTextMessageResponse)

} // namespace client_server_protocol
