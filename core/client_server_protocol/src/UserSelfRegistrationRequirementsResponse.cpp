/*
 * Converts the answer about self-registration requirements to and from its argument list of
 * request id and two flags, and renders it for logs. Both constructors hand Response an empty
 * error, and toArgs starts from requestIdArgs. As a result no error item travels, and a parsed
 * response never carries an error. toString starts from Response::toString, so the common response
 * fields appear along with the two flags.
 */
#include "UserSelfRegistrationRequirementsResponse.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

// A failed parse yields this object, so a reader that skips the null check sees registration as
// disabled and verification as not required.
UserSelfRegistrationRequirementsResponse::UserSelfRegistrationRequirementsResponse()
    : Response(NetworkMessageType::UserSelfRegistrationRequirementsResponse)
    , m_isUserSelfRegistrationEnabled(false)
    , m_isEmailVerificationRequired(false)
{
}

UserSelfRegistrationRequirementsResponse::UserSelfRegistrationRequirementsResponse(
    qint32 requestId, bool isUserSelfRegistrationEnabled, bool isEmailVerificationRequired)
    : Response(NetworkMessageType::UserSelfRegistrationRequirementsResponse, requestId, ResponseError())
    , m_isUserSelfRegistrationEnabled(isUserSelfRegistrationEnabled)
    , m_isEmailVerificationRequired(isEmailVerificationRequired)
{
}

UserSelfRegistrationRequirementsResponse UserSelfRegistrationRequirementsResponse::fromArgs(
    const ArgList& args)
{
    // The request id comes first and the two flags follow in the order toArgs appends them; one
    // hasError check covers all three reads.
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    const bool isUserSelfRegistrationEnabled = reader.readBool();
    const bool isEmailVerificationRequired = reader.readBool();
    if (reader.hasError()) {
        // No masking option is passed, unlike the registration request, because these items hold
        // only an id and two flags.
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return UserSelfRegistrationRequirementsResponse();
    }
    return UserSelfRegistrationRequirementsResponse(
        requestId, isUserSelfRegistrationEnabled, isEmailVerificationRequired);
}

ArgList UserSelfRegistrationRequirementsResponse::toArgs() const
{
    // requestIdArgs puts only the id in front; an error item would shift the flags out of the
    // positions fromArgs reads.
    ArgList args = requestIdArgs();
    args.append(m_isUserSelfRegistrationEnabled);
    args.append(m_isEmailVerificationRequired);
    return args;
}

QString UserSelfRegistrationRequirementsResponse::toString() const
{
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(
            QStringLiteral("client_server_protocol::UserSelfRegistrationRequirementsResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_isUserSelfRegistrationEnabled"), m_isUserSelfRegistrationEnabled);
    builder.add(QStringLiteral("m_isEmailVerificationRequired"), m_isEmailVerificationRequired);
    return builder.toString();
}

} // namespace client_server_protocol
