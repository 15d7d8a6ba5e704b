/*
 * Carries the server-wide self-registration options, serialized as one byte array after the
 * request id; no user id is involved. fromArgs reads both items with an ArgReader and checks its
 * error once. The option bytes are turned into options only after that check, so a bad payload
 * yields a request with null options rather than the null request.
 */
#include "SetUserSelfRegistrationOptionsRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

SetUserSelfRegistrationOptionsRequest::SetUserSelfRegistrationOptionsRequest()
    : Request(NetworkMessageType::SetUserSelfRegistrationOptionsRequest)
{
}

SetUserSelfRegistrationOptionsRequest::SetUserSelfRegistrationOptionsRequest(
    qint32 requestId, const UserSelfRegistrationOptions& userSelfRegistrationOptions)
    : Request(NetworkMessageType::SetUserSelfRegistrationOptionsRequest, requestId)
    , m_userSelfRegistrationOptions(userSelfRegistrationOptions)
{
}

SetUserSelfRegistrationOptionsRequest SetUserSelfRegistrationOptionsRequest::fromArgs(const ArgList& args)
{
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    const QByteArray optionBytes = reader.readByteArray();
    // One check covers both reads; for example, a list holding only the request id fails here.
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return SetUserSelfRegistrationOptionsRequest();
    }
    return SetUserSelfRegistrationOptionsRequest(
        requestId, UserSelfRegistrationOptions::fromByteArray(optionBytes));
}

ArgList SetUserSelfRegistrationOptionsRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    args.append(m_userSelfRegistrationOptions.toByteArray());
    return args;
}

QString SetUserSelfRegistrationOptionsRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::SetUserSelfRegistrationOptionsRequest::toString")));
    // The id is printed under the label requestId(), though the field is read directly.
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(
        QStringLiteral("m_userSelfRegistrationOptions.toString()"), m_userSelfRegistrationOptions.toString());
    return builder.toString();
}

} // namespace client_server_protocol
