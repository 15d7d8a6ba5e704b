/*
 * Implements the room and user routes of the JSON API. Most handlers build a client-protocol
 * request in createRequest and turn its answer into JSON in toJson, while the status and
 * room-permission handlers answer at once from start, with no request. The avatar handlers take
 * over onResponseCreated, own the response through a unique_ptr, and reply either with raw JPEG
 * bytes through sendAvatar and finishWithoutReply, or with a JSON 404 through finish. Routes about
 * one room check membership first through roomMembership, so a missing room and a room the caller
 * is not in get the same refusal.
 */
#include "impl/RoomUserJsonRequestHandlers.h"

#include "EffectivePermissions.h"
#include "Engine.h"
#include "HalvetServer.h"
#include "HttpRequestContext.h"
#include "HttpResponse.h"
#include "Permission.h"
#include "PermissionWatchers.h"
#include "RoomEngine.h"
#include "RoomsByRoomIdsRequest.h"
#include "RoomsByRoomIdsResponse.h"
#include "RoomsDisplayNamesWatcher.h"
#include "ServerHealthRequest.h"
#include "ServerHealthResponse.h"
#include "TextMessageEngine.h"
#include "UserEngine.h"
#include "UserPictureEngine.h"
#include "UserThumbnailsRequest.h"
#include "UserThumbnailsResponse.h"
#include "UserToRoomRelationEngine.h"
#include "UsersToRoomsChartRequest.h"
#include "UsersToRoomsChartResponse.h"
#include "impl/EntityJsonForms.h"
#include "impl/JsonRoute.h"
#include "impl/RoutePathIds.h"

#include <QJsonArray>

#include <memory>

