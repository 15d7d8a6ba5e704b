#include "impl/SessionJsonRequestHandlers.h"

#include "HttpRequest.h"
#include "HttpRequestContext.h"
#include "LoginRequest.h"
#include "LoginResponse.h"
#include "LogoutRequest.h"
#include "impl/HalvetUserSessionIdCookie.h"
#include "impl/StrictJsonText.h"
#include "impl/UserAuthenticator.h"

#include <QJsonObject>

namespace http_request_processor_impl {

using namespace client_server_protocol;

Request* PostLoginJsonRequestHandler::createRequest()
{
    // A body of the wrong shape is refused here, before the sign-in (and
    // its waits) begins.
    QJsonObject body;
    JsonResponse refusal;
    if (!readStrictJsonObject(request()->body(), &body, refusal)) {
        return refuseRequest(refusal);
    }
    for (const QString& field : { QStringLiteral("userName"), QStringLiteral("password") }) {
        if (!body.value(field).isString()) {
            return refuseRequest(stringFieldExpected(field));
        }
    }
    return new LoginRequest(Request::nextRequestId(), body.value(QStringLiteral("userName")).toString(),
        body.value(QStringLiteral("password")).toString(), ClientType::Web, QString(), false);
}

QJsonObject PostLoginJsonRequestHandler::toJson(const Response& response)
{
    const auto& login = static_cast<const LoginResponse&>(response);
    QJsonObject json;
    json.insert(QStringLiteral("userId"), QJsonValue(login.userId()));
    json.insert(QStringLiteral("userSessionId"), QString::fromLatin1(login.userSessionId().toHex()));
    return json;
}

JsonResponse PostLoginJsonRequestHandler::toJsonResponse(const Response& response)
{
    // An attempt the server was too busy to check tells nothing of the
    // password: the client is asked to try again.
    if (response.error().errorCode() == ResponseErrorCode::ServerError) {
        return JsonResponse::serviceUnavailable(
            response.error().errorText(), UserAuthResult::RetryAfterSeconds);
    }
    // Which check failed stays unsaid: the client protocol tells the
    // statuses apart, the Web API does not.
    if (static_cast<const LoginResponse&>(response).status() != LoginResponseStatus::Success) {
        return JsonResponse(401, UserAuthenticator::invalidCredentialsText());
    }
    return JsonRequestHandler::toJsonResponse(response);
}

void PostLoginJsonRequestHandler::onResponseCreated(Response* response)
{
    if (response && context()) {
        const auto* login = static_cast<const LoginResponse*>(response);
        HalvetUserSessionIdCookie(login->userSessionId()).setTo(context()->response());
    }
    JsonRequestHandler::onResponseCreated(response);
}

Request* PostLogoutJsonRequestHandler::createRequest()
{
    return new LogoutRequest(Request::nextRequestId());
}

} // namespace http_request_processor_impl
