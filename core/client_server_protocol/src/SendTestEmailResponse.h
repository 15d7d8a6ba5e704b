#pragma once

#include "NetworkMessageClass.h"
#include "Response.h"

namespace client_server_protocol {

// The outcome of a test e-mail as a text: empty when the e-mail was sent,
// else what failed. Carries no error item: error() is always NoError.
class SendTestEmailResponse : public Response
{
public:
    // The null response: empty text.
    SendTestEmailResponse();
    SendTestEmailResponse(qint32 requestId, const QString& errorText);

    const QString& errorText() const { return m_errorText; }

    // [Int32 request id, String error text]; later items are ignored. The
    // null object after a "Wrong args:" line when an item is missing or of
    // another type (a ByteArray in second place included).
    static SendTestEmailResponse fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    QString m_errorText;
};

HALVET_NETWORK_MESSAGE_CLASS(SendTestEmailResponse)

} // namespace client_server_protocol
