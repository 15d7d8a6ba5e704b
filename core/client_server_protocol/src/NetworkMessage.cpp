/*
 * Turns messages into their byte form and back, and clones them and builds error responses through
 * the dispatch expanded from the type table. toByteArray writes the 16-bit type and the serialized
 * body items. For a large compressible body it puts the compression mark first and compresses the
 * body. parse reverses this: it reads the type word, and a second one after the mark, checks the
 * type and inflates under a bound. It then hands the body to NetworkMessageDispatch::parse, which
 * builds the class. head peeks at the same leading bytes without parsing.
 */
#include "NetworkMessage.h"

#include "Request.h"
#include "Response.h"
#include "impl/MessageBodyCompression.h"
#include "impl/NetworkMessageDispatch.h"
#include "prime/ByteArrayUtil.h"
#include "serialization/ArgList.h"
#include "serialization/ByteArrayReader.h"

#include <QDebug>
#include <QtEndian>

#include <algorithm>

using client_server_protocol_impl::MessageBodyCompression;
using client_server_protocol_impl::NetworkMessageDispatch;

namespace client_server_protocol {

NetworkMessage::NetworkMessage(NetworkMessageType type, bool isNull)
    : m_type(type)
    , m_isNull(isNull)
{
}

NetworkMessage::~NetworkMessage() = default;

bool NetworkMessage::isRequest() const
{
    return false;
}

bool NetworkMessage::isResponse() const
{
    return false;
}

// Unknown and the mark name no class, so they are refused before the dispatch is asked.
NetworkMessage* NetworkMessage::clone() const
{
    switch (m_type.value()) {
    case NetworkMessageType::Unknown:
        qCritical() << "Unknown is unexpected";
        return nullptr;
    case NetworkMessageType::NetworkMessageWithCompressedArgsDataMark:
        qCritical() << "NetworkMessageWithCompressedArgsDataMark is unexpected";
        return nullptr;
    default:
        break;
    }
    // The dispatch gives null for a table type with no bound class, which falls through to the
    // "Unhandled case" line.
    if (NetworkMessage* copy = NetworkMessageDispatch::clone(*this)) {
        return copy;
    }
    qCritical() << "Unhandled case:" << QString::number(m_type.toInt());
    return nullptr;
}

QByteArray NetworkMessage::toByteArray(bool isCompressionAllowed) const
{
    // The body is serialized first because its size decides whether it is compressed.
    const QByteArray body = toArgs().toByteArray();
    QByteArray bytes;
    // The comparison is strict. With compression allowed and a compressible type, a 300-byte body
    // is compressed but a 256-byte one goes out plain.
    if (isCompressionAllowed && m_type.isCompressible() && body.size() > MaxUncompressedBodySize) {
        const QByteArray compressed = MessageBodyCompression::compress(body);
        // Four bytes are the mark and type words. The compressor's output already begins with the
        // body length that head reads at offset 4.
        bytes.reserve(4 + compressed.size());
        ByteArrayUtil::appendUInt16(
            bytes, quint16(NetworkMessageType::NetworkMessageWithCompressedArgsDataMark));
        ByteArrayUtil::appendUInt16(bytes, quint16(m_type.toInt()));
        bytes.append(compressed);
    } else {
        bytes.reserve(2 + body.size());
        ByteArrayUtil::appendUInt16(bytes, quint16(m_type.toInt()));
        bytes.append(body);
    }
    return bytes;
}

QString NetworkMessage::toLogString() const
{
    return NetworkMessageDispatch::toLogString(*this);
}

// Uses the full bound and keeps only the message, dropping the other Parsed fields.
NetworkMessage* NetworkMessage::createFromByteArray(const QByteArray& serializedNetworkMessage)
{
    return parse(serializedNetworkMessage, MaxDecompressedBodySize).message;
}

NetworkMessage::Parsed NetworkMessage::parse(
    const QByteArray& serializedNetworkMessage, qint64 maxInflatedBodySize)
{
    Parsed parsed;
    // A negative bound becomes 0, and one above the limit is cut to it: 16 MiB becomes 8 MiB.
    maxInflatedBodySize = std::clamp<qint64>(maxInflatedBodySize, 0, MaxDecompressedBodySize);
    ByteArrayReader reader(&serializedNetworkMessage);
    // The words are unsigned on the wire; they are read as signed 16 bits and
    // taken back to unsigned before any use.
    qint16 word = 0;
    // Input shorter than two bytes ends here with no message.
    if (!reader.read(&word)) {
        qCritical() << "Cannot read quint16 from serializedNetworkMessage";
        return parsed;
    }
    quint16 typeValue = quint16(word);
    bool isCompressed = false;
    // isCompressed is set before the type is checked, so a caller learns it even when parsing
    // fails later.
    if (typeValue == quint16(NetworkMessageType::NetworkMessageWithCompressedArgsDataMark)) {
        if (!reader.read(&word)) {
            qCritical() << "Cannot read quint16 from serializedNetworkMessage";
            return parsed;
        }
        typeValue = quint16(word);
        isCompressed = true;
        parsed.isCompressed = true;
    }

    // The type is checked before anything is decompressed.
    const NetworkMessageType type = NetworkMessageType::fromInt(typeValue);
    // fromInt has already logged any number outside the table and turned it into Unknown.
    if (type == NetworkMessageType::Unknown) {
        qCritical() << "Unexpected typeValue=" << typeValue;
        return parsed;
    }

    // The body is read where it lies, not copied out first: inflating only
    // reads it, and the classes copy every value they keep out of the items,
    // so nothing refers to these bytes once the message is built.
    const qint64 bodySize = reader.bytesAvailable();
    // The reader stands past the type words, so size minus what remains is where the body starts.
    // In a 10-byte plain message the body is 8 bytes from offset 2.
    QByteArray body = QByteArray::fromRawData(
        serializedNetworkMessage.constData() + (serializedNetworkMessage.size() - bodySize),
        qsizetype(bodySize));
    if (isCompressed) {
        const MessageBodyCompression::Result inflated
            = MessageBodyCompression::decompress(body, maxInflatedBodySize);
        switch (inflated.status) {
        case MessageBodyCompression::Status::Ok:
            body = inflated.data;
            break;
        case MessageBodyCompression::Status::Corrupted:
            qWarning() << "Cannot decompress the message body:" << inflated.errorText;
            // A corrupt stream is not refused here. The check below rejects it when a length was
            // announced; otherwise an empty list goes on to the class.
            body.clear();
            break;
        case MessageBodyCompression::Status::AnnouncedTooBig:
            qCritical() << "Compressed body announces" << inflated.announcedLength
                        << "bytes, more than the limit of" << maxInflatedBodySize;
            // Both refusals return before any body is built, so bodySize stays 0 and message stays
            // null.
            parsed.isInflationRefused = true;
            return parsed;
        case MessageBodyCompression::Status::TooBig:
            qCritical() << "Compressed body inflates beyond the limit of" << maxInflatedBodySize << "bytes";
            parsed.isInflationRefused = true;
            return parsed;
        }
        // An empty body would parse as an empty list, which some classes
        // accept: a body announced as non-empty must not turn into one.
        if (body.isEmpty() && inflated.announcedLength > 0) {
            qCritical() << "Compressed body announcing" << inflated.announcedLength
                        << "bytes decompressed to nothing";
            return parsed;
        }
    }

    // Catches the mark written as the inner type too: two marks in a row get past the Unknown
    // check but stop here.
    if (type == NetworkMessageType::NetworkMessageWithCompressedArgsDataMark) {
        qCritical() << "NetworkMessageWithCompressedArgsDataMark is unexpected";
        return parsed;
    }

    // Reported after inflating, so for a compressed message this is the inflated size, not the
    // wire size.
    parsed.bodySize = body.size();
    NetworkMessage* message = nullptr;
    // Only the Parsed outcome sets message; each failure gets its own log line.
    switch (NetworkMessageDispatch::parse(type, body, &message)) {
    case NetworkMessageDispatch::ParseResult::Parsed:
        parsed.message = message;
        return parsed;
    case NetworkMessageDispatch::ParseResult::NoClass:
        qCritical() << "Unhandled case:" << type.name();
        return parsed;
    case NetworkMessageDispatch::ParseResult::InvalidArgs:
        qCritical() << "Cannot create args";
        return parsed;
    case NetworkMessageDispatch::ParseResult::NullMessage:
        qCritical().noquote() << "Cannot create" << type.name() << "from QByteArray";
        return parsed;
    }
    // Reached only for a result outside the four cases, still with no message.
    return parsed;
}

NetworkMessage::Head NetworkMessage::head(const QByteArray& serializedNetworkMessage)
{
    Head head;
    const qsizetype size = serializedNetworkMessage.size();
    const char* bytes = serializedNetworkMessage.constData();
    // Under two bytes the type stays Unknown and no mark is recorded.
    if (size < 2)
        return head;
    const quint16 first = qFromLittleEndian<quint16>(bytes);
    if (first != quint16(NetworkMessageType::NetworkMessageWithCompressedArgsDataMark)) {
        // Stored unchecked, so a number in no row comes back as it is.
        head.type = NetworkMessageType(qint16(first));
        return head;
    }
    head.isCompressed = true;
    // The mark with no type word after it reports compression with type Unknown.
    if (size < 4)
        return head;
    // The announced length needs four more bytes; with fewer, it stays -1.
    head.type = NetworkMessageType(qint16(qFromLittleEndian<quint16>(bytes + 2)));
    // The compressed form begins with the body's length, big-endian.
    if (size >= 8)
        head.announcedBodySize = qFromBigEndian<quint32>(bytes + 4);
    return head;
}

QSharedPointer<Response> NetworkMessage::createErrorResponse(
    const Request& request, const ResponseError& error)
{
    // Wraps the dispatch's result, so a type with no error response gives a null shared pointer.
    return QSharedPointer<Response>(
        NetworkMessageDispatch::createErrorResponse(request.type(), request.requestId(), error));
}

Response* NetworkMessage::newErrorResponse(
    NetworkMessageType requestType, qint32 requestId, const ResponseError& error)
{
    // A raw pointer the caller must delete, or nullptr.
    return NetworkMessageDispatch::createErrorResponse(requestType, requestId, error);
}

} // namespace client_server_protocol
