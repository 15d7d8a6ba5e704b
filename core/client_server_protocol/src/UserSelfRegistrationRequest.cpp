/*
 * Converts a self-registration request between its object form and the ordered argument list it
 * travels in, and renders it for logs. fromArgs reads the items in the order toArgs appends them:
 * request id, user name, password, e-mail address, verification code. A change to one of the two
 * methods therefore needs the same change in the other. toString prints the password only as its
 * length.
 */
#include "UserSelfRegistrationRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

UserSelfRegistrationRequest::UserSelfRegistrationRequest()
    : Request(NetworkMessageType::UserSelfRegistrationRequest)
{
}

UserSelfRegistrationRequest::UserSelfRegistrationRequest(qint32 requestId, const QString& userName,
    const QString& password, const QString& emailAddress, const QString& verificationCode)
    : Request(NetworkMessageType::UserSelfRegistrationRequest, requestId)
    , m_userName(userName)
    , m_password(password)
    , m_emailAddress(emailAddress)
    , m_verificationCode(verificationCode)
{
}

UserSelfRegistrationRequest UserSelfRegistrationRequest::fromArgs(const ArgList& args)
{
    // The reads run one after another, and the single hasError check after all five is their only
    // test, so the values read are used only when every read succeeded.
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    const QString userName = reader.readString();
    const QString password = reader.readString();
    const QString emailAddress = reader.readString();
    const QString verificationCode = reader.readString();
    if (reader.hasError()) {
        // The body holds a password in clear text.
        qCritical() << "Wrong args:" << ArgListLogText::of(args, ArgListLogText::SecretStrings);
        // A failed read returns the default-constructed null request with empty texts, not a
        // partly filled one.
        return UserSelfRegistrationRequest();
    }
    return UserSelfRegistrationRequest(requestId, userName, password, emailAddress, verificationCode);
}

ArgList UserSelfRegistrationRequest::toArgs() const
{
    // requestIdArgs supplies the leading request id item, and the four texts follow in the order
    // fromArgs reads them.
    ArgList args = requestIdArgs();
    args.append(m_userName);
    args.append(m_password);
    args.append(m_emailAddress);
    args.append(m_verificationCode);
    return args;
}

QString UserSelfRegistrationRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::UserSelfRegistrationRequest::toString")));
    // The null flag and the request id are added here directly, not through a base-class text.
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_userName"), m_userName);
    // Only the size goes into the text, so a password such as "secret1" shows as 7.
    builder.add(QStringLiteral("m_password.size()"), m_password.size());
    builder.add(QStringLiteral("m_emailAddress"), m_emailAddress);
    builder.add(QStringLiteral("m_verificationCode"), m_verificationCode);
    return builder.toString();
}

} // namespace client_server_protocol
