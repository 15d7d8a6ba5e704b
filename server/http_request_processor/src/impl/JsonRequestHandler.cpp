/*
 * Runs one Web API request through the client-protocol machinery. start builds the route's Request
 * through tryCreateRequest and gets a RequestHandler from tryCreateRequestHandler, which does the
 * permission check. It then starts that handler, with its responseCreated and destroyed signals
 * connected back here. The answer arrives in onResponseCreated, which converts it with
 * toJsonResponse, or in onRequestHandlerDestroyed when the handler ended silently. Every path ends
 * in finish or finishWithoutReply, which share m_isFinished, so the client gets one reply and the
 * object schedules its deletion once.
 */
#include "impl/JsonRequestHandler.h"

#include "HalvetServer.h"
#include "HttpRequest.h"
#include "HttpRequestContext.h"
#include "NetworkMessageProcessor.h"
#include "Permission.h"
#include "Request.h"
#include "RequestHandler.h"
#include "Response.h"
#include "TcpConnectionPool.h"

#include <QDebug>

namespace http_request_processor_impl {

using client_server_protocol::Request;
using client_server_protocol::Response;

JsonRequestHandler::JsonRequestHandler() = default;

JsonRequestHandler::~JsonRequestHandler() = default;

void JsonRequestHandler::init(qint64 userId, const QByteArray& userSessionId, HttpRequestContext* context,
    NetworkMessageProcessor* networkMessageProcessor)
{
    m_userId = userId;
    m_userSessionId = userSessionId;
    m_context = context;
    // The address is copied now because the guarded context may be gone later. A missing context
    // or socket leaves a null address.
    const QTcpSocket* socket = context ? context->request()->socket() : nullptr;
    m_peerAddress = socket ? socket->peerAddress() : QHostAddress();
    m_networkMessageProcessor = networkMessageProcessor;
}

HttpRequestContext* JsonRequestHandler::context() const
{
    return m_context;
}

HttpRequest* JsonRequestHandler::request() const
{
    return m_context ? m_context->request() : nullptr;
}

HalvetServer* JsonRequestHandler::server() const
{
    // Unlike turnOutbox, this uses the processor without a check, so init must have been given
    // one.
    return m_networkMessageProcessor->server();
}

void JsonRequestHandler::start()
{
    JsonResponse reply;
    // The request is owned here and freed when start returns, whether or not a handler was
    // created.
    const std::unique_ptr<Request> request(tryCreateRequest(reply));
    if (!request) {
        finish(reply);
        return;
    }
    JsonResponse refusal;
    RequestHandler* handler = tryCreateRequestHandler(*request, m_userSessionId, &refusal);
    if (!handler) {
        finish(refusal);
        return;
    }
    // The name is kept because the request is freed when this call returns, while
    // onRequestHandlerDestroyed may still need it.
    m_pendingRequestTypeName = request->type().name();
    connect(handler, &RequestHandler::responseCreated, this, &JsonRequestHandler::onResponseCreated);
    // If the handler answers before it is destroyed, finish has already run, and the destroyed
    // slot returns early.
    connect(handler, &QObject::destroyed, this, &JsonRequestHandler::onRequestHandlerDestroyed);
    // The response may come during this call already.
    handler->start();
}

Request* JsonRequestHandler::tryCreateRequest(JsonResponse& reply)
{
    // A client that has gone has no request left to read.
    m_requestRefusal.reset();
    // createRequest is skipped when the context is gone; that path falls through to the default
    // 400 reply.
    Request* request = m_context ? createRequest() : nullptr;
    if (!request) {
        // A refusal recorded by refuseRequest during createRequest takes the place of the generic
        // 400.
        reply = m_requestRefusal ? *m_requestRefusal
                                 : JsonResponse::badRequest(QStringLiteral("Cannot create Request"));
    }
    return request;
}

Request* JsonRequestHandler::refuseRequest(const JsonResponse& reply)
{
    m_requestRefusal = reply;
    return nullptr;
}

Request* JsonRequestHandler::createRequest()
{
    return nullptr;
}

QJsonObject JsonRequestHandler::toJson(const Response&)
{
    return QJsonObject();
}

JsonResponse JsonRequestHandler::toJsonResponse(const Response& response)
{
    warnIfAnsweredDespiteError(response);
    return JsonResponse(toJson(response));
}

void JsonRequestHandler::warnIfAnsweredDespiteError(const Response& response)
{
    if (response.error().errorCode() != client_server_protocol::ResponseErrorCode::NoError) {
        qWarning() << "Web API request answered 200 although its response carries an error:"
                   << response.type().name() << response.error().toString();
    }
}

void JsonRequestHandler::onResponseCreated(Response* response)
{
    // Taken over at once, so the response is freed on every path, the null one included.
    const std::unique_ptr<Response> owned(response);
    // A null response finishes nothing here. The handler's later destruction can still finish the
    // request with 500 through onRequestHandlerDestroyed.
    if (!response) {
        return;
    }
    finish(toJsonResponse(*response));
}

std::optional<JsonResponse> JsonRequestHandler::permissionRefusal(const Request& request) const
{
    // User id -1 is the login route, which skips the check.
    if (m_userId == -1) {
        return std::nullopt;
    }
    const Permission permission = m_networkMessageProcessor->checkPermission(request, m_userId);
    if (permission.isGranted()) {
        return std::nullopt;
    }
    qCritical() << "Permission denied for" << request.type().name() << permission.toString();
    return refusalReply(permission);
}

RequestHandler* JsonRequestHandler::tryCreateRequestHandler(
    const Request& request, const QByteArray& userSessionId, JsonResponse* refusal)
{
    if (const std::optional<JsonResponse> refused = permissionRefusal(request)) {
        if (refusal) {
            *refusal = *refused;
        }
        return nullptr;
    }
    RequestHandler* handler = m_userId == -1
        ? m_networkMessageProcessor->createLoginFreeRequestHandler(request)
        : m_networkMessageProcessor->createUserRequestHandler(request, m_userId, userSessionId);
    if (!handler) {
        qCritical() << "Cannot create RequestHandler for" << request.type().name();
        if (refusal) {
            *refusal = JsonResponse::serverError(
                QStringLiteral("Cannot create RequestHandler for ") + request.type().name());
        }
        return nullptr;
    }
    handler->setPeerAddress(m_peerAddress);
    // The request waits for the answer; its end (the connection's) means
    // nobody does.
    handler->setRequester(m_context);
    return handler;
}

JsonResponse JsonRequestHandler::refusalReply(const Permission& permission)
{
    // namesMissing chooses between 404 and 403; the text is the permission's own.
    return JsonResponse(permission.namesMissing() ? 404 : 403, permission.toString());
}

void JsonRequestHandler::finish(const JsonResponse& reply)
{
    if (m_isFinished) {
        return;
    }
    m_isFinished = true;
    // Deletion is only scheduled: it happens after control returns to the event loop, once the
    // reply has been handed over.
    deleteLater();
    // With a null outbox the reply leaves at once, as the header of turnOutbox states.
    reply.sendWhenCommitted(m_context, turnOutbox());
}

TurnOutbox* JsonRequestHandler::turnOutbox() const
{
    // Each link is checked, so a handler without a processor, server or pool gets a null outbox.
    HalvetServer* halvetServer = m_networkMessageProcessor ? m_networkMessageProcessor->server() : nullptr;
    TcpConnectionPool* pool = halvetServer ? halvetServer->tcpConnectionPool() : nullptr;
    return pool ? pool->turnOutbox() : nullptr;
}

void JsonRequestHandler::finishWithoutReply()
{
    if (m_isFinished) {
        return;
    }
    m_isFinished = true;
    deleteLater();
}

void JsonRequestHandler::onRequestHandlerDestroyed()
{
    // A handler destroyed after it has answered is the normal case and needs nothing.
    if (m_isFinished) {
        return;
    }
    qCritical() << "RequestHandler for" << m_pendingRequestTypeName << "ended without a response";
    finish(JsonResponse::serverError(
        QStringLiteral("No response from RequestHandler for ") + m_pendingRequestTypeName));
}

} // namespace http_request_processor_impl
