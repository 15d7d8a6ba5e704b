#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"

#include <QList>

namespace client_server_protocol {

// Asks for text messages by their ids; answered by TextMessagesResponse with
// those that exist.
class TextMessagesRequest : public Request
{
public:
    // The null request: no ids.
    TextMessagesRequest();
    // The ids are kept as given; parsed ones are sorted.
    TextMessagesRequest(qint32 requestId, const QList<qint64>& textMessageIds);

    // Ascending without repeats when parsed.
    const QList<qint64>& textMessageIds() const { return m_textMessageIds; }

    // [Int32 request id, ByteArray ids packed 8 bytes each, little-endian,
    // no count]. 1 to 7 trailing bytes are ignored; the ids are sorted
    // ascending without repeats. The null object after a "Wrong args:" line
    // when an item is missing or of another type.
    static TextMessagesRequest fromArgs(const ArgList& args);
    // The ids packed in the list's order.
    ArgList toArgs() const override;
    // The number of ids only.
    QString toString() const override;

private:
    QList<qint64> m_textMessageIds;
};

HALVET_NETWORK_MESSAGE_CLASS(TextMessagesRequest)

} // namespace client_server_protocol
