/*
 * Serves the message routes of the Web API: posting a main-thread message or a comment, listing a
 * room's messages or a message's comments, deleting a message and marking one read. Each
 * createRequest reads the id out of its route's path and checks the body or the query. It then
 * builds a client-protocol request, or returns refuseRequest with the reply for the client. The
 * list handlers render the page response either as a QJsonObject (toJson) or as text written
 * directly by IndentedJsonWriter (toJsonResponse). Both keep only main-thread messages or only
 * comments.
 */
#include "impl/MessageJsonRequestHandlers.h"

#include "CreateTextMessageRequest.h"
#include "DeleteTextMessageRequest.h"
#include "Engine.h"
#include "HalvetServer.h"
#include "HttpRequest.h"
#include "Permission.h"
#include "PermissionWatchers.h"
#include "SetTextMessagesReadTimestampsRequest.h"
#include "TextMessageEngine.h"
#include "TextMessagesInRoomRequest.h"
#include "TextMessagesInRoomResponse.h"
#include "impl/EntityJsonForms.h"
#include "impl/IndentedJsonWriter.h"
#include "impl/JsonRoute.h"
#include "impl/RoutePathIds.h"
#include "impl/StrictJsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace http_request_processor_impl {

using namespace client_server_protocol;
using namespace Qt::StringLiterals;

namespace {

// The body's "content": true with `content` set when the body is a strict
// JSON object whose "content" is a string; else false with the 400 that
// names the fault in `reply`.
bool contentOfBody(const HttpRequest* request, QString* content, JsonResponse& reply)
{
    QJsonObject body;
    // On failure readStrictJsonObject has already put its 400 into `reply`, so it is passed on
    // untouched.
    if (!readStrictJsonObject(request->body(), &body, reply)) {
        return false;
    }
    const QJsonValue value = body.value(QStringLiteral("content"));
    // A missing "content" reads as undefined, so it is refused like {"content": 5}; an empty
    // string is a string and is accepted.
    if (!value.isString()) {
        reply = stringFieldExpected(QStringLiteral("content"));
        return false;
    }
    *content = value.toString();
    return true;
}

// The messages of a page that pass `keep`, in the page's order, with their
// attachments and comment counts.
template <typename Keep> QJsonArray pageMessagesToJson(const TextMessagesInRoomResponse& page, Keep keep)
{
    // Every message is given the attachments of the whole page; a message that is missing from the
    // comment-count map gets 0.
    const QList<Attachment>& attachments = page.attachments().attachments();
    QJsonArray messages;
    for (const TextMessage& message : page.textMessages()) {
        if (keep(message)) {
            messages.append(textMessageToJson(
                message, attachments, page.commentCountByMessageId().value(message.textMessageId(), 0)));
        }
    }
    return messages;
}

bool isMainThreadMessage(const TextMessage& message)
{
    // isComment is its exact complement, so each message of a page lands in exactly one of the two
    // lists.
    return message.parentTextMessageId() <= 0;
}

bool isComment(const TextMessage& message)
{
    return message.parentTextMessageId() > 0;
}

// Room for a page of short messages before the writer has to grow.
qsizetype expectedPageBytes(const TextMessagesInRoomResponse& page)
{
    // Ten messages reserve 256 + 10 * 1024 = 10496 bytes up front.
    return 256 + 1024 * page.textMessages().size();
}

// The "messages" member's value: as pageMessagesToJson, written as text.
template <typename Keep>
void writePageMessages(IndentedJsonWriter& writer, const TextMessagesInRoomResponse& page, Keep keep)
{
    // Same order, filter and counts as pageMessagesToJson, so the text form and the object form
    // list the same messages.
    const QList<Attachment>& attachments = page.attachments().attachments();
    writer.beginArray();
    for (const TextMessage& message : page.textMessages()) {
        if (keep(message)) {
            writeTextMessageJson(writer, message, attachments,
                page.commentCountByMessageId().value(message.textMessageId(), 0));
        }
    }
    writer.endArray();
}

// The room of a message, or 0 when there is none; no permission is checked
// here, the request built from it is.
qint64 roomIdOfMessage(JsonRequestHandler* handler, qint64 textMessageId)
{
    // Callers treat a room id of 0 as an unknown message and refuse with parentNotFound.
    return handler->server()
        ->engine()
        ->textMessageEngine()
        ->textMessageByTextMessageId(textMessageId)
        .roomId();
}

// The refusal of a discussion under a message that does not exist, as the
// permission check words it: the path names the message, not its room.
JsonResponse parentNotFound(qint64 parentId)
{
    return JsonRequestHandler::refusalReply(Permission::notFound(Engine::textMessageNotFoundText(parentId)));
}

} // namespace

