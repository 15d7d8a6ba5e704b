#pragma once

#include "impl/UserAuthResult.h"

#include <QObject>
#include <QRegularExpression>

class HalvetServer;
class HttpRequest;
class HttpRequestContext;

namespace http_request_processor_impl {

// Tells who sent a Web API request: a "Bearer" holding a user session id
// or a Web API access token in hexadecimal, "Basic" user name and password,
// or the session cookie. The header wins over the cookie; an empty header
// counts as absent. Credentials never reach the log. Stateless between
// requests; main thread only.
class UserAuthenticator : public QObject
{
    Q_OBJECT

public:
    // `server` is not owned; its session pool and engine are used.
    UserAuthenticator(HalvetServer* server, QObject* parent);

    UserAuthResult authenticate(HttpRequestContext* context);
    UserAuthResult authenticate(const HttpRequest* request);
    // A session id, else an access token: the session's user (its activity
    // recorded) or the token's owner, who must be active. The session id of
    // the result is empty for a token.
    UserAuthResult authenticateByBearer(const QString& bearer);
    // "name:password" in Base64 against the stored account, which must be
    // active. An account that comes from the directory server is refused
    // while the directory is enabled: its stored hash is only the last
    // synchronised one, and the directory may have closed the account since.
    UserAuthResult authenticateByBasic(const QString& credentials);

    // The parsing, on its own: the scheme and the credentials of an
    // Authorization value, which must be a word, blanks and the rest of the
    // line (blanks before the scheme allowed; trailing blanks stay in the
    // credentials). False when the value does not have that shape.
    static bool parseAuthorization(const QString& value, QString* scheme, QString* credentials);
    // The bytes of a bearer in hexadecimal; false when it is not.
    static bool decodeBearer(const QString& bearer, QByteArray* bytes);
    // User name and password of Basic credentials: Base64 of exactly two
    // pieces around one ":". False otherwise, so a password holding ":"
    // cannot be used with this scheme.
    static bool decodeBasic(const QString& credentials, QString* userName, QString* password);

private:
    HalvetServer* m_server;
};

} // namespace http_request_processor_impl
