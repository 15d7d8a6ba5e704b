/*
 * Carries the device token for VoIP push of the sender's session: just the request id and the
 * token string, with no user id. fromArgs reads indexes 0 and 1 with typed gets. When either
 * fails, it logs the whole list and returns the null request. toArgs writes the same two items in
 * the same order.
 */
#include "SetVoIPDeviceTokenRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

SetVoIPDeviceTokenRequest::SetVoIPDeviceTokenRequest()
    : Request(NetworkMessageType::SetVoIPDeviceTokenRequest)
{
}

SetVoIPDeviceTokenRequest::SetVoIPDeviceTokenRequest(qint32 requestId, const QString& voIPDeviceToken)
    : Request(NetworkMessageType::SetVoIPDeviceTokenRequest, requestId)
    , m_voIPDeviceToken(voIPDeviceToken)
{
}

SetVoIPDeviceTokenRequest SetVoIPDeviceTokenRequest::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    QString voIPDeviceToken;
    // The second get is tried only when the first succeeds; for example, a one-item list fails at
    // index 1.
    if (!args.get(0, &requestId) || !args.get(1, &voIPDeviceToken)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return SetVoIPDeviceTokenRequest();
    }
    return SetVoIPDeviceTokenRequest(requestId, voIPDeviceToken);
}

ArgList SetVoIPDeviceTokenRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    args.append(m_voIPDeviceToken);
    return args;
}

QString SetVoIPDeviceTokenRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::SetVoIPDeviceTokenRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_voIPDeviceToken"), m_voIPDeviceToken);
    return builder.toString();
}

} // namespace client_server_protocol
