#pragma once

#include "NetworkMessageType.h"

#include <array>
#include <string_view>

// The type table as constant data, for lookups by id and for the compile-time
// checks of the table. Constant-initialised: nothing is built at run time, so
// any thread may read it at any moment.
namespace client_server_protocol_impl {

using client_server_protocol::NetworkMessageKind;

enum class BodyCompression : quint8
{
    Compressible,
    Raw
};
enum class ErrorResponse : quint8
{
    WithErrorResponse,
    NoErrorResponse
};

struct NetworkMessageTypeRow
{
    qint16 id;
    std::string_view name;
    NetworkMessageKind kind;
    BodyCompression body;
    ErrorResponse error;
};

inline constexpr NetworkMessageTypeRow kNetworkMessageTypeRows[] = {
#define HALVET_NMT_ROW(id, name, kind, body, error)                                                          \
    { id, #name, NetworkMessageKind::kind, BodyCompression::body, ErrorResponse::error },
    HALVET_NETWORK_MESSAGE_TYPES(HALVET_NMT_ROW)
#undef HALVET_NMT_ROW
};

inline constexpr int kNetworkMessageTypeCount = int(std::size(kNetworkMessageTypeRows));

// Row index by id, -1 for ids that name no message type.
inline constexpr auto kRowIndexById = [] {
    std::array<qint16, client_server_protocol::NetworkMessageType::MaxMessageTypeId + 1> index {};
    index.fill(-1);
    for (int i = 0; i < kNetworkMessageTypeCount; ++i) {
        index[kNetworkMessageTypeRows[i].id] = qint16(i);
    }
    return index;
}();

// The row of a message type id, or nullptr.
constexpr const NetworkMessageTypeRow* rowOf(int id)
{
    if (id < 0 || id >= int(kRowIndexById.size()) || kRowIndexById[id] < 0) {
        return nullptr;
    }
    return &kNetworkMessageTypeRows[kRowIndexById[id]];
}

// The response id of a request id. Responses follow their requests, except
// that the connection-init request came late and answers with an early id.
constexpr qint16 responseIdOf(qint16 requestId)
{
    return requestId == client_server_protocol::NetworkMessageType::InitConnectionRequest
        ? qint16(client_server_protocol::NetworkMessageType::InitConnectionResponse)
        : qint16(requestId + 1);
}

} // namespace client_server_protocol_impl