QByteArray mainThreadPageJsonText(const TextMessagesInRoomResponse& page)
{
    // The members are written in alphabetical order, the order a QJsonObject keeps its keys in, so
    // the text lists them as the toJson form would.
    IndentedJsonWriter writer(expectedPageBytes(page));
    writer.beginObject();
    writer.key("httpStatusCode"_L1).integer(200);
    writer.key("messages"_L1);
    writePageMessages(writer, page, isMainThreadMessage);
    writer.key("roomId"_L1).integer(page.roomId());
    writer.endObject();
    return writer.take();
}

QByteArray discussionPageJsonText(const TextMessagesInRoomResponse& page)
{
    IndentedJsonWriter writer(expectedPageBytes(page));
    writer.beginObject();
    writer.key("httpStatusCode"_L1).integer(200);
    writer.key("messages"_L1);
    writePageMessages(writer, page, isComment);
    // "parentMessageId" falls between "messages" and "roomId" to keep that alphabetical order.
    writer.key("parentMessageId"_L1).integer(page.parentMessageId());
    writer.key("roomId"_L1).integer(page.roomId());
    writer.endObject();
    return writer.take();
}

Request* PostTextMessageJsonRequestHandler::createRequest()
{
    qint64 roomId = 0;
    if (!routePathId(postTextMessageRoute(), request(), &roomId)) {
        return nullptr;
    }
    QString text;
    JsonResponse refusal;
    if (!contentOfBody(request(), &text, refusal)) {
        return refuseRequest(refusal);
    }
    // A parent of 0 makes this a main-thread message; the comment route passes its parent id in
    // the same place.
    return new CreateTextMessageRequest(
        0, roomId, 0, TextMessageType::Regular, TextMarkupType::TextPlain, text, QByteArray());
}

Request* GetTextMessagesJsonRequestHandler::createRequest()
{
    qint64 roomId = 0;
    if (!routePathId(getTextMessagesRoute(), request(), &roomId)) {
        return nullptr;
    }
    MessagePageQuery query;
    JsonResponse refusal;
    // true lets the query carry a "parent", which becomes the request's parent; the comment list
    // passes false.
    if (!readMessagePageQuery(request(), true, &query, &refusal)) {
        return refuseRequest(refusal);
    }
    return new TextMessagesInRoomRequest(0, roomId, query.parent, query.cursor, query.limit, query.direction);
}

QJsonObject GetTextMessagesJsonRequestHandler::toJson(const Response& response)
{
    // The cast relies on the response answering the TextMessagesInRoomRequest built in
    // createRequest.
    const auto& page = static_cast<const TextMessagesInRoomResponse&>(response);
    QJsonObject json;
    json.insert(QStringLiteral("roomId"), QJsonValue(page.roomId()));
    json.insert(QStringLiteral("messages"), pageMessagesToJson(page, isMainThreadMessage));
    return json;
}

JsonResponse GetTextMessagesJsonRequestHandler::toJsonResponse(const Response& response)
{
    warnIfAnsweredDespiteError(response);
    // Skips the QJsonObject: the page is written straight to text, and fromJsonText sends it with
    // status 200.
    return JsonResponse::fromJsonText(
        mainThreadPageJsonText(static_cast<const TextMessagesInRoomResponse&>(response)));
}

