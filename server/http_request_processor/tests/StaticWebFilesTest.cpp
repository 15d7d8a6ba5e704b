// The static web files over TLS with curl, from the built-in files and from
// a web root folder: the index page under both names, the types by suffix,
// the 404 and 500 pages byte for byte, and the paths that must get no
// file: outside the expression, outside the web root. And the CORS
// preflight, which needs no credentials anywhere.
#include "WebApiTestSupport.h"

#include "LogCapture.h"
#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslSocket>

using namespace web_api_test;

namespace {

QByteArray resourceBytes(const QString& name)
{
    QFile file(QStringLiteral(HALVET_SOURCE_DIR "/server/http_request_processor/src/resources/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

QByteArray htmlPage(const QByteArray& text)
{
    return "<html>\r\n<body>\r\n" + text + "\r\n</body>\r\n</html>\r\n";
}

class StaticWebFilesTest : public WebApiFixture
{
protected:
    // One raw request over TLS, for paths curl would not send as they are;
    // the whole reply, up to the server closing the connection.
    QByteArray rawRequest(const QByteArray& requestLine)
    {
        QSslSocket socket;
        socket.setPeerVerifyMode(QSslSocket::VerifyNone);
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_port);
        EXPECT_TRUE(server_test::waitUntil([&] { return socket.isEncrypted(); }));
        socket.write(requestLine + "\r\nHost: 127.0.0.1\r\n\r\n");
        QByteArray reply;
        server_test::waitUntil([&] {
            reply += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        });
        return reply + socket.readAll();
    }
};

TEST_F(StaticWebFilesTest, BuiltInFiles)
{
    startServer();
    const QByteArray index = resourceBytes(QStringLiteral("index.html"));
    ASSERT_EQ(index.size(), 483);
    for (const QString& path : { QStringLiteral("/"), QStringLiteral("/index.html") }) {
        SCOPED_TRACE(path.toStdString());
        const CurlReply reply = curl(path);
        ASSERT_EQ(reply.exitCode, 0) << reply.error.toStdString();
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, index);
        EXPECT_EQ(reply.header(QStringLiteral("Content-Type")), QStringLiteral("text/html; charset=utf-8"));
        EXPECT_EQ(reply.header(QStringLiteral("X-Content-Type-Options")), QStringLiteral("nosniff"));
        EXPECT_EQ(reply.header(QStringLiteral("Cache-Control")),
            QStringLiteral("private, max-age=0, s-maxage=0, no-cache, no-store"));
    }
    const CurlReply styles = curl(QStringLiteral("/styles.css"));
    EXPECT_EQ(styles.status, 200);
    EXPECT_EQ(styles.body, QByteArray("* {\r\n\tfont-family: Verdana, sans-serif;\r\n}"));
    EXPECT_EQ(styles.header(QStringLiteral("Content-Type")), QStringLiteral("text/css; charset=utf-8"));

    // The method plays no part.
    const CurlReply posted = curl(QStringLiteral("/index.html"),
        { QStringLiteral("-X"), QStringLiteral("POST"), QStringLiteral("-d"), "x" });
    EXPECT_EQ(posted.status, 200);
    EXPECT_EQ(posted.body, index);

    // A missing file, a path outside the expression, one that climbs out:
    // the same plain text, never taken for a page.
    struct Case
    {
        QString path;
        QByteArray body;
    };
    const Case missing[] = {
        { QStringLiteral("/missing.html"), "Resource not found: /missing.html" },
        { QStringLiteral("/logo.png"), "Resource not found: /logo.png" },
        { QStringLiteral("/../index.html"), "Resource not found: /../index.html" },
        { QStringLiteral("/<svg>.html"), "Resource not found: /<svg>.html" },
    };
    for (const Case& c : missing) {
        SCOPED_TRACE(c.path.toStdString());
        const CurlReply reply = curl(c.path);
        ASSERT_EQ(reply.exitCode, 0) << reply.error.toStdString();
        EXPECT_EQ(reply.status, 404);
        EXPECT_EQ(reply.body, c.body);
        EXPECT_EQ(reply.header(QStringLiteral("Content-Type")), QStringLiteral("text/plain; charset=utf-8"));
        EXPECT_EQ(reply.header(QStringLiteral("X-Content-Type-Options")), QStringLiteral("nosniff"));
    }
}

TEST_F(StaticWebFilesTest, WebRootFolder)
{
    QTemporaryDir outside;
    const QString root = outside.filePath(QStringLiteral("web"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/x.html")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/js")));
    writeFile(root + QStringLiteral("/index.html"), "<p>home</p>");
    writeFile(root + QStringLiteral("/js/app.js"), "let a = 1;");
    writeFile(root + QStringLiteral("/site.css"), "body {}");
    writeFile(root + QStringLiteral("/favicon.ico"), QByteArray("\x00\x00\x01\x00", 4));
    writeFile(outside.filePath(QStringLiteral("secret.html")), "secret");
    startServer(root);

    struct Case
    {
        QString path;
        QByteArray body;
        QString contentType;
    };
    const Case served[] = {
        { QStringLiteral("/"), "<p>home</p>", QStringLiteral("text/html; charset=utf-8") },
        { QStringLiteral("/index.html"), "<p>home</p>", QStringLiteral("text/html; charset=utf-8") },
        { QStringLiteral("/js/app.js"), "let a = 1;", QStringLiteral("text/javascript; charset=utf-8") },
        { QStringLiteral("/site.css"), "body {}", QStringLiteral("text/css; charset=utf-8") },
        { QStringLiteral("/favicon.ico"), QByteArray("\x00\x00\x01\x00", 4), QStringLiteral("image/x-icon") },
    };
    for (const Case& c : served) {
        SCOPED_TRACE(c.path.toStdString());
        const CurlReply reply = curl(c.path);
        ASSERT_EQ(reply.exitCode, 0) << reply.error.toStdString();
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, c.body);
        EXPECT_EQ(reply.header(QStringLiteral("Content-Type")), c.contentType);
        EXPECT_EQ(reply.header(QStringLiteral("X-Content-Type-Options")), QStringLiteral("nosniff"));
    }

