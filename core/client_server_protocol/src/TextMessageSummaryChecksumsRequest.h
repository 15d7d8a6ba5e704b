#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"

namespace client_server_protocol {

// Asks for one checksum per room over the room's text message pages of the given
// size: the first, cheapest step of finding what changed.
class TextMessageSummaryChecksumsRequest : public Request
{
public:
    // The null request: page size 0.
    TextMessageSummaryChecksumsRequest();
    TextMessageSummaryChecksumsRequest(qint32 requestId, qint32 textMessagesPerPage);

    qint32 textMessagesPerPage() const { return m_textMessagesPerPage; }

    // [Int32 request id, Int32 page size]. The page size is read only from a
    // body of exactly two items, else it is 10. The null object after a
    // "Wrong args:" line when an item that is read does not fit.
    static TextMessageSummaryChecksumsRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // Prints its null flag as a pair like any other ("isNull()=true"), so
    // even the null request shows all its members.
    QString toString() const override;

private:
    qint32 m_textMessagesPerPage;
};

HALVET_NETWORK_MESSAGE_CLASS(TextMessageSummaryChecksumsRequest)

} // namespace client_server_protocol
