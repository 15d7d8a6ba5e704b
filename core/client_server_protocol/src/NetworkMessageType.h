#pragma once

#include "NetworkMessageTypeTable.h"

#include <QList>
#include <QString>
#include <QtGlobal>

namespace client_server_protocol {

// How a message type relates to the request/response exchange.
enum class NetworkMessageKind : quint8
{
    None, // Unknown, the compression mark and ids that name no type
    Request, // derives from Request and expects a response
    Response, // derives from Response and answers a request
    OneWay // events, broadcasts and commands: derive from NetworkMessage
};

// The 16-bit type id that leads every message on the wire. A plain value:
// constructing from a number stores it unchecked; only fromInt checks.
// All operations are pure and safe on any thread.
class NetworkMessageType
{
public:
    enum Value : qint16
    {
        Unknown = 0,
#define HALVET_NMT_ENUMERATOR(id, name, kind, body, error) name = id,
        HALVET_NETWORK_MESSAGE_TYPES(HALVET_NMT_ENUMERATOR)
#undef HALVET_NMT_ENUMERATOR
        // Written in front of the type id of a message whose body is compressed.
        NetworkMessageWithCompressedArgsDataMark
        = 0x7f00
    };

    // Highest id of a message type.
    static constexpr int MaxMessageTypeId = 382;

    constexpr NetworkMessageType()
        : m_value(Unknown)
    {
    }
    constexpr NetworkMessageType(Value value)
        : m_value(value)
    {
    }
    constexpr explicit NetworkMessageType(qint16 value)
        : m_value(value)
    {
    }

    // The type with id `value` (0, a message type id or the mark). Any other
    // number, including negative ones and numbers above 65535, logs a critical
    // line and gives Unknown.
    static NetworkMessageType fromInt(int value);

    // The name from the table. A value in no row logs a critical line and
    // gives its decimal digits.
    QString name() const;

    // False only for the media types whose bodies do not compress; true for
    // everything else, unknown values included. Logs nothing.
    bool isCompressible() const;

    // Request, Response or OneWay for a message type; None otherwise.
    NetworkMessageKind kind() const;

    // For a request: its response type (id + 1, except the connection-init
    // pair). Unknown for anything that is not a request.
    NetworkMessageType responseType() const;
    // For a response: the request type it answers. Unknown for anything
    // that is not a response.
    NetworkMessageType requestType() const;

    // Whether a refused request of this type is answered by its own response
    // type carrying the error; false for every type that is not a request.
    bool hasErrorResponse() const;

    // Whether a client may send this request before it has a user session:
    // the handshake, the ping, the login, connection init (which binds the
    // connection to a session it has) and the steps of self-registration and
    // e-mail verification. False for every other value. Logs nothing.
    bool isLoginFree() const;

    // Every value of the table, ascending: Unknown, the message ids, the mark.
    // Built once on first use (thread-safe) and kept for the process's life.
    static const QList<qint16>& values();

    constexpr Value value() const
    {
        return static_cast<Value>(m_value);
    }
    constexpr qint16 toInt() const
    {
        return m_value;
    }

    friend constexpr bool operator==(NetworkMessageType a, NetworkMessageType b)
    {
        return a.m_value == b.m_value;
    }
    friend constexpr bool operator<(NetworkMessageType a, NetworkMessageType b)
    {
        return a.m_value < b.m_value;
    }

private:
    qint16 m_value;
};

} // namespace client_server_protocol
