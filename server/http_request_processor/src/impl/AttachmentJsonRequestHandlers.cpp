/*
 * Implements the attachment routes of the Web API: reading an attachment's JSON form or its stored
 * file, deleting an attachment, sharing uploads into rooms and attaching uploads to an existing
 * message. The get and delete handlers build a protocol request from the path id, and the get
 * handler shapes its reply from the AttachmentsResponse. The two upload handlers make every
 * synchronous check first: ids, parts and each permission. Only then do they run
 * VerifyUploadChecksumsTask, whose finished signal starts the posting tasks. Every non-ok result
 * ends the handler through finish.
 */
#include "impl/AttachmentJsonRequestHandlers.h"

#include "AttachmentFileStorage.h"
#include "AttachmentsRequest.h"
#include "AttachmentsResponse.h"
#include "CreateAttachmentRequest.h"
#include "CreateTextMessageRequest.h"
#include "DeleteAttachmentRequest.h"
#include "Engine.h"
#include "HalvetServer.h"
#include "HttpMultipartForm.h"
#include "HttpRequest.h"
#include "HttpRequestContext.h"
#include "HttpResponse.h"
#include "Permission.h"
#include "TextMessageEngine.h"
#include "impl/EntityJsonForms.h"
#include "impl/JsonRequestHandlerTasks.h"
#include "impl/JsonRoute.h"
#include "impl/RoutePathIds.h"
#include "prime/StringUtil.h"

#include <QFile>
#include <QMimeDatabase>
#include <QUrl>

#include <memory>

namespace http_request_processor_impl {

using namespace client_server_protocol;

QString mimeTypeNameOfFileName(const QString& fileName)
{
    // Built once and reused. MatchExtension looks only at the name, never at the bytes, so "a.png"
    // maps to "image/png" whatever it holds.
    static const QMimeDatabase database;
    return database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).name();
}

bool isShownInline(const QString& mimeTypeName)
{
    static const QStringList inlineTypes = { QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
        QStringLiteral("image/gif"), QStringLiteral("image/webp"), QStringLiteral("image/bmp"),
        QStringLiteral("application/pdf"), QStringLiteral("text/plain") };
    // Exact comparison, so "text/html" or "image/svg+xml" go out as an attachment.
    return inlineTypes.contains(mimeTypeName);
}

QString contentDispositionOf(const QString& dispositionType, const QString& fileName)
{
    QString quoted;
    quoted.reserve(fileName.size());
    // For `a"b\é.txt` the quoted form becomes `a\"b\\_.txt`. A character outside the BMP is two
    // UTF-16 units, each at or above 0x80, and so turns into two "_".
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
    // Only control characters are dropped here; the percent-encoding turns é into %C3%A9 and the
    // quote and backslash into %22 and %5C.
    printable.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
    return dispositionType + QStringLiteral("; filename=\"") + quoted
        + QStringLiteral("\"; filename*=UTF-8''") + QString::fromLatin1(QUrl::toPercentEncoding(printable));
}

Request* GetAttachmentJsonRequestHandler::createRequest()
{
    qint64 id = 0;
    // The id comes from the request path; without one no request is built.
    if (!routePathId(getAttachmentRoute(), request(), &id)) {
        return nullptr;
    }
    return new AttachmentsRequest(0, { id });
}

void GetAttachmentJsonRequestHandler::onResponseCreated(Response* response)
{
    // Owns the response, so it is deleted on every path out of this method.
    const std::unique_ptr<Response> owned(response);
    if (response && response->type() == NetworkMessageType::AttachmentsResponse) {
        replyWithAttachment(static_cast<const AttachmentsResponse&>(*response));
    } else {
        finish(JsonResponse::serverError(QStringLiteral("Unexpected response: ")
            + (response ? response->type().name() : QStringLiteral("none"))));
    }
}

