#include "impl/AttachmentJsonRequestHandlers.h"

#include "AttachmentFileStorage.h"
#include "AttachmentsRequest.h"
#include "AttachmentsResponse.h"
#include "DeleteAttachmentRequest.h"
#include "HttpRequest.h"
#include "HttpRequestContext.h"
#include "HttpResponse.h"
#include "impl/EntityJsonForms.h"
#include "impl/JsonRoute.h"
#include "impl/RoutePathIds.h"

#include <QFile>
#include <QMimeDatabase>
#include <QUrl>

#include <memory>

namespace http_request_processor_impl {

using namespace client_server_protocol;

QString mimeTypeNameOfFileName(const QString& fileName)
{
    static const QMimeDatabase database;
    return database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).name();
}

bool isShownInline(const QString& mimeTypeName)
{
    static const QStringList inlineTypes = { QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
        QStringLiteral("image/gif"), QStringLiteral("image/webp"), QStringLiteral("image/bmp"),
        QStringLiteral("application/pdf"), QStringLiteral("text/plain") };
    return inlineTypes.contains(mimeTypeName);
}

QString contentDispositionOf(const QString& dispositionType, const QString& fileName)
{
    QString quoted;
    quoted.reserve(fileName.size());
    for (const QChar c : fileName) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f) {
            continue;
        }
        if (u == '"' || u == '\\') {
            quoted += QLatin1Char('\\');
        }
        quoted += u < 0x80 ? c : QLatin1Char('_');
    }
    QString printable = fileName;
    printable.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
    return dispositionType + QStringLiteral("; filename=\"") + quoted
        + QStringLiteral("\"; filename*=UTF-8''") + QString::fromLatin1(QUrl::toPercentEncoding(printable));
}

Request* GetAttachmentJsonRequestHandler::createRequest()
{
    qint64 id = 0;
    if (!routePathId(getAttachmentRoute(), request(), &id)) {
        return nullptr;
    }
    return new AttachmentsRequest(0, { id });
}

void GetAttachmentJsonRequestHandler::onResponseCreated(Response* response)
{
    const std::unique_ptr<Response> owned(response);
    if (response && response->type() == NetworkMessageType::AttachmentsResponse) {
        replyWithAttachment(static_cast<const AttachmentsResponse&>(*response));
    } else {
        finish(JsonResponse(500, QString()));
    }
}

void GetAttachmentJsonRequestHandler::replyWithAttachment(const AttachmentsResponse& response)
{
    if (response.attachments().isEmpty() || !request()) {
        finish(JsonResponse(404, QString()));
        return;
    }
    const Attachment attachment = response.attachments().attachments().first();
    const QStringList pieces = getAttachmentRoute().match(request()).split(QLatin1Char('/'));
    if (pieces.size() == 3) {
        const QString name = QUrl::fromPercentEncoding(pieces.at(2).toUtf8());
        if (name == attachment.fileName()) {
            replyWithAttachmentFile(attachment);
        } else {
            finish(JsonResponse(404, QString()));
        }
        return;
    }
    finish(JsonResponse(attachmentToJson(attachment)));
}

void GetAttachmentJsonRequestHandler::replyWithAttachmentFile(const Attachment& attachment)
{
    auto file = std::make_unique<QFile>(
        AttachmentFileStorage::instance(server())->attachmentFilePath(attachment.attachmentId()));
    // A file gone from the store is answered like a wrong name; handed over
    // unopened it would go out as an empty 200.
    if (!file->open(QIODevice::ReadOnly)) {
        qWarning() << "Cannot open the stored file of attachment" << attachment.attachmentId()
                   << file->errorString();
        finish(JsonResponse(404, QString()));
        return;
    }
    HttpRequestContext* context = this->context();
    if (context) {
        HttpResponse* response = context->response();
        const QString mimeType = mimeTypeNameOfFileName(attachment.fileName());
        response->setHeader(QStringLiteral("Content-Length"), QString::number(file->size()));
        response->setHeader(QStringLiteral("Content-Type"), mimeType);
        response->setHeader(QStringLiteral("Content-Disposition"),
            contentDispositionOf(
                isShownInline(mimeType) ? QStringLiteral("inline") : QStringLiteral("attachment"),
                attachment.fileName()));
        response->setHeader(QStringLiteral("X-Content-Type-Options"), QStringLiteral("nosniff"));
        response->setHeader(QStringLiteral("Content-Security-Policy"), QStringLiteral("sandbox"));
        response->setHeader(QStringLiteral("Cache-Control"), QStringLiteral("private, max-age=86400"));
        response->setStatusCode(200);
        // The response owns and streams the file from here on.
        response->setMessageBody(file.release());
    }
    finishWithoutReply();
}

Request* DeleteAttachmentJsonRequestHandler::createRequest()
{
    qint64 id = 0;
    if (!routePathId(deleteAttachmentRoute(), request(), &id)) {
        return nullptr;
    }
    return new DeleteAttachmentRequest(0, id);
}

} // namespace http_request_processor_impl
