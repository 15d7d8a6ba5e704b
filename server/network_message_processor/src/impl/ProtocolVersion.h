#pragma once

#include <QtGlobal>

namespace network_message_processor_impl {

// The client-protocol versions this server speaks: only 21.
constexpr qint16 kMinProtocolVersion = 21;
constexpr qint16 kMaxProtocolVersion = 21;

} // namespace network_message_processor_impl