namespace http_request_processor_impl {

using namespace client_server_protocol;

namespace {

// The cast is unchecked. It is correct only for the answer to a UsersToRoomsChartRequest, which
// both chart handlers' createRequest build.
const UsersToRoomsChart& chartOf(const Response& response)
{
    return static_cast<const UsersToRoomsChartResponse&>(response).chart();
}

// The chart's keys; a QMap's keys are ascending and unique already.
QList<qint64> chartIds(const QMap<qint64, qint64>& idToLastModified)
{
    return idToLastModified.keys();
}

// An image answer (not JSON): the bytes shown in place under a fixed name.
void sendAvatar(HttpRequestContext* context, const QByteArray& jpeg)
{
    // Without a context nothing is written, and the callers still call finishWithoutReply
    // afterwards.
    if (context) {
        HttpResponse* response = context->response();
        response->setHeader(QStringLiteral("Content-Type"), QStringLiteral("image/jpeg"));
        // The length is the byte count, so an empty thumbnail goes out as a 200 with length 0 and
        // no body.
        response->setHeader(QStringLiteral("Content-Length"), QString::number(jpeg.size()));
        response->setHeader(
            QStringLiteral("Content-Disposition"), QStringLiteral("inline; filename=\"avatar.jpg\""));
        response->setStatusCode(200);
        response->send(jpeg);
    }
}

// What every route about one room answers a caller who is not in it: the
// refusal to read the room, the same whether the room exists or not.
Permission roomMembership(JsonRequestHandler* handler, qint64 roomId)
{
    // The watcher is built as a temporary only to read its current verdict, and it is gone when
    // the statement ends.
    return ReadRoomContentPermissionWatcher(roomId, handler->userId(), handler->server()->engine(), nullptr)
        .permission();
}

// A response of another kind is named by its type name, and a null one as "none", in a server
// error.
JsonResponse unexpectedResponse(const Response* response)
{
    return JsonResponse::serverError(QStringLiteral("Unexpected response: ")
        + (response ? response->type().name() : QStringLiteral("none")));
}

} // namespace

Request* GetServerHealthJsonRequestHandler::createRequest()
{
    return new ServerHealthRequest(0);
}

// Counters in milliseconds and bytes are wrapped in QJsonValue, while percentages and versions go
// in as they are. Every member is present in each reply.
QJsonObject GetServerHealthJsonRequestHandler::toJson(const Response& response)
{
    const auto& health = static_cast<const ServerHealthResponse&>(response);
    const HalvetServerHealth& sample = health.halvetServerHealth();
    QJsonObject json;
    json.insert(QStringLiteral("uptime"), QJsonValue(sample.serverUptimeInMillis()));
    json.insert(QStringLiteral("timestamp"), QJsonValue(sample.samplingTimestampInMillis()));
    json.insert(QStringLiteral("totalDiskSpace"), QJsonValue(sample.totalDiskSpaceInBytes()));
    json.insert(
        QStringLiteral("diskSpaceUsedByDatabase"), QJsonValue(sample.diskSpaceUsedByDatabaseInBytes()));
    json.insert(
        QStringLiteral("diskSpaceUsedByAttachments"), QJsonValue(sample.diskSpaceUsedByAttachmentsInBytes()));
    json.insert(QStringLiteral("totalRam"), QJsonValue(sample.totalRamInBytes()));
    json.insert(QStringLiteral("freeRam"), QJsonValue(sample.freeRamInBytes()));
    json.insert(
        QStringLiteral("ramUsedByCurrentProcess"), QJsonValue(sample.ramUsedByCurrentProcessInBytes()));
    json.insert(QStringLiteral("totalCpuUsage"), sample.totalCpuUsageInPercents());
    json.insert(QStringLiteral("cpuUsageByCurrentProcess"), sample.cpuUsageByCurrentProcessInPercents());
    json.insert(QStringLiteral("cpuUsageByMainThread"), sample.cpuUsageByMainThreadInPercents());
    json.insert(QStringLiteral("serverVersion"), health.halvetServerVersion());
    json.insert(QStringLiteral("minProtocolVersion"), health.halvetServerMinProtocolVersion());
    json.insert(QStringLiteral("maxProtocolVersion"), health.halvetServerMaxProtocolVersion());
    return json;
}

Request* GetRoomsJsonRequestHandler::createRequest()
{
    // An empty checksum never equals a computed one: the full chart comes.
    return new UsersToRoomsChartRequest(0, QByteArray());
}

// The chart's room keys choose the rooms, in ascending id order, and their records are read only
// now. The unread summary is built once for the caller and looked up per room. Each entry joins
// the room with the caller's relation to it, the caller's display name for it, its unread count
// and its latest main-thread message.
QJsonObject GetRoomsJsonRequestHandler::toJson(const Response& response)
{
    Engine* engine = server()->engine();
    const RoomSet rooms
        = engine->roomEngine()->roomsByRoomIds(chartIds(chartOf(response).roomIdToLastModifiedPairs()));
    const UnreadTextMessagesSummary unread = engine->textMessageEngine()->unreadTextMessagesSummary(userId());
    RoomsDisplayNamesWatcher* displayNames = RoomsDisplayNamesWatcher::instance(engine);
    QJsonArray array;
    for (const Room& room : rooms) {
        const qint64 roomId = room.roomId();
        array.append(
            roomToJson(room, engine->userToRoomRelationEngine()->userToRoomRelation(userId(), roomId),
                displayNames->roomDisplayName(roomId, userId()), unread.unreadCountInRoom(roomId),
                engine->textMessageEngine()->latestMainThreadTextMessageInRoom(roomId)));
    }
    QJsonObject json;
    json.insert(QStringLiteral("rooms"), array);
    return json;
}

Request* GetUsersJsonRequestHandler::createRequest()
{
    // As for rooms, the empty checksum brings the full chart, here read for its user keys.
    return new UsersToRoomsChartRequest(0, QByteArray());
}

QJsonObject GetUsersJsonRequestHandler::toJson(const Response& response)
{
    const UserSet users = server()->engine()->userEngine()->usersByUserIds(
        chartIds(chartOf(response).userIdToLastModifiedPairs()));
    QJsonArray array;
    for (const User& user : users) {
        array.append(userToJson(user));
    }
    QJsonObject json;
    json.insert(QStringLiteral("users"), array);
    return json;
}

// Answers from the handler's own identity, with no protocol request. The session id bytes are
// written as hex text.
void GetStatusJsonRequestHandler::start()
{
    QJsonObject json;
    json.insert(QStringLiteral("userId"), QJsonValue(userId()));
    json.insert(QStringLiteral("userSessionId"), QString::fromLatin1(userSessionId().toHex()));
    finish(JsonResponse(json));
}

Request* GetUserAvatarJsonRequestHandler::createRequest()
{
    qint64 id = 0;
    // An id that does not parse builds no request.
    if (!routePathId(getUserAvatarRoute(), request(), &id)) {
        return nullptr;
    }
    // The thumbnail request answers an empty picture for nobody as for a
    // user without one.
    if (server()->engine()->userEngine()->userById(id).isNull()) {
        // Checked here because a missing user and a user without a picture give the same thumbnail
        // answer, so only this check yields a 404.
        return refuseRequest(refusalReply(Permission::notFound(Engine::userNotFoundText(id))));
    }
    return new UserThumbnailsRequest(0, { id });
}

void GetUserAvatarJsonRequestHandler::onResponseCreated(Response* response)
{
    // Taking ownership deletes the response on every path, after finish as well as after
    // sendAvatar.
    const std::unique_ptr<Response> owned(response);
    if (response && response->type() == NetworkMessageType::UserThumbnailsResponse) {
        replyWithUserAvatar(static_cast<const UserThumbnailsResponse&>(*response));
    } else {
        finish(unexpectedResponse(response));
    }
}

void GetUserAvatarJsonRequestHandler::replyWithUserAvatar(const UserThumbnailsResponse& response)
{
    // Only an empty list gives 404. When there is an entry, the first one is sent even if its
    // bytes are empty.
    if (response.userThumbnails().isEmpty()) {
        finish(JsonResponse(404, QStringLiteral("No picture of that user")));
        return;
    }
    sendAvatar(context(), response.userThumbnails().first());
    // The bytes have already gone out through sendAvatar, so the handler ends without a JSON body.
    finishWithoutReply();
}

Request* GetRoomAvatarJsonRequestHandler::createRequest()
{
    qint64 id = 0;
    if (!routePathId(getRoomAvatarRoute(), request(), &id)) {
        return nullptr;
    }
    // The refusal comes before any request, so a foreign room costs no lookup.
    const Permission membership = roomMembership(this, id);
    if (!membership.isGranted()) {
        return refuseRequest(refusalReply(membership));
    }
    return new RoomsByRoomIdsRequest(0, { id });
}

void GetRoomAvatarJsonRequestHandler::onResponseCreated(Response* response)
{
    const std::unique_ptr<Response> owned(response);
    if (response && response->type() == NetworkMessageType::RoomsByRoomIdsResponse) {
        replyWithRoomAvatar(static_cast<const RoomsByRoomIdsResponse&>(*response));
    } else {
        finish(unexpectedResponse(response));
    }
}

void GetRoomAvatarJsonRequestHandler::replyWithRoomAvatar(const RoomsByRoomIdsResponse& response)
{
    // Only the caller's rooms are answered: one he left meanwhile is gone.
    if (response.rooms().isEmpty() || response.rooms().rooms().first().isNull()) {
        // The id is not kept from createRequest, so it is parsed again from the same route and
        // request, where it already parsed once.
        qint64 id = 0;
        routePathId(getRoomAvatarRoute(), request(), &id);
        finish(refusalReply(roomMembership(this, id)));
        return;
    }
    UserPictureEngine* pictures = server()->engine()->userPictureEngine();
    // The relations are taken in the order the response lists them, the caller is skipped, and the
    // first member with a non-empty thumbnail decides the picture.
    for (const UserToRoomRelation& relation : response.userToRoomRelations()) {
        if (relation.userId() == userId()) {
            continue;
        }
        const QByteArray thumbnail = pictures->userPictureThumbnail(relation.userId());
        if (!thumbnail.isEmpty()) {
            sendAvatar(context(), thumbnail);
            finishWithoutReply();
            return;
        }
    }
    // Also reached when the caller is the room's only member.
    finish(JsonResponse(404, QStringLiteral("No other member of the room has a picture")));
}

void GetRoomPermissionsJsonRequestHandler::start()
{
    qint64 roomId = 0;
    // This handler answers from start, so it sends its own 400 for an unparsable id.
    if (!routePathId(getRoomPermissionsRoute(), request(), &roomId)) {
        finish(JsonResponse::badRequest(QStringLiteral("Cannot parse roomId")));
        return;
    }
    // Every permission denied would tell a room that is not there from one
    // the caller is not in.
    const Permission membership = roomMembership(this, roomId);
    if (!membership.isGranted()) {
        finish(refusalReply(membership));
        return;
    }
    // Reached only once membership is granted. The reply nests roomId and permissions under
    // "roomPermissions".
    const RoomPermissions permissions = effectiveRoomPermissions(userId(), roomId, server()->engine());
    QJsonObject inner;
    inner.insert(QStringLiteral("roomId"), QJsonValue(roomId));
    inner.insert(QStringLiteral("permissions"), roomPermissionsToJson(permissions));
    QJsonObject json;
    json.insert(QStringLiteral("roomPermissions"), inner);
    finish(JsonResponse(json));
}

} // namespace http_request_processor_impl