void GetAttachmentJsonRequestHandler::replyWithAttachment(const AttachmentsResponse& response)
{
    // With the HTTP request gone there is nothing left to answer.
    if (!request()) {
        finishWithoutReply();
        return;
    }
    if (response.attachments().isEmpty()) {
        // Deleted since the permission check found it.
        qint64 id = 0;
        // The id was parsed already in createRequest, so the result is not checked again; it only
        // fills the 404 text.
        routePathId(getAttachmentRoute(), request(), &id);
        finish(refusalReply(Permission::notFound(Engine::attachmentNotFoundText(id))));
        return;
    }
    const Attachment attachment = response.attachments().attachments().first();
    const QStringList pieces = getAttachmentRoute().match(request()).split(QLatin1Char('/'));
    // Three pieces mean the path carries a file name after the id. Fewer pieces give the JSON form
    // below.
    if (pieces.size() == 3) {
        const QString name = QUrl::fromPercentEncoding(pieces.at(2).toUtf8());
        // Case-sensitive and exact: "A.txt" does not fetch "a.txt".
        if (name == attachment.fileName()) {
            replyWithAttachmentFile(attachment);
        } else {
            finish(JsonResponse(404,
                QStringLiteral("Attachment %1 has no file named \"%2\"")
                    .arg(attachment.attachmentId())
                    .arg(name)));
        }
        return;
    }
    finish(JsonResponse(attachmentToJson(attachment)));
}

void GetAttachmentJsonRequestHandler::replyWithAttachmentFile(const Attachment& attachment)
{
    // The stored file is found by the attachment id alone; the name only selects this reply.
    auto file = std::make_unique<QFile>(
        AttachmentFileStorage::instance(server())->attachmentFilePath(attachment.attachmentId()));
    // A file gone from the store is answered like a wrong name; handed over
    // unopened it would go out as an empty 200.
    if (!file->open(QIODevice::ReadOnly)) {
        qWarning() << "Cannot open the stored file of attachment" << attachment.attachmentId()
                   << file->errorString();
        finish(JsonResponse(404,
            QStringLiteral("The file of attachment %1 is not on the server").arg(attachment.attachmentId())));
        return;
    }
    HttpRequestContext* context = this->context();
    // Without a context nothing is sent, and the unique_ptr closes and deletes the file.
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
        // Marked private, so only the viewer's own browser caches the file, for a day.
        response->setHeader(QStringLiteral("Cache-Control"), QStringLiteral("private, max-age=86400"));
        response->setStatusCode(200);
        // The response owns and streams the file from here on.
        response->setMessageBody(file.release());
    }
    // The file response set above is the reply, so no JSON reply is written.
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

void ShareFilesJsonRequestHandler::start()
{
    JsonResponse reply;
    // With no request left, the default reply ends the handler.
    if (!request()) {
        finish(reply);
        return;
    }
    m_roomIds = roomIdsFromQuery();
    if (m_roomIds.isEmpty()) {
        reply = JsonResponse::badRequest(QStringLiteral("Room ID required"));
    } else if (m_roomIds.size() > MaxRoomIds) {
        reply = JsonResponse::badRequest(QStringLiteral("Too many room IDs"));
    }
    if (reply.isOk()) {
        m_message = ShareFilesMessage::fromHttpRequest(request(), reply);
    }
    // Every room is asked before a byte is hashed: a share the rules refuse
    // costs no more than its reading.
    for (qsizetype i = 0; reply.isOk() && i < m_roomIds.size(); ++i) {
        if (const std::optional<JsonResponse> refusal = shareRefusal(m_roomIds.at(i))) {
            reply = *refusal;
        }
    }
    if (reply.isOk()) {
        // Connected before run, so a later result still reaches onChecksumsVerified. A non-ok run
        // result means the task failed at its start.
        auto* task = new VerifyUploadChecksumsTask(m_message.attachmentFileParts(), this);
        connect(task, &JsonRequestHandlerTask::finished, this,
            &ShareFilesJsonRequestHandler::onChecksumsVerified);
        reply = task->run();
    }
    // An ok reply here means the checksum task is under way, and finish comes later.
    if (!reply.isOk()) {
        finish(reply);
    }
}

std::optional<JsonResponse> ShareFilesJsonRequestHandler::shareRefusal(qint64 roomId) const
{
    // Each question is a plain-text regular message to the room; the zero ids are left for the
    // server to fill.
    const auto post = [roomId](const QString& text) {
        return CreateTextMessageRequest(
            0, roomId, 0, TextMessageType::Regular, TextMarkupType::TextPlain, text, QByteArray());
    };
    if (const std::optional<JsonResponse> refusal = permissionRefusal(post(m_message.text()))) {
        return refusal;
    }
    // The files become attachments of the message just posted; the rules
    // ask for that what they ask of a message posted without text to carry
    // files (which the first question was, for a share without text).
    if (m_message.attachmentFileParts().isEmpty() || m_message.text().isEmpty()) {
        return std::nullopt;
    }
    return permissionRefusal(post(QString()));
}

void ShareFilesJsonRequestHandler::onChecksumsVerified(const JsonResponse& result)
{
    // The posting starts with m_roomIds.first(), which matches m_roomIndex 0.
    const JsonResponse reply = result.isOk() ? startCreateTextMessageTask(m_roomIds.first()) : result;
    if (!reply.isOk()) {
        finish(reply);
    }
}

