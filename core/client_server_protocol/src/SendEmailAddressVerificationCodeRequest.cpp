/*
 * Builds, reads and writes the request for an e-mail verification code. fromArgs reads through an
 * ArgReader in a fixed order: request id, user name, address. It checks hasError() once after all
 * reads, so a failure at any step gives the null request. toArgs appends the same items after
 * requestIdArgs(), and both sides must keep that order.
 */
#include "SendEmailAddressVerificationCodeRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

SendEmailAddressVerificationCodeRequest::SendEmailAddressVerificationCodeRequest()
    : Request(NetworkMessageType::SendEmailAddressVerificationCodeRequest)
{
}

SendEmailAddressVerificationCodeRequest::SendEmailAddressVerificationCodeRequest(
    qint32 requestId, const QString& userName, const QString& emailAddress)
    : Request(NetworkMessageType::SendEmailAddressVerificationCodeRequest, requestId)
    , m_userName(userName)
    , m_emailAddress(emailAddress)
{
}

SendEmailAddressVerificationCodeRequest SendEmailAddressVerificationCodeRequest::fromArgs(const ArgList& args)
{
    ArgReader reader(&args);
    // The reads are sequential, so the order of these calls is the wire order. Swapping the two
    // readString calls would swap name and address without any error, since both items are
    // Strings.
    const qint32 requestId = reader.readInt32();
    const QString userName = reader.readString();
    const QString emailAddress = reader.readString();
    // One check covers all three reads. On failure every value read is discarded with the rest.
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return SendEmailAddressVerificationCodeRequest();
    }
    return SendEmailAddressVerificationCodeRequest(requestId, userName, emailAddress);
}

ArgList SendEmailAddressVerificationCodeRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    args.append(m_userName);
    args.append(m_emailAddress);
    return args;
}

QString SendEmailAddressVerificationCodeRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::SendEmailAddressVerificationCodeRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_userName"), m_userName);
    builder.add(QStringLiteral("m_emailAddress"), m_emailAddress);
    return builder.toString();
}

} // namespace client_server_protocol
