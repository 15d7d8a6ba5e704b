// Requests are decided on their head: who sends them and whether the route
// takes a body that large, before a byte of the body is read. The peers are
// Python clients over TLS that announce large bodies and send them slowly,
// or not at all.
#include "WebApiTestSupport.h"

#include "EventLoopWait.h"
#include "HttpServer.h"
#include "UserSession.h"
#include "UserSessionPool.h"
#include "impl/HttpRequestProcessorImpl.h"

#include <QFile>
#include <QProcess>
#include <QTimer>

#include <memory>
#include <vector>

namespace {

using namespace web_api_test;

// One run of body_flood.py: what it sends.
struct Flood
{
    QString path;
    qint64 length = 0;
    int count = 1;
    double seconds = 0;
    QStringList headers;
};

// What body_flood.py saw on one connection.
struct FloodReply
{
    int status = 0;
    int millis = -1;
    qint64 sent = 0;
    bool closed = false;
};

class HeadFirstTest : public WebApiFixture
{
protected:
    void SetUp() override
    {
        WebApiFixture::SetUp();
        m_alice = addUser(QStringLiteral("alice"), QStringLiteral("secret-a"));
    }

    HttpServer* httpServer() const
    {
        return static_cast<http_request_processor_impl::HttpRequestProcessorImpl*>(m_webApi)->httpServer();
    }

    // Runs body_flood.py once per flood, all at the same time, while the
    // event loop serves them, calling `sample` every 20 ms meanwhile; the
    // replies of each run, one per connection.
    QList<QList<FloodReply>> run(const QList<Flood>& floods, const std::function<void()>& sample = {})
    {
        QTimer sampler;
        if (sample) {
            QObject::connect(&sampler, &QTimer::timeout, sample);
            sampler.start(20);
        }
        std::vector<std::unique_ptr<QProcess>> processes;
        for (const Flood& flood : floods) {
            processes.push_back(std::make_unique<QProcess>());
            processes.back()->start(QStringLiteral("python3"),
                QStringList { QStringLiteral(HALVET_WEB_API_TEST_SCRIPT_DIR "/body_flood.py"),
                    QStringLiteral("127.0.0.1"), QString::number(m_port), flood.path,
                    QString::number(flood.length), QString::number(flood.count),
                    QString::number(flood.seconds) }
                    + flood.headers);
        }
        EXPECT_TRUE(halvet_test::waitUntil(
            [&] {
                return std::all_of(processes.begin(), processes.end(),
                    [](const auto& process) { return process->state() == QProcess::NotRunning; });
            },
            90000));
        QList<QList<FloodReply>> all;
        for (qsizetype i = 0; i < floods.size(); ++i) {
            QProcess& process = *processes.at(i);
            if (process.state() != QProcess::NotRunning) {
                process.kill();
                process.waitForFinished(5000);
            }
            const QByteArray output = process.readAllStandardOutput();
            EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
            QList<FloodReply> replies;
            for (const QByteArray& line : output.split('\n')) {
                const QList<QByteArray> words = line.split(' ');
                if (words.size() == 6 && words.first() == "REPLY") {
                    replies.append({ words.at(2).toInt(), words.at(3).toInt(), words.at(4).toLongLong(),
                        words.at(5) == "1" });
                }
            }
            EXPECT_EQ(replies.size(), floods.at(i).count) << output.toStdString();
            all.append(replies);
        }
        return all;
    }

    QString bearerOfNewSession() const
    {
        UserSession* session = m_server->userSessionPool()->createUserSession(m_alice,
            UserSession::generateUserSessionId(), ClientType::Web, QString(), QString(), QByteArray(), false);
        return QStringLiteral("Authorization: Bearer ")
            + QString::fromLatin1(session->userSessionId().toHex());
    }

