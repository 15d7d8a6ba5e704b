/*
 * Carries settings for the sender's session: the request id followed by the settings serialized as
 * one byte array. There is no user id, since the session is the sender's own. fromArgs reads both
 * items through an ArgReader and tests its error once, and the settings bytes are parsed only
 * after that test. toString prints the null flag, the request id and the settings' own text.
 */
#include "SetUserSessionSettingsRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

SetUserSessionSettingsRequest::SetUserSessionSettingsRequest()
    : Request(NetworkMessageType::SetUserSessionSettingsRequest)
{
}

SetUserSessionSettingsRequest::SetUserSessionSettingsRequest(
    qint32 requestId, const UserSessionSettings& userSessionSettings)
    : Request(NetworkMessageType::SetUserSessionSettingsRequest, requestId)
    , m_userSessionSettings(userSessionSettings)
{
}

SetUserSessionSettingsRequest SetUserSessionSettingsRequest::fromArgs(const ArgList& args)
{
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    const QByteArray settingsBytes = reader.readByteArray();
    // Reached when either read failed, for example when the second item is a string rather than a
    // byte array.
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return SetUserSessionSettingsRequest();
    }
    return SetUserSessionSettingsRequest(requestId, UserSessionSettings::fromByteArray(settingsBytes));
}

ArgList SetUserSessionSettingsRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    // This must stay the only item after the request id, since fromArgs reads exactly one more.
    args.append(m_userSessionSettings.toByteArray());
    return args;
}

QString SetUserSessionSettingsRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::SetUserSessionSettingsRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_userSessionSettings.toString()"), m_userSessionSettings.toString());
    return builder.toString();
}

} // namespace client_server_protocol
