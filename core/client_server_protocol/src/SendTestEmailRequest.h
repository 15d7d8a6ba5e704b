#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"

namespace client_server_protocol {

// Asks the server to send a test e-mail to an address through its SMTP
// options; answered by SendTestEmailResponse.
class SendTestEmailRequest : public Request
{
public:
    // The null request: empty address.
    SendTestEmailRequest();
    SendTestEmailRequest(qint32 requestId, const QString& recipientEmailAddress);

    const QString& recipientEmailAddress() const { return m_recipientEmailAddress; }

    // [Int32 request id, String address]; later items are ignored. The null
    // object after a "Wrong args:" line when an item is missing or of another
    // type.
    static SendTestEmailRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // No null pair: the null request lists its members too.
    QString toString() const override;

private:
    QString m_recipientEmailAddress;
};

HALVET_NETWORK_MESSAGE_CLASS(SendTestEmailRequest)

} // namespace client_server_protocol
