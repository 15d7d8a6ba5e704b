#pragma once

#include "NetworkMessageClass.h"
#include "impl/EntityIdResponse.h"

namespace client_server_protocol {

// The id of the text message an UpdateTextMessageRequest changed, or -1 with
// the error that stopped it.
class UpdateTextMessageResponse
    : public client_server_protocol_impl::EntityIdResponse<UpdateTextMessageResponse,
          NetworkMessageType::UpdateTextMessageResponse, client_server_protocol_impl::EntityIdItem::Required>
{
public:
    static constexpr const char* kIdLabel = "m_updatedTextMessageId";

    using EntityIdResponse::EntityIdResponse;

    qint64 updatedTextMessageId() const { return entityId(); }
};

HALVET_NETWORK_MESSAGE_CLASS(UpdateTextMessageResponse)

} // namespace client_server_protocol
