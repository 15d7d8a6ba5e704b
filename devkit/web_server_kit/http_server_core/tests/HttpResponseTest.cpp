// The response's body rules and ETag, the request context, and the
// session pool's sweep.
#include "HttpRequestContext.h"
#include "HttpRequestData.h"
#include "HttpServer.h"
#include "HttpSession.h"
#include "HttpSessionPool.h"

#include "HttpTestSupport.h"
#include "LogCapture.h"
#include "QtPrinters.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Covers HttpResponse's defaults, how send and setMessageBody replace, own and announce body
// devices through responseReady, and the SHA-1 ETag given to octet-stream files. It also covers
// how HttpRequestContext adopts its request and relays the response signal, the format of session
// ids, and HttpSessionPool's sweep and ownership. ResponseFixture counts responseReady emissions,
// and FixedClockPool overrides currentUtcMillis so the idle limit can be tested at exact
// millisecond edges. settle lets deferred deletions run before the guards are checked.
struct ResponseFixture
{
    HttpResponse response;
    int announcements = 0;
    ResponseFixture()
    {
        QObject::connect(&response, &HttpResponse::responseReady, [this] { ++announcements; });
    }
};

TEST(HttpResponseTest, NewResponseIs200KeepAliveWithoutBody)
{
    HttpResponse response;
    EXPECT_EQ(response.statusCode().value(), 200);
    // A new response carries a single header, Connection: keep-alive.
    EXPECT_EQ(response.headers().toByteArray(), QByteArray("Connection: keep-alive\r\n"));
    EXPECT_EQ(response.messageBody(), nullptr);
    EXPECT_EQ(response.statusLine(), QByteArray("HTTP/1.1 200 OK"));
    response.setStatusCode(404);
    EXPECT_EQ(response.statusLine(), QByteArray("HTTP/1.1 404 Not Found"));
}

TEST(HttpResponseTest, SendAnnouncesAnOpenBufferWithTheBytes)
{
    ResponseFixture f;
    // Setting bytes with setMessageBody does not announce anything; only send does.
    f.response.setMessageBody(QByteArray("quiet"));
    EXPECT_EQ(f.announcements, 0);
    // Even empty bytes announce the response and leave an open, empty buffer as the body.
    f.response.send(QByteArray());
    EXPECT_EQ(f.announcements, 1);
    ASSERT_NE(f.response.messageBody(), nullptr);
    EXPECT_TRUE(f.response.messageBody()->isOpen());
    EXPECT_EQ(f.response.messageBody()->size(), 0);

    f.response.send("abc");
    EXPECT_EQ(f.announcements, 2);
    EXPECT_EQ(f.response.messageBody()->readAll(), QByteArray("abc"));
    // The buffer is a child of the response, so the response owns it.
    EXPECT_EQ(f.response.messageBody()->parent(), &f.response);
}

TEST(HttpResponseTest, ReplacedBodyIsClosedAndDeletedOnTheNextTurn)
{
    ResponseFixture f;
    auto* first = new QBuffer();
    first->setData("first");
    first->open(QIODevice::ReadOnly);
    first->seek(3);
    f.response.setMessageBody(first);
    // setMessageBody rewinds the device to its start and reparents it to the response.
    EXPECT_EQ(first->pos(), 0);
    EXPECT_EQ(first->parent(), &f.response);
    QPointer<QBuffer> guard(first);

    auto* second = new QBuffer();
    second->open(QIODevice::ReadWrite);
    f.response.setMessageBody(second);
    // Each device passed to setMessageBody announced once, which gives two.
    EXPECT_EQ(f.announcements, 2);
    ASSERT_FALSE(guard.isNull());
    // The replaced device is closed at once, but it is deleted only after settle runs the event
    // loop.
    EXPECT_FALSE(first->isOpen());
    settle();
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(f.response.messageBody(), second);

    // Bytes replace a device body the same way.
    QPointer<QIODevice> secondGuard(second);
    f.response.send("x");
    settle();
    EXPECT_TRUE(secondGuard.isNull());
}

