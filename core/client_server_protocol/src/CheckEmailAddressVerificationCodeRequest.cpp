/*
 * Converts the request that checks an e-mailed verification code to and from an ArgList. fromArgs
 * reads with an ArgReader in the order that toArgs appends: the request id, then user name, e-mail
 * address and code. Reordering one side breaks the other. Bad input is logged whole and gives the
 * null request. toString writes every field, including the code.
 */
#include "CheckEmailAddressVerificationCodeRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

// No request id is passed to Request, unlike the value constructor. This is the object fromArgs
// returns on bad input.
CheckEmailAddressVerificationCodeRequest::CheckEmailAddressVerificationCodeRequest()
    : Request(NetworkMessageType::CheckEmailAddressVerificationCodeRequest)
{
}

CheckEmailAddressVerificationCodeRequest::CheckEmailAddressVerificationCodeRequest(
    qint32 requestId, const QString& userName, const QString& emailAddress, const QString& verificationCode)
    : Request(NetworkMessageType::CheckEmailAddressVerificationCodeRequest, requestId)
    , m_userName(userName)
    , m_emailAddress(emailAddress)
    , m_verificationCode(verificationCode)
{
}

CheckEmailAddressVerificationCodeRequest CheckEmailAddressVerificationCodeRequest::fromArgs(
    const ArgList& args)
{
    // The error is checked only once, after all four reads. If any item is missing or has another
    // type, every value read is discarded together.
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    const QString userName = reader.readString();
    const QString emailAddress = reader.readString();
    const QString verificationCode = reader.readString();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return CheckEmailAddressVerificationCodeRequest();
    }
    return CheckEmailAddressVerificationCodeRequest(requestId, userName, emailAddress, verificationCode);
}

ArgList CheckEmailAddressVerificationCodeRequest::toArgs() const
{
    // requestIdArgs supplies item 0, so the strings follow at items 1 to 3, the indexes fromArgs
    // expects.
    ArgList args = requestIdArgs();
    args.append(m_userName);
    args.append(m_emailAddress);
    args.append(m_verificationCode);
    return args;
}

QString CheckEmailAddressVerificationCodeRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::CheckEmailAddressVerificationCodeRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_userName"), m_userName);
    builder.add(QStringLiteral("m_emailAddress"), m_emailAddress);
    builder.add(QStringLiteral("m_verificationCode"), m_verificationCode);
    return builder.toString();
}

} // namespace client_server_protocol
