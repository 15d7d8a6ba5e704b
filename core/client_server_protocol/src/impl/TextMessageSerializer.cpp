/*
 * Encodes a text message as a ten-item list and decodes it with an ArgReader. Message sets travel
 * as a list of one ByteArray per message, written here directly and read through RecordListForm.
 * The set writer can stop at a byte limit and reports through serializedCount how many messages
 * were written; toByteArrayWithinFrame applies MaxListSizeInFrame and warns about any messages
 * dropped. The single-message reader checks the reader once after every field and only then
 * converts the type codes and properties.
 */
#include "impl/TextMessageSerializer.h"

#include "impl/RecordListForm.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::RecordListForm;

namespace client_server_protocol {

QByteArray TextMessageSerializer::toByteArray(const TextMessage& textMessage)
{
    if (textMessage.isNull()) {
        return QByteArray();
    }
    ArgList args;
    args.append(textMessage.textMessageId());
    args.append(textMessage.userId());
    args.append(textMessage.roomId());
    args.append(textMessage.parentTextMessageId());
    // The message type is written as Int16 and the markup type as Int8; fromByteArray reads the
    // same widths.
    args.append(qint16(textMessage.textMessageType().toInt()));
    args.append(qint8(textMessage.textMarkupType().toInt()));
    args.append(textMessage.text());
    args.append(textMessage.properties().toByteArray());
    args.append(textMessage.createdUtcMillis());
    args.append(textMessage.lastModifiedUtcMillis());
    return args.toByteArray();
}

QByteArray TextMessageSerializer::toByteArray(
    const TextMessageSet& textMessages, int maxSize, int* serializedCount)
{
    // The count starts as the full set size, so a set that fits reports every message; the loop
    // lowers it only on overflow.
    if (serializedCount != nullptr) {
        *serializedCount = int(textMessages.size());
    }
    // The list's bytes are its byte form, so its length is known after every
    // append at no cost; each message is encoded once.
    ArgList args;
    int index = 0;
    for (const TextMessage& textMessage : textMessages) {
        args.append(toByteArray(textMessage));
        // Messages are added in set order, and the first one that pushes the list past maxSize is
        // removed and ends the loop. For example, if the first message fits but the second
        // overflows, serializedCount is 1 and the third is never tried, even if it is small.
        if (args.toByteArray().size() > maxSize) {
            args.removeLast();
            if (serializedCount != nullptr) {
                *serializedCount = index;
            }
            break;
        }
        ++index;
    }
    return args.toByteArray();
}

QByteArray TextMessageSerializer::toByteArrayWithinFrame(const TextMessageSet& textMessages)
{
    int serializedCount = 0;
    const QByteArray bytes = toByteArray(textMessages, MaxListSizeInFrame, &serializedCount);
    if (serializedCount < textMessages.size()) {
        qWarning() << textMessages.size() - serializedCount
                   << "TextMessages were not serialized due to buffer overflow.";
    }
    return bytes;
}

bool TextMessageSerializer::fromByteArray(const QByteArray& bytes, TextMessage* textMessage)
{
    if (bytes.isEmpty()) {
        *textMessage = TextMessage();
        return true;
    }
    ArgReader reader(bytes);
    const qint64 textMessageId = reader.readInt64();
    const qint64 userId = reader.readInt64();
    const qint64 roomId = reader.readInt64();
    const qint64 parentTextMessageId = reader.readInt64();
    const qint16 textMessageType = reader.readInt16();
    const qint8 textMarkupType = reader.readInt8();
    const QString text = reader.readString();
    const QByteArray properties = reader.readByteArray();
    const qint64 createdUtcMillis = reader.readInt64();
    const qint64 lastModifiedUtcMillis = reader.readInt64();
    // Only after this check passes are the type codes and properties converted, so a short or
    // mistyped body returns false before any conversion.
    if (!RecordListForm::checkReader(reader)) {
        return false;
    }
    const TextMessageProperties textMessageProperties = TextMessageProperties::fromByteArray(properties);
    const TextMarkupType markup = TextMarkupType::fromInt(textMarkupType);
    const TextMessageType type = TextMessageType::fromInt(textMessageType);
    *textMessage = TextMessage(textMessageId, userId, roomId, parentTextMessageId, type, markup, text,
        textMessageProperties, createdUtcMillis, lastModifiedUtcMillis);
    return true;
}

bool TextMessageSerializer::fromByteArray(const QByteArray& bytes, TextMessageSet* textMessages)
{
    QList<TextMessage> list;
    // A failing record fails the whole set and leaves *textMessages unchanged, because the set is
    // assigned only after every record has read.
    if (!RecordListForm::fromByteArray(
            bytes, &list, [](const QByteArray& recordBytes, TextMessage* textMessage) {
                return fromByteArray(recordBytes, textMessage);
            })) {
        return false;
    }
    *textMessages = TextMessageSet(list);
    return true;
}

} // namespace client_server_protocol