TEST(HttpResponseTest, ClosedDeviceIsRefusedButTheResponseIsAnnounced)
{
    QTemporaryDir dir;
    QFile closed(dir.filePath("closed.bin"));
    ResponseFixture f;
    f.response.setContentType("application/octet-stream");
    LogCapture log;
    f.response.setMessageBody(&closed);
    // A device that was never opened is refused with this critical log, yet the response is still
    // announced once.
    EXPECT_EQ(log.texts(QtCriticalMsg), QStringList({ "Failed to set QIODevice for Read/Write" }));
    EXPECT_EQ(f.announcements, 1);
    EXPECT_EQ(f.response.messageBody(), nullptr);
    // The refused device is neither kept nor reparented, and no ETag is added for it.
    EXPECT_EQ(closed.parent(), nullptr);
    EXPECT_FALSE(f.response.headers().contains("ETag"));

    // A null device announces nothing, so the count stays 1.
    f.response.setMessageBody(static_cast<QIODevice*>(nullptr));
    EXPECT_EQ(f.announcements, 1);
}

QByteArray expectedETag(const QString& path)
{
    // The file name and modification time (UTC), hashed here on their own.
    const QByteArray input
        = path.toUtf8() + QFileInfo(path).lastModified().toUTC().toString(Qt::ISODateWithMs).toUtf8();
    return QCryptographicHash::hash(input, QCryptographicHash::Sha1).toHex();
}

TEST(HttpResponseTest, OctetStreamFileGetsASha1ETag)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("content.bin");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("0123456789");
    }
    const struct
    {
        const char* contentType;
        bool file;
        bool etag;
    } cases[] = {
        { "application/octet-stream", true, true },
        { "application/json", true, false },
        { "Application/Octet-Stream", true, false },
        { "application/octet-stream", false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.contentType) + (c.file ? " file" : " buffer"));
        HttpResponse response;
        response.headers().add("ETag", "old");
        response.setContentType(c.contentType);
        QIODevice* device = nullptr;
        if (c.file) {
            device = new QFile(path);
        } else {
            device = new QBuffer();
        }
        ASSERT_TRUE(device->open(QIODevice::ReadOnly));
        response.setMessageBody(device);
        const QString etag = response.headers().value("ETag");
        if (c.etag) {
            EXPECT_EQ(etag.toLatin1(), expectedETag(path));
            EXPECT_TRUE(QRegularExpression("^[0-9a-f]{40}$").match(etag).hasMatch());
            // The computed ETag is the last header entry.
            EXPECT_EQ(response.headers().entries().last().name(), "ETag");
        } else {
            EXPECT_EQ(etag, "old");
        }
    }
}

TEST(HttpRequestContextTest, AdoptsTheRequestAndRelaysResponseReady)
{
    HttpServer server;
    // The request starts without a parent, so adoption by the context can be seen and its deletion
    // can be traced through the guard.
    QPointer<HttpRequest> request(HttpRequestData().createHttpRequest(nullptr));
    QPointer<HttpRequestContext> context(server.createHttpRequestContext(request));
    EXPECT_EQ(context->parent(), &server);
    EXPECT_EQ(context->server(), &server);
    EXPECT_EQ(context->request(), request);
    EXPECT_EQ(request->parent(), context);
    EXPECT_EQ(context->response()->parent(), context);
    EXPECT_EQ(context->response()->statusCode().value(), 200);

    QSignalSpy ready(context.data(), &HttpRequestContext::responseReady);
    context->response()->send("x");
    EXPECT_EQ(ready.count(), 1);
    // The context's responseReady carries no arguments.
    EXPECT_TRUE(ready.first().isEmpty());

    delete context;
    // Deleting the context deletes the request it adopted.
    EXPECT_TRUE(request.isNull());
}