Request* DeleteTextMessageJsonRequestHandler::createRequest()
{
    qint64 textMessageId = 0;
    if (!routePathId(deleteTextMessageRoute(), request(), &textMessageId)) {
        return nullptr;
    }
    // No lookup here: the request carries only the id, so existence and permission are left to the
    // request's own handling.
    return new DeleteTextMessageRequest(0, textMessageId);
}

Request* ReadTextMessageJsonRequestHandler::createRequest()
{
    qint64 textMessageId = 0;
    if (!routePathId(readTextMessageRoute(), request(), &textMessageId)) {
        return nullptr;
    }
    // The request takes many ids and passes over those it cannot mark; this
    // route names one, and tells the client why it is not marked.
    const TextMessage message
        = server()->engine()->textMessageEngine()->textMessageByTextMessageId(textMessageId);
    if (message.isNull()) {
        return refuseRequest(
            refusalReply(Permission::notFound(Engine::textMessageNotFoundText(textMessageId))));
    }
    // The watcher is built only to read the permission once; the room comes from the message, not
    // from the path.
    const Permission reader
        = ReadRoomContentPermissionWatcher(message.roomId(), userId(), server()->engine(), nullptr)
              .permission();
    if (!reader.isGranted()) {
        return refuseRequest(refusalReply(reader));
    }
    // A list holding the single id from the path, with the second list empty.
    return new SetTextMessagesReadTimestampsRequest(0, { textMessageId }, {});
}

Request* GetCommentsJsonRequestHandler::createRequest()
{
    qint64 parentId = 0;
    if (!routePathId(getCommentsRoute(), request(), &parentId)) {
        return nullptr;
    }
    // The comment list takes no "parent": the path names it.
    MessagePageQuery query;
    JsonResponse refusal;
    if (!readMessagePageQuery(request(), false, &query, &refusal)) {
        return refuseRequest(refusal);
    }
    // The query is checked before the parent is looked up, so a bad query gets its 400 even when
    // the parent does not exist.
    const qint64 roomId = roomIdOfMessage(this, parentId);
    if (roomId == 0) {
        return refuseRequest(parentNotFound(parentId));
    }
    // The parent comes from the path, never from the query.
    return new TextMessagesInRoomRequest(0, roomId, parentId, query.cursor, query.limit, query.direction);
}

QJsonObject GetCommentsJsonRequestHandler::toJson(const Response& response)
{
    const auto& page = static_cast<const TextMessagesInRoomResponse&>(response);
    QJsonObject json;
    json.insert(QStringLiteral("roomId"), QJsonValue(page.roomId()));
    json.insert(QStringLiteral("parentMessageId"), QJsonValue(page.parentMessageId()));
    json.insert(QStringLiteral("messages"), pageMessagesToJson(page, isComment));
    return json;
}

JsonResponse GetCommentsJsonRequestHandler::toJsonResponse(const Response& response)
{
    warnIfAnsweredDespiteError(response);
    return JsonResponse::fromJsonText(
        discussionPageJsonText(static_cast<const TextMessagesInRoomResponse&>(response)));
}

Request* PostCommentJsonRequestHandler::createRequest()
{
    qint64 parentId = 0;
    if (!routePathId(postCommentRoute(), request(), &parentId)) {
        return nullptr;
    }
    QString text;
    JsonResponse refusal;
    if (!contentOfBody(request(), &text, refusal)) {
        return refuseRequest(refusal);
    }
    // As with the comment list, the body is checked before the parent, and the room is the parent
    // message's own.
    const qint64 roomId = roomIdOfMessage(this, parentId);
    if (roomId == 0) {
        return refuseRequest(parentNotFound(parentId));
    }
    return new CreateTextMessageRequest(
        0, roomId, parentId, TextMessageType::Regular, TextMarkupType::TextPlain, text, QByteArray());
}

} // namespace http_request_processor_impl