QList<qint64> ShareFilesJsonRequestHandler::roomIdsFromQuery() const
{
    // "roomId" wins over "rid" as soon as it is there, parsable or not.
    const QString name = request()->hasQueryItem(QStringLiteral("roomId")) ? QStringLiteral("roomId")
                                                                           : QStringLiteral("rid");
    QList<qint64> roomIds;
    for (const HttpNameValue& item : request()->queryItems()) {
        qint64 roomId = 0;
        if (item.name() == name && StringUtil::toInt64(item.value(), &roomId)) {
            roomIds << roomId;
        }
    }
    return roomIds;
}

JsonResponse ShareFilesJsonRequestHandler::startCreateTextMessageTask(qint64 roomId)
{
    // Every room gets copies of the same file parts, so the ids and digest learnt in one room
    // reach the next.
    auto* task = new CreateTextMessageTask(roomId, m_message.text(), m_message.attachmentFileParts(), this);
    connect(task, &JsonRequestHandlerTask::finished, this,
        &ShareFilesJsonRequestHandler::onCreateTextMessageTaskFinished);
    return task->run();
}

void ShareFilesJsonRequestHandler::onCreateTextMessageTaskFinished(const JsonResponse& result)
{
    if (!result.isOk()) {
        finish(result);
        return;
    }
    ++m_roomIndex;
    // With rooms [7, 8], the finish of room 7 moves the index to 1 and starts room 8. The result
    // for room 8 then ends the handler.
    if (m_roomIndex < m_roomIds.size()) {
        const JsonResponse next = startCreateTextMessageTask(m_roomIds.at(m_roomIndex));
        if (!next.isOk()) {
            finish(next);
        }
        return;
    }
    finish(result);
}

void PostAttachFileJsonRequestHandler::start()
{
    JsonResponse reply;
    qint64 textMessageId = 0;
    QList<AttachmentFilePart> files;
    // A failed step leaves reply not ok, and each later step is then skipped.
    if (!routePathId(postAttachFileRoute(), request(), &textMessageId)) {
        reply = JsonResponse::badRequest(QStringLiteral("Message ID required"));
    }
    if (reply.isOk()) {
        // The files alone are read: another part (a message text, say)
        // would be dropped without a word.
        const QList<HttpMultipartFormPart>& parts = request()->multipartParts();
        if (const std::optional<JsonResponse> refusal = refuseNonFileParts(parts)) {
            reply = *refusal;
        } else if (readAttachmentFileParts(parts, &files, &reply) && files.isEmpty()) {
            reply = JsonResponse::badRequest(QStringLiteral("At least one attachment required"));
        }
    }
    TextMessage message;
    if (reply.isOk()) {
        // Looked up here for the message's room, which the permission questions and
        // AddAttachmentsTask need.
        message = server()->engine()->textMessageEngine()->textMessageByTextMessageId(textMessageId);
        if (message.isNull()) {
            reply = refusalReply(Permission::notFound(Engine::textMessageNotFoundText(textMessageId)));
        }
    }
    // Each file is asked for before a byte is hashed.
    for (qsizetype i = 0; reply.isOk() && i < files.size(); ++i) {
        const AttachmentFilePart& file = files.at(i);
        const CreateAttachmentRequest attach(
            0, message.roomId(), textMessageId, file.fileName(), file.data() ? file.data()->size() : 0);
        if (const std::optional<JsonResponse> refusal = permissionRefusal(attach)) {
            reply = *refusal;
        }
    }
    if (reply.isOk()) {
        auto* verify = new VerifyUploadChecksumsTask(files, this);
        connect(verify, &JsonRequestHandlerTask::finished, this,
            [this, roomId = message.roomId(), textMessageId, files](const JsonResponse& verified) {
                if (!verified.isOk()) {
                    finish(verified);
                    return;
                }
                auto* task = new AddAttachmentsTask(roomId, textMessageId, files, this);
                connect(task, &JsonRequestHandlerTask::finished, this,
                    [this](const JsonResponse& result) { finish(result); });
                const JsonResponse started = task->run();
                // A task that fails at its start ends the handler at once; otherwise its finished
                // signal does it.
                if (!started.isOk()) {
                    finish(started);
                }
            });
        reply = verify->run();
    }
    if (!reply.isOk()) {
        finish(reply);
    }
}

} // namespace http_request_processor_impl
