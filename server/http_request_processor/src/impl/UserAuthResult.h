#pragma once

#include "HttpResponseStatusCode.h"
#include "user/User.h"

#include <QByteArray>
#include <QString>

class HttpResponse;

namespace http_request_processor_impl {

// The outcome of authenticating one Web API request: the user, and the
// user session id when the caller came with a session (bearer or cookie);
// or the failure's code and text. A plain copyable value; the default is an
// Unauthorized failure without text.
class UserAuthResult
{
public:
    enum class ErrorCode : qint32
    {
        Unauthorized = 0,
        BadRequest = 1,
        NoError = 2,
        // Not checked: the server was too busy to; try again shortly.
        ServiceUnavailable = 3
    };

    // The seconds a client is asked to wait before trying again after
    // ServiceUnavailable.
    static constexpr int RetryAfterSeconds = 2;

    UserAuthResult() = default;
    static UserAuthResult success(const User& user, const QByteArray& userSessionId);
    // A failure: the null user and no session id.
    static UserAuthResult failure(ErrorCode errorCode, const QString& errorText);

    bool isSuccess() const { return m_errorCode == ErrorCode::NoError; }
    ErrorCode errorCode() const { return m_errorCode; }
    const QString& errorText() const { return m_errorText; }
    const User& user() const { return m_user; }
    // Empty unless the caller authenticated with a session.
    const QByteArray& userSessionId() const { return m_userSessionId; }

    // 401 for Unauthorized, 400 for BadRequest, 200 for NoError, 503 for
    // ServiceUnavailable; any other
    // value logs "Unhandled case" (critical) and gives 500.
    static HttpResponseStatusCode toHttpResponseStatusCode(ErrorCode errorCode);

    // Replies with the status of the code and the error text as JSON;
    // ServiceUnavailable with a "Retry-After" header too.
    void sendTo(HttpResponse* response) const;

    // The session id shows as its length only: it is a credential.
    QString toString() const;

private:
    ErrorCode m_errorCode = ErrorCode::Unauthorized;
    QString m_errorText;
    User m_user;
    QByteArray m_userSessionId;
};

} // namespace http_request_processor_impl
