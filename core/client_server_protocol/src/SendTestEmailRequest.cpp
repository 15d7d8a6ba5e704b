/*
 * Builds, reads and writes the request for a test e-mail. fromArgs reads the request id and
 * recipient address through an ArgReader and checks hasError() once, returning the null request on
 * failure. toArgs appends the address after requestIdArgs(), in the order that fromArgs reads it.
 */
#include "SendTestEmailRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

SendTestEmailRequest::SendTestEmailRequest()
    : Request(NetworkMessageType::SendTestEmailRequest)
{
}

SendTestEmailRequest::SendTestEmailRequest(qint32 requestId, const QString& recipientEmailAddress)
    : Request(NetworkMessageType::SendTestEmailRequest, requestId)
    , m_recipientEmailAddress(recipientEmailAddress)
{
}

SendTestEmailRequest SendTestEmailRequest::fromArgs(const ArgList& args)
{
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    // Read second, after the id, matching the order in which toArgs appends it.
    const QString recipientEmailAddress = reader.readString();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return SendTestEmailRequest();
    }
    return SendTestEmailRequest(requestId, recipientEmailAddress);
}

ArgList SendTestEmailRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    args.append(m_recipientEmailAddress);
    return args;
}

QString SendTestEmailRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::SendTestEmailRequest::toString")));
    // Without an m_isNull entry, the log text alone cannot tell a null request from a real one
    // that has the same id and address.
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_recipientEmailAddress"), m_recipientEmailAddress);
    return builder.toString();
}

} // namespace client_server_protocol