TEST(HttpSessionTest, IdsAreFortyLowerCaseHexDigitsAndDiffer)
{
    HttpServer server;
    std::unique_ptr<HttpSession> a(server.createHttpSession());
    std::unique_ptr<HttpSession> b(server.createHttpSession());
    // Sessions come without a parent, so the caller owns them.
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{40}$").match(a->id()).hasMatch()) << a->id().toStdString();
    EXPECT_NE(a->id(), b->id());
    // The last access time must lie within 600000 ms of now.
    EXPECT_LE(qAbs(a->lastAccessUtcMillis() - QDateTime::currentMSecsSinceEpoch()), 600000);
}

// The sweep at a fixed "now".
class FixedClockPool : public HttpSessionPool
{
public:
    using HttpSessionPool::HttpSessionPool;
    qint64 now = 0;

protected:
    qint64 currentUtcMillis() const override { return now; }
};

TEST(HttpSessionPoolTest, SweepDeletesOnlySessionsIdleLongerThanThirtyMinutes)
{
    FixedClockPool pool;
    pool.now = 10'000'000'000;
    auto* atLimit = new HttpSession();
    // An idle time of exactly 1800000 ms is still kept, while 1800001 ms in the next session is
    // deleted.
    atLimit->setLastAccessUtcMillis(pool.now - 1800000);
    auto* pastLimit = new HttpSession();
    pastLimit->setLastAccessUtcMillis(pool.now - 1800001);
    auto* fresh = new HttpSession();
    fresh->setLastAccessUtcMillis(pool.now);
    QPointer<HttpSession> atLimitGuard(atLimit), pastLimitGuard(pastLimit), freshGuard(fresh);
    for (HttpSession* session : { atLimit, pastLimit, fresh }) {
        pool.addHttpSession(session);
    }
    EXPECT_EQ(pool.httpSession(atLimit->id()), atLimit);

    QSignalSpy aboutToGo(pastLimit, &HttpSession::isAboutToBeDestroyed);
    pool.service();
    // Deleted at once, not deferred, and it said so.
    EXPECT_TRUE(pastLimitGuard.isNull());
    EXPECT_EQ(aboutToGo.count(), 1);
    EXPECT_FALSE(atLimitGuard.isNull());
    EXPECT_FALSE(freshGuard.isNull());
    EXPECT_EQ(pool.size(), 2);

    // One more millisecond puts atLimit past the limit, so the next sweep deletes it.
    pool.now += 1;
    pool.service();
    EXPECT_TRUE(atLimitGuard.isNull());
    EXPECT_EQ(pool.size(), 1);
    // Deleting a pooled session from outside removes its entry through isAboutToBeDestroyed.
    delete fresh;
    EXPECT_EQ(pool.size(), 0);
}

TEST(HttpSessionPoolTest, OutsideDeletionRemovesTheEntryAndPoolDeletionKeepsSessions)
{
    auto* pool = new FixedClockPool();
    auto* session = new HttpSession();
    pool->addHttpSession(session);
    const QString id = session->id();
    delete session;
    // The id no longer resolves after the session is deleted.
    EXPECT_EQ(pool->httpSession(id), nullptr);
    EXPECT_EQ(pool->size(), 0);

    // A second signal for the same id finds nothing to remove.
    HttpSession stranger;
    pool->onHttpSessionIsAboutToBeDestroyed(&stranger);
    EXPECT_EQ(pool->size(), 0);

    QPointer<HttpSession> kept(new HttpSession());
    pool->addHttpSession(kept);
    // Deleting the pool leaves the sessions alive, since the pool is not their parent.
    delete pool;
    ASSERT_FALSE(kept.isNull());
    delete kept.data();
}

TEST(HttpSessionPoolTest, SweepRunsEveryMinute)
{
    HttpServer server;
    // The pool's QTimer child runs from the server's construction and repeats every 60000 ms.
    auto* timer = server.httpSessionPool()->findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 60000);
    EXPECT_FALSE(timer->isSingleShot());
    EXPECT_EQ(server.httpSessionPool()->parent(), &server);
}

} // namespace
