#pragma once

#include "attachment/Attachment.h"
#include "sets/AttachmentSet.h"

#include <QByteArray>

namespace client_server_protocol {

// The byte form of an attachment and of a set of them inside a message body
// (one ByteArray item). Stateless; safe on any thread.
//
// One attachment: [Int64 id, Int64 text message id, Int64 room id, Int8
// state, String file name, Int64 file size, ByteArray checksum, ByteArray
// properties blob, Int64 created, Int64 last modified]; the null attachment
// is the empty byte array. A list: one ByteArray item per attachment, in
// ascending id order.
class AttachmentSerializer
{
public:
    AttachmentSerializer() = delete;

    static QByteArray toByteArray(const Attachment& attachment);
    static QByteArray toByteArray(const AttachmentSet& attachments);

    // Empty bytes give the null attachment. False, with *attachment unchanged,
    // after a critical line of the reader's error text when an item is
    // missing or of another type; a state outside the list falls back to
    // Initial after its own line. Items after the tenth are ignored.
    static bool fromByteArray(const QByteArray& bytes, Attachment* attachment);
    // Replaces *attachments only when every item reads; repeated ids keep
    // one attachment.
    static bool fromByteArray(const QByteArray& bytes, AttachmentSet* attachments);
};

} // namespace client_server_protocol
