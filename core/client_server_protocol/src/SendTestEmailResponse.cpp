/*
 * Builds, reads and writes the reply to a test e-mail, whose only payload is an error text.
 * fromArgs reads the request id and text through an ArgReader and returns the null response on any
 * read error. toArgs appends the text after requestIdArgs(), and toString adds it to
 * Response::toString().
 */
#include "SendTestEmailResponse.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

SendTestEmailResponse::SendTestEmailResponse()
    : Response(NetworkMessageType::SendTestEmailResponse)
{
}

SendTestEmailResponse::SendTestEmailResponse(qint32 requestId, const QString& errorText)
    : Response(NetworkMessageType::SendTestEmailResponse, requestId, ResponseError())
    , m_errorText(errorText)
{
}

SendTestEmailResponse SendTestEmailResponse::fromArgs(const ArgList& args)
{
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    const QString errorText = reader.readString();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return SendTestEmailResponse();
    }
    return SendTestEmailResponse(requestId, errorText);
}

ArgList SendTestEmailResponse::toArgs() const
{
    ArgList args = requestIdArgs();
    // Written right after requestIdArgs(), since fromArgs reads it second.
    args.append(m_errorText);
    return args;
}

QString SendTestEmailResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::SendTestEmailResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_errorText"), m_errorText);
    return builder.toString();
}

} // namespace client_server_protocol
