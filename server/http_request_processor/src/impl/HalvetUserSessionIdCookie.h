#pragma once

#include <QByteArray>
#include <QString>

class HttpCookie;
class HttpRequest;
class HttpResponse;

namespace http_request_processor_impl {

// The Web API's session cookie "HalvetUserSessionId": a user session id in
// lower-case hexadecimal. Set by the login route with Path "/api/v1",
// Secure, HttpOnly and SameSite Strict and no expiry, so the browser keeps
// it until it closes; the server side lives as long as the user session.
class HalvetUserSessionIdCookie
{
public:
    // "HalvetUserSessionId".
    static const QString& cookieName();

    HalvetUserSessionIdCookie() = default;
    explicit HalvetUserSessionIdCookie(const QByteArray& userSessionId)
        : m_userSessionId(userSessionId)
    {
    }

    const QByteArray& userSessionId() const { return m_userSessionId; }

    // The session id of the request's first cookie of that name. Without
    // one the id is empty; a value that is not hexadecimal logs a critical
    // line with its length only (it is a credential) and gives an empty id.
    static HalvetUserSessionIdCookie getFrom(const HttpRequest* request);
    // The session id a cookie value names; false for a value that is not
    // hexadecimal (pairs of digits, either case). Logs nothing.
    static bool decodeValue(const QString& value, QByteArray* userSessionId);

    // The cookie with its attributes; an empty id gives an empty value,
    // which replaces a cookie the browser holds.
    HttpCookie toHttpCookie() const;
    // Adds it to the response as one Set-Cookie header.
    void setTo(HttpResponse* response) const;

private:
    QByteArray m_userSessionId;
};

} // namespace http_request_processor_impl