    qint64 m_alice = -1;
};

// Each request below announces a body and sends none of it: the answer
// comes on the head alone, and the connection ends after it, since the
// body it announced will never be read.
TEST_F(HeadFirstTest, AnnouncedBodiesAreAnsweredOnTheHeadAlone)
{
    startServer();
    const QString bearer = bearerOfNewSession();
    const QString wrongPassword
        = QStringLiteral("Authorization: Basic ") + QString::fromLatin1(QByteArray("alice:wrong").toBase64());
    const QString messages = QStringLiteral("/api/v1/rooms/1/messages");
    struct Case
    {
        const char* name;
        Flood flood;
        int status;
    };
    const QList<Case> cases = {
        { "a route that needs an account, a bearer that names none",
            { messages, 200000000, 1, 0, { QStringLiteral("Authorization: Bearer 00ff") } }, 401 },
        { "a route that needs an account, no credentials", { messages, 200000000, 1, 0, {} }, 400 },
        { "a route that needs an account, a wrong password", { messages, 1000, 1, 0, { wrongPassword } },
            401 },
        { "login far over its bound", { QStringLiteral("/api/v1/login"), 200000000, 1, 0, {} }, 413 },
        { "login one byte over 1 MiB", { QStringLiteral("/api/v1/login"), 1048577, 1, 0, {} }, 413 },
        { "a signed-in caller over a JSON route's bound", { messages, 2097152, 1, 0, { bearer } }, 413 },
        { "a signed-in caller over the upload bound",
            { QStringLiteral("/api/v1/share-files"), 209715201, 1, 0,
                { bearer, QStringLiteral("Content-Type: multipart/form-data; boundary=b") } },
            413 },
        { "a signed-in caller on a path without a route",
            { QStringLiteral("/api/v1/nowhere"), 1000, 1, 0, { bearer } }, 400 },
    };
    QList<Flood> floods;
    for (const Case& c : cases) {
        floods.append(c.flood);
    }
    const QList<QList<FloodReply>> replies = run(floods);
    ASSERT_EQ(replies.size(), cases.size());
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases.at(i).name);
        ASSERT_EQ(replies.at(i).size(), 1);
        const FloodReply& reply = replies.at(i).first();
        EXPECT_EQ(reply.status, cases.at(i).status);
        // None of the bodies is sent: a server that waited for one would
        // answer, if at all, only at its idle limit (75 s), long after the
        // client stopped watching. The bound leaves a loaded machine its
        // seconds and still ends before the client's five-second watch.
        EXPECT_GE(reply.millis, 0);
        EXPECT_LT(reply.millis, 4000);
        EXPECT_TRUE(reply.closed);
    }
}

// Twenty peers trickle 50 MB bodies to the login route: each is refused on
// its head, and what they send never gathers in the server. (The process's
// resident size is a coarse second look: the sanitizers keep freed memory
// for a while, so only a body read in earnest would show there.)
TEST_F(HeadFirstTest, SlowLargeBodiesHoldLittleMemory)
{
    startServer();
    qint64 peakHeld = 0;
    qint64 peakKiB = 0;
    const qint64 startKiB = residentKiB();
    const QList<QList<FloodReply>> replies
        = run({ { QStringLiteral("/api/v1/login"), 50000000, 20, 2.0, {} } }, [&] {
              peakHeld = std::max(peakHeld, httpServer()->untrustedMemoryUsed());
              peakKiB = std::max(peakKiB, residentKiB());
          });
    ASSERT_EQ(replies.size(), 1);
    for (const FloodReply& reply : replies.first()) {
        EXPECT_EQ(reply.status, 413);
        EXPECT_TRUE(reply.closed);
        // The peer stopped at the answer, which came before its body.
        EXPECT_LT(reply.sent, 1048576);
    }
    EXPECT_LE(peakHeld, 4 * 1048576);
    EXPECT_LE(peakKiB - startKiB, 32 * 1024);
    EXPECT_TRUE(halvet_test::waitUntil([&] { return httpServer()->untrustedMemoryUsed() == 0; }));
}

} // namespace
