#pragma once

#include "impl/JsonResponse.h"

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include <QPointer>

#include <optional>

class HalvetServer;
class HttpRequest;
class Permission;
class HttpRequestContext;
class NetworkMessageProcessor;
class RequestHandler;
class TurnOutbox;

namespace client_server_protocol {
class Request;
class Response;
} // namespace client_server_protocol

namespace http_request_processor_impl {

// The base of every Web API route: builds the client-protocol request that
// a client would send for the same operation, puts it through the same
// permission check and the same request handler, and turns the response
// into one JSON reply. So a route obeys exactly the rules of its
// client-protocol twin.
//
// Life cycle: the router creates the handler (no parent), calls init, then
// start; the handler replies once and schedules its own deletion. When the
// client has gone meanwhile (the context is deleted with its connection),
// the reply is dropped. Main thread only.
//
// A route overrides createRequest and, for a reply with members, toJson;
// routes that do more than one request override start or
// onResponseCreated and end with finish.
class JsonRequestHandler : public QObject
{
    Q_OBJECT

public:
    JsonRequestHandler();
    ~JsonRequestHandler() override;

    // `context` is held through a guarded pointer; the processor is not
    // owned. userId -1 serves the login route (no permission check, the
    // login-free handlers). The client's address is taken now, while its
    // socket is surely there.
    void init(qint64 userId, const QByteArray& userSessionId, HttpRequestContext* context,
        NetworkMessageProcessor* networkMessageProcessor);

    qint64 userId() const { return m_userId; }
    // The session the caller authenticated with; empty for the login route,
    // access tokens and Basic credentials.
    const QByteArray& userSessionId() const { return m_userSessionId; }
    // The address the request came from; null when its socket was gone
    // already. The client-protocol handler gets it, so that what counts per
    // address (sign-in attempts) counts the Web API's clients too.
    const QHostAddress& peerAddress() const { return m_peerAddress; }
    // Null once the client has gone.
    HttpRequestContext* context() const;
    // The context's request; null once the client has gone.
    HttpRequest* request() const;
    NetworkMessageProcessor* networkMessageProcessor() const { return m_networkMessageProcessor; }
    HalvetServer* server() const;

public slots:
    // The default life cycle: the request (else the route's refusal, by
    // default 400 "Cannot create Request"), its handler (else the refusal
    // of the permission check, or 500 "Cannot create RequestHandler for "
    // and the type name when no handler serves the type), started with its
    // response connected to onResponseCreated.
    virtual void start();

protected:
    // createRequest's request, owned by the caller; null after setting the
    // reply to what createRequest refused with (refuseRequest), else to 400
    // "Cannot create Request".
    virtual client_server_protocol::Request* tryCreateRequest(JsonResponse& reply);
    // The route's request from the HTTP request, or null when it yields
    // none. Null in the base.
    virtual client_server_protocol::Request* createRequest();
    // For createRequest: the reply that tells the client why its request
    // yields none (the field of a body of the wrong shape, an id that names
    // nothing); returns null so that createRequest can return it.
    client_server_protocol::Request* refuseRequest(const JsonResponse& reply);
    // The members of a successful reply; none in the base.
    virtual QJsonObject toJson(const client_server_protocol::Response& response);
    // 200 with toJson's members. An error the response carries is only
    // logged: the reply stays 200 (callers rely on it).
    virtual JsonResponse toJsonResponse(const client_server_protocol::Response& response);
    // The warning of toJsonResponse for a response that carries an error,
    // for routes that write their reply otherwise.
    static void warnIfAnsweredDespiteError(const client_server_protocol::Response& response);

protected slots:
    // Converts the response (which this handler owns from now on), frees
    // it and finishes with the reply.
    virtual void onResponseCreated(client_server_protocol::Response* response);

protected:
    // The client-protocol handler of the request for this user: the
    // permission is checked first unless the user id is -1. Null, after a
    // critical line, when the permission is refused or no handler serves the
    // type; `refusal` (when given) then holds the reply for the client:
    // refusalReply of the permission, or 500 "Cannot create RequestHandler
    // for " and the type name. Neither connected nor started; it knows the
    // client's address.
    RequestHandler* tryCreateRequestHandler(const client_server_protocol::Request& request,
        const QByteArray& userSessionId, JsonResponse* refusal = nullptr);
    // The permission check of tryCreateRequestHandler alone, for a request
    // that is still to come (so that nothing costly is done for one the
    // rules refuse): nothing when granted (always for the login route),
    // else the refusal for the client, after the same critical line.
    std::optional<JsonResponse> permissionRefusal(const client_server_protocol::Request& request) const;
    friend class JsonRequestHandlerTask;

public:
    // The reply to a request the permission check refuses, with the
    // refusal's text as the client protocol gives it to the same requester
    // ("Permission denied: ..."): 404 for a refusal because something the
    // request names does not exist (Permission::notFound: the client
    // protocol tells that requester as much), else 403.
    static JsonResponse refusalReply(const Permission& permission);

protected:
    // Schedules this handler's deletion and sends the reply while the client
    // is still there, once the turn's writes are committed (a rolled-back
    // turn answers 500, JsonResponse::sendWhenCommitted). Once only: later
    // calls are ignored.
    void finish(const JsonResponse& reply);
    // finish for a route that has answered the client itself (a file or an
    // image rather than JSON).
    void finishWithoutReply();
    bool isFinished() const { return m_isFinished; }

private:
    // What holds the replies of a turn until its commit; null without a
    // server (then replies leave at once).
    TurnOutbox* turnOutbox() const;
    // A handler that goes without a response (it refused in another way)
    // would leave the client waiting for good.
    void onRequestHandlerDestroyed();

    qint64 m_userId = -1;
    QByteArray m_userSessionId;
    QPointer<HttpRequestContext> m_context;
    QHostAddress m_peerAddress;
    NetworkMessageProcessor* m_networkMessageProcessor = nullptr;
    // The type name of the request whose handler runs, for the reply when
    // it never answers.
    QString m_pendingRequestTypeName;
    // Set by refuseRequest; empty while createRequest has not refused.
    std::optional<JsonResponse> m_requestRefusal;
    bool m_isFinished = false;
};

} // namespace http_request_processor_impl
