#pragma once

#include "impl/JsonRequestHandler.h"

namespace http_request_processor_impl {

// POST login, the one route served before authentication: the body's
// "userName" and "password" become a Web client's login; a success answers
// "userId" and "userSessionId" (hex) and sets the session cookie. Every
// failure answers 401 "The username or password is invalid." alike, and
// sets an empty cookie, which replaces one the browser held.
class PostLoginJsonRequestHandler : public JsonRequestHandler
{
    Q_OBJECT

protected:
    client_server_protocol::Request* createRequest() override;
    QJsonObject toJson(const client_server_protocol::Response& response) override;
    JsonResponse toJsonResponse(const client_server_protocol::Response& response) override;

protected slots:
    void onResponseCreated(client_server_protocol::Response* response) override;
};

// POST logout: ends the session the caller authenticated with; a caller
// with an access token or Basic credentials has none and still gets 200.
// The cookie is left alone.
class PostLogoutJsonRequestHandler : public JsonRequestHandler
{
    Q_OBJECT

protected:
    client_server_protocol::Request* createRequest() override;
};

} // namespace http_request_processor_impl
