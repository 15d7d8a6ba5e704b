/*
 * Builds, reads and writes the reply to a verification-code request. The outcome travels as an
 * Int8 item: toArgs narrows the enum's toInt() to qint8, and fromArgs maps the read byte back with
 * SendEmailAddressVerificationCodeError::fromInt. The inherited ResponseError stays default.
 * toString adds the outcome's name and the text to Response::toString().
 */
#include "SendEmailAddressVerificationCodeResponse.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

SendEmailAddressVerificationCodeResponse::SendEmailAddressVerificationCodeResponse()
    : Response(NetworkMessageType::SendEmailAddressVerificationCodeResponse)
{
}

SendEmailAddressVerificationCodeResponse::SendEmailAddressVerificationCodeResponse(qint32 requestId,
    SendEmailAddressVerificationCodeError sendEmailAddressVerificationCodeError, const QString& errorString)
    : Response(NetworkMessageType::SendEmailAddressVerificationCodeResponse, requestId, ResponseError())
    , m_sendEmailAddressVerificationCodeError(sendEmailAddressVerificationCodeError)
    , m_errorString(errorString)
{
}

SendEmailAddressVerificationCodeResponse SendEmailAddressVerificationCodeResponse::fromArgs(
    const ArgList& args)
{
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    // Read as qint8 to match the width that toArgs writes. fromInt runs only after hasError() has
    // been checked, so a value from a failed read never reaches it.
    const qint8 errorValue = reader.readInt8();
    const QString errorString = reader.readString();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return SendEmailAddressVerificationCodeResponse();
    }
    return SendEmailAddressVerificationCodeResponse(
        requestId, SendEmailAddressVerificationCodeError::fromInt(errorValue), errorString);
}

ArgList SendEmailAddressVerificationCodeResponse::toArgs() const
{
    ArgList args = requestIdArgs();
    // The cast keeps the item an Int8 on the wire. The enum's values 0 to 8 all fit, so no outcome
    // is lost; for example, TimedOut goes out as 7.
    args.append(qint8(m_sendEmailAddressVerificationCodeError.toInt()));
    args.append(m_errorString);
    return args;
}

QString SendEmailAddressVerificationCodeResponse::toString() const
{
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(
            QStringLiteral("client_server_protocol::SendEmailAddressVerificationCodeResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_sendEmailAddressVerificationCodeError.name()"),
        m_sendEmailAddressVerificationCodeError.name());
    builder.add(QStringLiteral("m_errorString"), m_errorString);
    return builder.toString();
}

} // namespace client_server_protocol
