// The base of the JSON routes through a test route, in process: each way a
// request ends (no request, refused permission, a handler that never
// answers, an answer with an error, a success), the reply to a client that
// has gone, and the handler's own deletion in every case.
#include "WebApiTestSupport.h"

#include "DeleteTextMessageRequest.h"
#include "Engine.h"
#include "HttpRequest.h"
#include "HttpRequestContext.h"
#include "HttpServer.h"
#include "LogCapture.h"
#include "LoginRequest.h"
#include "Permission.h"
#include "QtPrinters.h"
#include "ServerHealthRequest.h"
#include "SetTextMessagesReadTimestampsRequest.h"
#include "UserSessionPool.h"
#include "UserThumbnailsRequest.h"
#include "impl/JsonRequestHandler.h"
#include "impl/SessionJsonRequestHandlers.h"

#include <functional>

using namespace web_api_test;
using namespace client_server_protocol;
using http_request_processor_impl::JsonRequestHandler;

namespace {

// A route whose request is given by the test and whose reply names the
// response type it saw.
class TestRoute : public JsonRequestHandler
{
public:
    explicit TestRoute(std::function<Request*()> make)
        : m_make(std::move(make))
    {
    }

protected:
    Request* createRequest() override { return m_make ? m_make() : nullptr; }
    QJsonObject toJson(const Response& response) override
    {
        return QJsonObject { { QStringLiteral("responseType"), response.type().name() } };
    }

private:
    std::function<Request*()> m_make;
};

class JsonRequestHandlerTest : public WebApiFixture
{
protected:
    void SetUp() override
    {
        WebApiFixture::SetUp();
        startServer();
    }

    // A context as the HTTP core makes one, without a connection.
    HttpRequestContext* newContext(const QByteArray& body = QByteArray())
    {
        auto* request = new HttpRequest(nullptr, HttpRequestMethod::Post, QStringLiteral("/api/v1/test"),
            QStringLiteral("/api/v1/test"), HttpHeaders(), {}, {}, body, HttpMultipartForm());
        return m_http.createHttpRequestContext(request);
    }

    struct Outcome
    {
        bool replied = false;
        int status = 0;
        QByteArray body;
        bool handlerGone = false;
    };

    // Runs the handler on a fresh context until it has replied and is gone.
    Outcome run(JsonRequestHandler* handler, qint64 userId)
    {
        HttpRequestContext* context = newContext();
        Outcome outcome;
        QObject::connect(context->response(), &HttpResponse::responseReady, context, [&outcome, context] {
            outcome.replied = true;
            outcome.status = context->response()->statusCode().value();
            outcome.body = context->response()->messageBody()->readAll();
        });
        const QPointer<JsonRequestHandler> guard(handler);
        handler->init(userId, QByteArray(), context, m_processor);
        handler->start();
        outcome.handlerGone = server_test::waitUntil([&] { return guard.isNull(); });
        delete context;
        return outcome;
    }

