#include "impl/UserAuthResult.h"

#include "impl/JsonResponse.h"
#include "prime/ToStringBuilder.h"

#include <QDebug>

namespace http_request_processor_impl {

UserAuthResult UserAuthResult::success(const User& user, const QByteArray& userSessionId)
{
    UserAuthResult result;
    result.m_errorCode = ErrorCode::NoError;
    result.m_user = user;
    result.m_userSessionId = userSessionId;
    return result;
}

UserAuthResult UserAuthResult::failure(ErrorCode errorCode, const QString& errorText)
{
    UserAuthResult result;
    result.m_errorCode = errorCode;
    result.m_errorText = errorText;
    return result;
}

HttpResponseStatusCode UserAuthResult::toHttpResponseStatusCode(ErrorCode errorCode)
{
    switch (errorCode) {
    case ErrorCode::Unauthorized:
        return 401;
    case ErrorCode::BadRequest:
        return 400;
    case ErrorCode::NoError:
        return 200;
    case ErrorCode::ServiceUnavailable:
        return 503;
    }
    qCritical() << "Unhandled case" << qint32(errorCode);
    return 500;
}

void UserAuthResult::sendTo(HttpResponse* response) const
{
    if (m_errorCode == ErrorCode::ServiceUnavailable) {
        JsonResponse::serviceUnavailable(m_errorText, RetryAfterSeconds).sendTo(response);
        return;
    }
    JsonResponse(toHttpResponseStatusCode(m_errorCode), m_errorText).sendTo(response);
}

QString UserAuthResult::toString() const
{
    ToStringBuilder builder(QStringLiteral("UserAuthResult"));
    builder.add(QStringLiteral("m_errorCode"), qint32(m_errorCode));
    builder.add(QStringLiteral("m_errorText"), m_errorText);
    builder.add(QStringLiteral("m_user.toString()"), m_user.toString());
    builder.add(QStringLiteral("m_userSessionId.size()"), m_userSessionId.size());
    return builder.toString();
}

} // namespace http_request_processor_impl
