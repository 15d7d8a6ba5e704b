#pragma once

#include "sets/TextMessageSet.h"
#include "text_message/TextMessage.h"

#include <QByteArray>

namespace client_server_protocol {

// The byte form of a text message and of a set of them inside a message
// body (one ByteArray item). Stateless; safe on any thread.
//
// One message: [Int64 id, Int64 author, Int64 room, Int64 parent, Int16 type,
// Int8 markup, String text, ByteArray properties blob, Int64 created, Int64
// last modified]; the null message is the empty byte array. A list: one
// ByteArray item per message, in set order.
class TextMessageSerializer
{
public:
    TextMessageSerializer() = delete;

    // The largest list form a response carries: about 90 % of the 8 MiB frame
    // payload, leaving room for the rest of the body.
    static constexpr int MaxListSizeInFrame = 7549747;

    static QByteArray toByteArray(const TextMessage& textMessage);

    // The list form of the longest prefix of the set (in set order) whose form
    // is at most `maxSize` bytes: the first message that does not fit ends
    // the list. *serializedCount, when given, receives the number written. A
    // negative budget gives the empty byte array and a count of 0.
    static QByteArray toByteArray(
        const TextMessageSet& textMessages, int maxSize, int* serializedCount = nullptr);

    // The list form within MaxListSizeInFrame. When messages had to be left
    // out, logs at warning level how many; the client asks again from the
    // last id it got.
    static QByteArray toByteArrayWithinFrame(const TextMessageSet& textMessages);

    // Empty bytes give the null message. False, with *textMessage unchanged,
    // after a critical line of the reader's error text when the bytes are no
    // message form. Type and markup outside their lists fall back (Regular,
    // TextPlain) after their own line; items after the tenth are ignored.
    static bool fromByteArray(const QByteArray& bytes, TextMessage* textMessage);
    // Replaces *textMessages only when every item reads; repeated ids keep
    // one message.
    static bool fromByteArray(const QByteArray& bytes, TextMessageSet* textMessages);
};

} // namespace client_server_protocol
