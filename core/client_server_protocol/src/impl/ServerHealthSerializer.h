#pragma once

#include "health/HalvetServerHealth.h"

#include <QByteArray>

namespace client_server_protocol_impl {

// The byte form of a health sample inside a message: a list of its fifteen
// figures in declaration order (eight Int64, three Double, four Int32); the
// null flag is not written. Stateless; safe on any thread.
class ServerHealthSerializer
{
public:
    ServerHealthSerializer() = delete;

    static QByteArray toByteArray(const HalvetServerHealth& health);
    // A non-null sample from the fifteen figures; later items are ignored.
    // False, with *health unchanged, after "Cannot create args" for bytes
    // that are no list, or "Wrong args:" for a figure missing or of another
    // type.
    static bool fromByteArray(const QByteArray& bytes, HalvetServerHealth* health);
};

} // namespace client_server_protocol_impl
