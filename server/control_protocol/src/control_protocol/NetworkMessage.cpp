/*
 * Turns control-channel bytes into message objects and back. createFromByteArray reads the 16-bit
 * type, parses the rest as an ArgList and hands it to the class the type names. A class that
 * cannot use the items returns its null form, which is deleted here, so callers get either a
 * usable message or nullptr. toByteArray runs the other way through each class's toArgs, and
 * failures are logged with bounded, optionally masked text.
 */
#include "control_protocol/NetworkMessage.h"

#include "control_protocol/CreateOrUpdateAdminAccountCommand.h"
#include "control_protocol/PingRequest.h"
#include "control_protocol/PingResponse.h"
#include "control_protocol/ServerErrorEvent.h"
#include "control_protocol/ServerInitialInfoRequest.h"
#include "control_protocol/ServerInitialInfoResponse.h"
#include "prime/ByteArrayUtil.h"
#include "serialization/ArgList.h"

#include <QDebug>
#include <QStringList>
#include <QtEndian>

namespace halvet_server_control_protocol {

namespace {

// The type prefix in bytes; the body starts at this offset, and any input shorter than it has no
// type.
constexpr qsizetype kTypeSize = 2;

// Longest body text a "Wrong args:" line shows, and the most items a masked
// text lists: a body can be as long as a frame (8 MiB).
constexpr qsizetype kMaxWrongArgsTextLength = 1024;
constexpr qsizetype kMaxMaskedItems = 64;

QString cutText(const QString& text)
{
    // Example: a 5000-character text becomes its first 1024 characters followed by "... (5000
    // characters)"; a text of exactly 1024 is returned whole.
    if (text.size() <= kMaxWrongArgsTextLength)
        return text;
    return text.left(kMaxWrongArgsTextLength) + QStringLiteral("... (%1 characters)").arg(text.size());
}

// The text form of `args` with every text item shown as its type and length
// only. Items are taken off a copy from the back to find where each starts.
QString maskedArgsText(const ArgList& args)
{
    ArgList rest = args;
    // Drops items from the back so at most 64 are walked; each step of the walk serializes the
    // remaining list once, so this also bounds that work.
    while (rest.size() > kMaxMaskedItems)
        rest.removeLast();
    QStringList items;
    while (!rest.isEmpty()) {
        const QByteArray withItem = rest.toByteArray();
        const ArgType itemType = rest.type(rest.size() - 1);
        QString itemText;
        // Text items show only a length, e.g. a three-character string becomes "String(3)[***]";
        // lists of texts and nested lists show just their type name.
        if (itemType == ArgType::String) {
            QString text;
            rest.get(rest.size() - 1, &text);
            itemText = QStringLiteral("String(%1)[***]").arg(text.size());
        } else if (itemType == ArgType::StringList || itemType == ArgType::ArgList) {
            itemText = ArgList::typeName(itemType) + QStringLiteral("[***]");
        }
        rest.removeLast();
        if (itemText.isEmpty()) {
            ArgList single;
            // The item's bytes are taken as what withItem has beyond the shortened list's bytes,
            // then parsed alone so that its own text form can be borrowed.
            ArgList::fromByteArray(withItem.mid(rest.toByteArray().size()), &single);
            const QString listText = single.toString(); // "ArgList[<item>]"
            // Cuts the 8 characters of "ArgList[" and the closing bracket, leaving the item's
            // text.
            itemText = listText.mid(8, listText.size() - 9);
        }
        items.prepend(itemText);
    }
    if (args.size() > kMaxMaskedItems)
        items.append(QStringLiteral("..."));
    return QStringLiteral("ArgList[") + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// The body parsed into the class of `type`; a null message of that class
// when the items do not fit. nullptr for a type without a class.
NetworkMessage* newMessageFromArgs(NetworkMessage::NetworkMessageType type, const ArgList& args)
{
    using Type = NetworkMessage::NetworkMessageType;
    // Unknown, and any number outside the table, reach the nullptr return; each listed type copies
    // its class's fromArgs result onto the heap for the caller.
    switch (type.value()) {
    case Type::ServerErrorEvent:
        return new ServerErrorEvent(ServerErrorEvent::fromArgs(args));
    case Type::PingRequest:
        return new PingRequest(PingRequest::fromArgs(args));
    case Type::PingResponse:
        return new PingResponse(PingResponse::fromArgs(args));
    case Type::ServerInitialInfoRequest:
        return new ServerInitialInfoRequest(ServerInitialInfoRequest::fromArgs(args));
    case Type::ServerInitialInfoResponse:
        return new ServerInitialInfoResponse(ServerInitialInfoResponse::fromArgs(args));
    case Type::CreateOrUpdateAdminAccountCommand:
        return new CreateOrUpdateAdminAccountCommand(CreateOrUpdateAdminAccountCommand::fromArgs(args));
    case Type::Unknown:
        break;
    }
    return nullptr;
}

} // namespace

NetworkMessage::NetworkMessageType NetworkMessage::NetworkMessageType::fromInt(int value)
{
    switch (value) {
    case Unknown:
    case ServerErrorEvent:
    case PingRequest:
    case PingResponse:
    case ServerInitialInfoRequest:
    case ServerInitialInfoResponse:
    case CreateOrUpdateAdminAccountCommand:
        // Only numbers listed in the enum pass through; e.g. 2 to 9 fall to the default.
        return NetworkMessageType(static_cast<Value>(value));
    default:
        qCritical() << "Unexpected value:" << value;
        return NetworkMessageType(Unknown);
    }
}

QString NetworkMessage::NetworkMessageType::name() const
{
    switch (value()) {
    case Unknown:
        return QStringLiteral("Unknown");
    case ServerErrorEvent:
        return QStringLiteral("ServerErrorEvent");
    case PingRequest:
        return QStringLiteral("PingRequest");
    case PingResponse:
        return QStringLiteral("PingResponse");
    case ServerInitialInfoRequest:
        return QStringLiteral("ServerInitialInfoRequest");
    case ServerInitialInfoResponse:
        return QStringLiteral("ServerInitialInfoResponse");
    case CreateOrUpdateAdminAccountCommand:
        return QStringLiteral("CreateOrUpdateAdminAccountCommand");
    }
    // Reached only by a value outside the table, which the unchecked qint16 constructor can store.
    qCritical() << "Unexpected m_value:" << m_value;
    return QString::number(m_value);
}

NetworkMessage::NetworkMessage(NetworkMessageType type, bool isNull)
    : m_type(type)
    , m_isNull(isNull)
{
}

NetworkMessage::~NetworkMessage() = default;

QByteArray NetworkMessage::toByteArray(const NetworkMessage& message)
{
    const ArgList args = message.toArgs();
    QByteArray bytes;
    bytes.reserve(kTypeSize + args.toByteArray().size());
    // typeFromByteArray reads this number back as little-endian, so bytes 0E 00 carry
    // CreateOrUpdateAdminAccountCommand (14).
    ByteArrayUtil::appendUInt16(bytes, quint16(message.type().toInt()));
    bytes.append(args.toByteArray());
    return bytes;
}

NetworkMessage::NetworkMessageType NetworkMessage::typeFromByteArray(
    const QByteArray& serializedNetworkMessage)
{
    if (serializedNetworkMessage.size() < kTypeSize) {
        qCritical() << "serializedNetworkMessage.length() too small: " << serializedNetworkMessage.size()
                    << ". Must be at least" << kTypeSize << ".";
        return NetworkMessageType(NetworkMessageType::Unknown);
    }
    // Reads the two bytes as a signed little-endian number; e.g. bytes 0B 00 give 11,
    // PingResponse, while a number naming no row becomes Unknown through fromInt.
    return NetworkMessageType::fromInt(qFromLittleEndian<qint16>(serializedNetworkMessage.constData()));
}

NetworkMessage* NetworkMessage::createFromByteArray(const QByteArray& serializedNetworkMessage)
{
    const NetworkMessageType type = typeFromByteArray(serializedNetworkMessage);
    // Rejecting Unknown here means no body is parsed for an unusable type, and newMessageFromArgs
    // sees only listed types.
    if (type == NetworkMessageType::Unknown) {
        qCritical() << "Unexpected NetworkMessage::NetworkMessageType:" << type.toInt();
        return nullptr;
    }
    // The body is parsed where it lies; every class copies what it keeps.
    const QByteArray body = QByteArray::fromRawData(
        serializedNetworkMessage.constData() + kTypeSize, serializedNetworkMessage.size() - kTypeSize);
    ArgList args;
    if (!ArgList::fromByteArray(body, &args)) {
        qCritical() << "Cannot create args";
        return nullptr;
    }
    NetworkMessage* message = newMessageFromArgs(type, args);
    // fromArgs has already logged the wrong items; the null message is freed here so that the
    // caller never owns one.
    if (message && message->isNull()) {
        delete message;
        message = nullptr;
        qCritical().noquote() << "Cannot create" << type.name() << "from QByteArray";
    }
    return message;
}

void NetworkMessage::logWrongArgs(const ArgList& args, bool maskTexts)
{
    qCritical() << "Wrong args:" << cutText(maskTexts ? maskedArgsText(args) : args.toString());
}

QString NetworkMessage::plainText(const QString& pairs) const
{
    // A null message drops the pairs; e.g. a null PingRequest prints "PingRequest[Null]".
    if (m_isNull)
        return m_type.name() + QStringLiteral("[Null]");
    return m_type.name() + QLatin1Char('[') + pairs + QLatin1Char(']');
}

} // namespace halvet_server_control_protocol
