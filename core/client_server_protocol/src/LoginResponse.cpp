/*
 * Carries the login outcome over the wire and into log text. fromArgs makes every read through an
 * ArgReader and checks for an error once at the end. toArgs always writes all five items. toString
 * and toRedactedString share text, which differs only in how the session id is shown.
 */
#include "LoginResponse.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

LoginResponse::LoginResponse()
    : Response(NetworkMessageType::LoginResponse)
    , m_status(LoginResponseStatus::UnknownError)
    , m_userId(0)
    , m_isCloudModeEnabled(false)
{
}

// Only the base class receives the error. The members take the same values as in the null
// response.
LoginResponse::LoginResponse(qint32 requestId, const ResponseError& error)
    : Response(NetworkMessageType::LoginResponse, requestId, error)
    , m_status(LoginResponseStatus::UnknownError)
    , m_userId(0)
    , m_isCloudModeEnabled(false)
{
}

LoginResponse::LoginResponse(qint32 requestId, LoginResponseStatus status, const QByteArray& userSessionId,
    qint64 userId, bool isCloudModeEnabled)
    : Response(NetworkMessageType::LoginResponse, requestId, ResponseError())
    , m_status(status)
    , m_userSessionId(userSessionId)
    , m_userId(userId)
    , m_isCloudModeEnabled(isCloudModeEnabled)
{
}

LoginResponse LoginResponse::fromArgs(const ArgList& args)
{
    // All reads are made before the single hasError check, so a failure anywhere discards every
    // value read so far.
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    const qint8 status = reader.readInt8();
    const QByteArray userSessionId = reader.readByteArray();
    // hasNext makes the last two items optional. A three-item list gives user id -1 and cloud mode
    // false, and a four-item list keeps only the false flag.
    const qint64 userId = reader.hasNext() ? reader.readInt64() : -1;
    const bool isCloudModeEnabled = reader.hasNext() ? reader.readBool() : false;
    if (reader.hasError()) {
        // SecretByteArrays masks the session id, a byte-array item, in the log line.
        qCritical() << "Wrong args:" << ArgListLogText::of(args, ArgListLogText::SecretByteArrays);
        return LoginResponse();
    }
    return LoginResponse(
        requestId, LoginResponseStatus::fromInt(status), userSessionId, userId, isCloudModeEnabled);
}

ArgList LoginResponse::toArgs() const
{
    ArgList args = requestIdArgs();
    // Written as an Int8 to match readInt8 at index 1.
    args.append(qint8(m_status.toInt()));
    args.append(m_userSessionId);
    // Always written, so a response parsed with user id -1 goes out again with -1.
    args.append(m_userId);
    args.append(m_isCloudModeEnabled);
    return args;
}

QString LoginResponse::toString() const
{
    return text(false);
}

QString LoginResponse::toRedactedString() const
{
    return text(true);
}

QString LoginResponse::text(bool redactSessionId) const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::LoginResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_status.name()"), m_status.name());
    // For example, a 16-byte id prints as "<16 bytes>" when redacted, and as 32 hexadecimal digits
    // otherwise.
    builder.add(QStringLiteral("m_userSessionId"),
        redactSessionId ? QStringLiteral("<%1 bytes>").arg(m_userSessionId.size())
                        : QString::fromLatin1(m_userSessionId.toHex()));
    builder.add(QStringLiteral("m_userId"), m_userId);
    builder.add(QStringLiteral("m_isCloudModeEnabled"), m_isCloudModeEnabled);
    return builder.toString();
}

} // namespace client_server_protocol