    HttpServer m_http;
};

QByteArray errorJson(int status, const QString& text)
{
    return QStringLiteral("{\n    \"errorText\": \"%1\",\n    \"httpStatusCode\": %2\n}\n")
        .arg(text)
        .arg(status)
        .toUtf8();
}

TEST_F(JsonRequestHandlerTest, EachWayARequestEnds)
{
    const qint64 adminId = addUser(QStringLiteral("admin"), QStringLiteral("a"), UserStatus::Active, true);
    const qint64 userId = addUser(QStringLiteral("user"), QStringLiteral("u"));
    struct Case
    {
        const char* name;
        std::function<Request*()> make;
        qint64 userId;
        int status;
        QByteArray body;
        QString logged;
    };
    const Case cases[] = {
        { "no request", nullptr, userId, 400, errorJson(400, QStringLiteral("Cannot create Request")),
            QString() },
        // The client's mistake, worded as the client protocol words it.
        { "permission refused", [] { return new ServerHealthRequest(0); }, userId, 403,
            errorJson(403, QStringLiteral("Permission denied: Admin rights required.")),
            QStringLiteral("Permission denied for") },
        { "refused for an id that names nothing", [] { return new DeleteTextMessageRequest(0, 999999); },
            userId, 404,
            errorJson(
                404, QStringLiteral("Permission denied: TextMessage not found by textMessageId=999999.")),
            QStringLiteral("Permission denied for") },
        { "not login-free", [] { return new ServerHealthRequest(0); }, -1, 500,
            errorJson(500, QStringLiteral("Cannot create RequestHandler for ServerHealthRequest")),
            QStringLiteral("Cannot create RequestHandler for") },
        { "granted", [] { return new ServerHealthRequest(0); }, adminId, 200,
            "{\n    \"httpStatusCode\": 200,\n    \"responseType\": \"ServerHealthResponse\"\n}\n",
            QString() },
        // Answered 200 as clients expect; the error shows in the log only.
        { "response with an error",
            [] {
                return new SetTextMessagesReadTimestampsRequest(0, { 1 }, { 1, 2 });
            },
            userId, 200,
            "{\n    \"httpStatusCode\": 200,\n    \"responseType\": "
            "\"SetTextMessagesReadTimestampsResponse\"\n}\n",
            QStringLiteral("Web API request answered 200 although its response carries an error:") },
        // A handler that refuses without a response must not leave the
        // client waiting for good.
        { "no response at all",
            [] {
                QList<qint64> ids;
                for (qint64 id = 1; id <= 1001; ++id) {
                    ids << id;
                }
                return new UserThumbnailsRequest(0, ids);
            },
            userId, 500,
            errorJson(500, QStringLiteral("No response from RequestHandler for UserThumbnailsRequest")),
            QStringLiteral("RequestHandler for") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const Outcome outcome = run(new TestRoute(c.make), c.userId);
        EXPECT_TRUE(outcome.replied);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.body, c.body);
        EXPECT_TRUE(outcome.handlerGone);
        if (!c.logged.isEmpty()) {
            const QString all = log.texts().join(QLatin1Char('\n'));
            EXPECT_TRUE(all.contains(c.logged)) << all.toStdString();
        }
    }
}

// A refusal because something the request names does not exist is 404,
// any other 403, whatever its text says: the reason travels as a value.
TEST(JsonRequestHandlerRefusal, NotFoundOnlyForWhatTheRequestNames)
{
    const struct
    {
        Permission permission;
        int status;
    } cases[] = {
        { Permission::notFound(Engine::roomNotFoundText(5)), 404 },
        { Permission::notFound(Engine::textMessageNotFoundText(5)), 404 },
        { Permission::notFound(QStringLiteral("Gone elsewhere")), 404 },
        { Permission::denied(Engine::roomNotFoundText(5)), 403 },
        { Permission::denied(Engine::userNotFoundText(7)), 403 },
        { Permission::denied(Engine::userToRoomRelationNotFoundText(7, 5)), 403 },
        { Permission::denied(QStringLiteral("Admin rights required")), 403 },
        { Permission::denied(), 403 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.permission.toString().toStdString());
        const auto reply = JsonRequestHandler::refusalReply(c.permission);
        EXPECT_EQ(reply.statusCode().value(), c.status);
        EXPECT_EQ(reply.errorText(), c.permission.toString());
    }
}

TEST_F(JsonRequestHandlerTest, ClientGoneBeforeTheResponse)
{
    addUser(QStringLiteral("alice"), QStringLiteral("secret"));
    const QByteArray body = "{\"userName\":\"alice\",\"password\":\"secret\"}";
    // The login answers on a later turn; the client leaves before.
    const std::function<JsonRequestHandler*()> routes[] = {
        [] { return new http_request_processor_impl::PostLoginJsonRequestHandler(); },
        [] {
            return new TestRoute([] {
                return new LoginRequest(
                    1, QStringLiteral("alice"), QStringLiteral("secret"), ClientType::Web, QString(), false);
            });
        },
    };
    for (const auto& make : routes) {
        HttpRequestContext* context = newContext(body);
        bool replied = false;
        QObject::connect(context->response(), &HttpResponse::responseReady, [&replied] { replied = true; });
        const QPointer<JsonRequestHandler> handler(make());
        handler->init(-1, QByteArray(), context, m_processor);
        handler->start();
        delete context;
        EXPECT_TRUE(server_test::waitUntil([&] { return handler.isNull(); }));
        EXPECT_FALSE(replied);
    }
    // Nobody waited for the logins: they were not checked and made no
    // session.
    EXPECT_EQ(
        m_server->userSessionPool()
            ->userSessionsByUserId(engine()->userEngine()->userByUserName(QStringLiteral("alice")).userId())
            .size(),
        0);
}

} // namespace
