#pragma once

#include "NetworkMessageType.h"
#include "serialization/ArgList.h"

#include <QByteArray>
#include <QSharedPointer>
#include <QString>

namespace client_server_protocol {

class Request;
class Response;
class ResponseError;

// Base of every client-protocol message: a type id and a null flag. Messages
// are plain copyable values; between threads they travel as heap objects that
// belong to the receiver. One thread uses an object at a time; every operation
// here is safe to run on many threads at once on different objects.
class NetworkMessage
{
public:
    // Bodies longer than this many bytes are compressed when the connection
    // allows it and the type is compressible.
    static constexpr qsizetype MaxUncompressedBodySize = 256;
    // The largest body a compressed message may decompress to: the bound of
    // a whole message (8 MiB), compressed or not. A compressed body
    // announcing more is refused before inflating; one inflating beyond it
    // (whatever it announced) is refused as soon as it gets there. Keeps a
    // few kilobytes from a peer that has not even logged in from costing
    // gigabytes of memory.
    static constexpr qint64 MaxDecompressedBodySize = 8 * 1024 * 1024;

    // What createFromByteArray makes of one message's byte form, with what a
    // receiver that bounds its memory needs to know.
    struct Parsed
    {
        // Owned by the caller; null when the bytes are no message.
        NetworkMessage* message = nullptr;
        // The bytes carried the compression mark.
        bool isCompressed = false;
        // The body's size as parsed: inflated when it came compressed.
        qint64 bodySize = 0;
        // The compressed body announced or inflated to more than the bound
        // the caller set: refused with no more than that bound allocated.
        bool isInflationRefused = false;
    };

    // What the first bytes of a byte form say before anything is parsed or
    // inflated.
    struct Head
    {
        // The type id as written (unchecked: a value of no type names none);
        // Unknown when the bytes are too short to hold one.
        NetworkMessageType type;
        // The bytes carry the compression mark.
        bool isCompressed = false;
        // After the mark: the body length the compressed form announces;
        // -1 when the bytes hold no length.
        qint64 announcedBodySize = -1;
    };

    NetworkMessage(NetworkMessageType type, bool isNull);
    virtual ~NetworkMessage();

    virtual bool isRequest() const;
    virtual bool isResponse() const;
    // A new object of the class the type table names for this message's type,
    // copied from this one; payload bytes are shared, not copied. Owned by the
    // caller. nullptr, after a critical line, for a type naming no class.
    virtual NetworkMessage* clone() const final;
    // The body items.
    virtual ArgList toArgs() const = 0;
    virtual QString toString() const = 0;

    NetworkMessageType type() const { return m_type; }
    bool isNull() const { return m_isNull; }

    // The byte form: [u16 type][body], or, when compression is allowed, the
    // type is compressible and the body is longer than
    // MaxUncompressedBodySize, [u16 mark][u16 type][u32 big-endian body
    // length][zlib stream]. 16-bit words are little-endian.
    QByteArray toByteArray(bool isCompressionAllowed) const;

    // toString for log lines: the same text, with credentials a class carries
    // (a session id) replaced by their length.
    QString toLogString() const;

    // Builds a message from its byte form. nullptr, after critical lines
    // naming the reason, for bytes that are no message of a known type; never
    // a null object. A new object belongs to the caller.
    static NetworkMessage* createFromByteArray(const QByteArray& serializedNetworkMessage);
    // The same with a bound of its own on the inflated body (at most
    // MaxDecompressedBodySize), and the body's size and whether the bound
    // refused it told.
    static Parsed parse(const QByteArray& serializedNetworkMessage, qint64 maxInflatedBodySize);
    // The head of a byte form, read without parsing or inflating anything.
    // Logs nothing.
    static Head head(const QByteArray& serializedNetworkMessage);

    // For a request whose type has an error response: a new response of that
    // type with the request's id and `error`. A null pointer for any other
    // message type; logs nothing.
    static QSharedPointer<Response> createErrorResponse(const Request& request, const ResponseError& error);
    // The same for a request known by its type and id: a new response owned
    // by the caller, or nullptr when the type has no error response.
    static Response* newErrorResponse(
        NetworkMessageType requestType, qint32 requestId, const ResponseError& error);

protected:
    NetworkMessage(const NetworkMessage&) = default;
    NetworkMessage& operator=(const NetworkMessage&) = default;

    NetworkMessageType m_type;
    bool m_isNull;
};

} // namespace client_server_protocol