    // The 404 and 500 pages name the request path alone, escaped, so a path
    // cannot bring its own markup into the page; where the web root lies on
    // disk shows in no reply, only in the operator's log.
    const CurlReply missing = curl(QStringLiteral("/missing.html"));
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, htmlPage("Resource not found: /missing.html"));
    EXPECT_EQ(missing.header(QStringLiteral("Content-Type")), QStringLiteral("text/html; charset=utf-8"));

    const QByteArray escaped = rawRequest("GET /a<b>&\"c\".html HTTP/1.1");
    EXPECT_TRUE(escaped.startsWith("HTTP/1.1 404 Not Found\r\n")) << escaped.toStdString();
    EXPECT_TRUE(escaped.endsWith(htmlPage("Resource not found: /a&lt;b&gt;&amp;&quot;c&quot;.html")))
        << escaped.toStdString();

    // A folder is no file: the 500 page (a run as root reads any file, so a
    // folder stands in for an unreadable one).
    const QString folder = QFileInfo(root + QStringLiteral("//x.html")).absoluteFilePath();
    LogCapture log;
    const CurlReply unreadable = curl(QStringLiteral("/x.html"));
    EXPECT_EQ(unreadable.status, 500);
    EXPECT_EQ(unreadable.body, htmlPage("Cannot read file: /x.html"));
    EXPECT_TRUE(log.texts(QtWarningMsg).contains(QStringLiteral("Cannot read file: \"%1\"").arg(folder)))
        << log.texts().join('\n').toStdString();
    for (const CurlReply* reply : { &missing, &unreadable }) {
        EXPECT_FALSE(reply->body.contains(outside.path().toUtf8())) << reply->body.toStdString();
    }
    EXPECT_FALSE(escaped.contains(outside.path().toUtf8()));

    // A NUL must not cut the file name short at the system call, sending
    // index.html as a stylesheet.
    const QByteArray cut = rawRequest(QByteArray("GET /index.html\0.css HTTP/1.1", 29));
    EXPECT_TRUE(cut.startsWith("HTTP/1.1 404 Not Found\r\n")) << cut.toStdString();
    EXPECT_FALSE(cut.contains("<p>home</p>"));

    // Nothing outside the folder, and no answer-less path.
    for (const QString& path : { QStringLiteral("/../secret.html"), QStringLiteral("/js/../../secret.html"),
             QStringLiteral("/logo.png") }) {
        SCOPED_TRACE(path.toStdString());
        const CurlReply reply = curl(path);
        ASSERT_EQ(reply.exitCode, 0) << reply.error.toStdString();
        EXPECT_EQ(reply.status, 404);
        EXPECT_EQ(reply.body, htmlPage("Resource not found: " + path.toUtf8()));
    }
}

TEST_F(StaticWebFilesTest, PreflightAnywhereWithoutCredentials)
{
    startServer();
    for (const QString& path : { QStringLiteral("/api/v1/rooms"), QStringLiteral("/api/v1/login"),
             QStringLiteral("/index.html"), QStringLiteral("/nothing/here") }) {
        SCOPED_TRACE(path.toStdString());
        const CurlReply reply = curl(path, { QStringLiteral("-X"), QStringLiteral("OPTIONS") });
        ASSERT_EQ(reply.exitCode, 0) << reply.error.toStdString();
        EXPECT_EQ(reply.status, 200);
        EXPECT_TRUE(reply.body.isEmpty());
        EXPECT_EQ(reply.header(QStringLiteral("Access-Control-Allow-Headers")),
            QStringLiteral("Authorization, Origin, X-Requested-With, Content-Type, Accept, X-Filter"));
        EXPECT_EQ(reply.header(QStringLiteral("Access-Control-Allow-Methods")),
            QStringLiteral("HEAD, GET, OPTIONS, POST, PUT, DELETE"));
        EXPECT_EQ(reply.header(QStringLiteral("Cache-Control")),
            QStringLiteral("private, max-age=0, s-maxage=0, no-cache, no-store"));
        EXPECT_TRUE(reply.header(QStringLiteral("Access-Control-Allow-Origin")).isNull());
        EXPECT_TRUE(reply.header(QStringLiteral("Content-Type")).isNull());
    }
}

} // namespace
