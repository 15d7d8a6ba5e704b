#pragma once

// Readable failure messages: the shared ones for Qt values, and message types
// by their number.
#include "NetworkMessageType.h"
#include "QtPrinters.h"

#include <ostream>

namespace client_server_protocol {

inline void PrintTo(NetworkMessageType type, std::ostream* os)
{
    *os << type.toInt();
}

} // namespace client_server_protocol
