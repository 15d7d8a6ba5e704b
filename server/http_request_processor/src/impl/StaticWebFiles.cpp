#include "impl/StaticWebFiles.h"

#include "HttpRequest.h"
#include "HttpRequestContext.h"
#include "HttpResponse.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QResource>

namespace http_request_processor_impl {

namespace {

const QString ResourcePrefix = QStringLiteral(":/http_request_processor_impl");

void reply(HttpRequestContext* context, int statusCode, const QString& contentType, const QByteArray& body)
{
    HttpResponse* response = context->response();
    response->setStatusCode(statusCode);
    response->setContentType(contentType);
    response->setHeader(QStringLiteral("X-Content-Type-Options"), QStringLiteral("nosniff"));
    response->send(body);
}

void replyHtmlPage(HttpRequestContext* context, int statusCode, const QString& text)
{
    reply(context, statusCode, QStringLiteral("text/html; charset=utf-8"), htmlPage(text).toUtf8());
}

// What a missing file gets in either mode. Only the request path is named:
// where the web root lies on the server's disk is the operator's business.
void replyNotFound(HttpRequestContext* context, const QString& webRootDir, const QString& path)
{
    if (webRootDir.isEmpty()) {
        reply(context, 404, QStringLiteral("text/plain; charset=utf-8"),
            (QStringLiteral("Resource not found: ") + path).toUtf8());
        return;
    }
    replyHtmlPage(context, 404, QStringLiteral("Resource not found: ") + path.toHtmlEscaped());
}

} // namespace

bool isStaticFilePath(const QString& path)
{
    static const QRegularExpression regex(QRegularExpression::anchoredPattern(
        QStringLiteral("^/$|^\\S+.html$|^\\S+.js$|^\\S+.css$|^\\S+.ico$")));
    return regex.match(path).hasMatch();
}

bool isSafeStaticFilePath(const QString& path)
{
    for (const QChar c : path) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            return false;
        }
    }
    const QStringList segments = path.split(QLatin1Char('/'));
    return !segments.contains(QStringLiteral(".."));
}

QString staticFileContentType(const QString& path)
{
    if (path.endsWith(QLatin1StringView(".html"))) {
        return QStringLiteral("text/html; charset=utf-8");
    }
    if (path.endsWith(QLatin1StringView(".js"))) {
        return QStringLiteral("text/javascript; charset=utf-8");
    }
    if (path.endsWith(QLatin1StringView(".css"))) {
        return QStringLiteral("text/css; charset=utf-8");
    }
    if (path.endsWith(QLatin1StringView(".ico"))) {
        return QStringLiteral("image/x-icon");
    }
    return QStringLiteral("application/octet-stream");
}

QString htmlPage(const QString& text)
{
    return QStringLiteral("<html>\r\n<body>\r\n") + text + QStringLiteral("\r\n</body>\r\n</html>\r\n");
}

bool serveStaticFile(HttpRequestContext* context, const QString& webRootDir)
{
    QString path = context->request()->path();
    if (!isStaticFilePath(path) || !isSafeStaticFilePath(path)) {
        replyNotFound(context, webRootDir, path);
        return false;
    }
    if (path == QLatin1StringView("/")) {
        path = QStringLiteral("/index.html");
    }
    if (webRootDir.isEmpty()) {
        serveFileFromResources(context, path);
    } else {
        serveFileFromDirectory(context, webRootDir, path);
    }
    return true;
}

void serveFileFromDirectory(HttpRequestContext* context, const QString& webRootDir, const QString& path)
{
    const QString filePath = webRootDir + QLatin1Char('/') + path;
    const QFileInfo info(filePath);
    if (!info.exists()) {
        replyNotFound(context, webRootDir, path);
        return;
    }
    // Only a regular file: a folder cannot be read, and a pipe or a device
    // would block or never end.
    auto* file = new QFile(filePath);
    if (!info.isFile() || !file->open(QIODevice::ReadOnly)) {
        delete file;
        // The log names the file on disk; the client learns only its own path.
        qWarning() << "Cannot read file:" << info.absoluteFilePath();
        replyHtmlPage(context, 500, QStringLiteral("Cannot read file: ") + path.toHtmlEscaped());
        return;
    }
    HttpResponse* response = context->response();
    response->setStatusCode(200);
    response->setContentType(staticFileContentType(path));
    response->setHeader(QStringLiteral("X-Content-Type-Options"), QStringLiteral("nosniff"));
    // Streamed from the file: memory stays bounded whatever its size.
    response->setMessageBody(file);
}

void serveFileFromResources(HttpRequestContext* context, const QString& path)
{
    const QResource resource(ResourcePrefix + path);
    // A folder of resources has no data.
    const QByteArray bytes = resource.isValid() ? resource.uncompressedData() : QByteArray();
    if (bytes.isEmpty()) {
        replyNotFound(context, QString(), path);
        return;
    }
    reply(context, 200, staticFileContentType(path), bytes);
}

} // namespace http_request_processor_impl
