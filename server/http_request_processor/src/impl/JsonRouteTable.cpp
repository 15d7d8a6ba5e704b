/*
 * Holds the Web API's routing table. A single static list pairs each route accessor with a factory
 * that allocates its handler type. createJsonRequestHandler walks that list in order and returns a
 * new handler from the first row that matches, so where two expressions could match the same path,
 * the earlier row wins. Login's row sits at index 0, which the lookup skips.
 */
#include "impl/JsonRouteTable.h"

#include "impl/AttachmentJsonRequestHandlers.h"
#include "impl/JsonRoute.h"
#include "impl/MessageJsonRequestHandlers.h"
#include "impl/RoomUserJsonRequestHandlers.h"
#include "impl/SessionJsonRequestHandlers.h"

namespace http_request_processor_impl {

namespace {

// Allocates with new and gives the handler no parent; nothing here deletes it, so the caller of
// createJsonRequestHandler takes it.
template <typename Handler> JsonRequestHandler* create()
{
    return new Handler();
}

} // namespace

// Built on the first call and shared after that; the order of the rows is the matching order.
const QList<JsonRouteRow>& jsonRouteRows()
{
    // One row per route; a route's handler plugs in here.
    static const QList<JsonRouteRow> rows = {
        { &loginRoute, &create<PostLoginJsonRequestHandler> },
        { &serverHealthRoute, &create<GetServerHealthJsonRequestHandler> },
        { &getRoomsRoute, &create<GetRoomsJsonRequestHandler> },
        { &getUsersRoute, &create<GetUsersJsonRequestHandler> },
        { &postTextMessageRoute, &create<PostTextMessageJsonRequestHandler> },
        { &getTextMessagesRoute, &create<GetTextMessagesJsonRequestHandler> },
        { &deleteTextMessageRoute, &create<DeleteTextMessageJsonRequestHandler> },
        { &readTextMessageRoute, &create<ReadTextMessageJsonRequestHandler> },
        { &shareFilesRoute, &create<ShareFilesJsonRequestHandler> },
        { &logoutRoute, &create<PostLogoutJsonRequestHandler> },
        { &getStatusRoute, &create<GetStatusJsonRequestHandler> },
        { &getAttachmentRoute, &create<GetAttachmentJsonRequestHandler> },
        { &getUserAvatarRoute, &create<GetUserAvatarJsonRequestHandler> },
        { &getCommentsRoute, &create<GetCommentsJsonRequestHandler> },
        { &postCommentRoute, &create<PostCommentJsonRequestHandler> },
        { &getRoomAvatarRoute, &create<GetRoomAvatarJsonRequestHandler> },
        { &postAttachFileRoute, &create<PostAttachFileJsonRequestHandler> },
        { &deleteAttachmentRoute, &create<DeleteAttachmentJsonRequestHandler> },
        { &getRoomPermissionsRoute, &create<GetRoomPermissionsJsonRequestHandler> },
    };
    return rows;
}

JsonRequestHandler* createJsonRequestHandler(const HttpRequest* request)
{
    const QList<JsonRouteRow>& rows = jsonRouteRows();
    // Login was tried before authentication already.
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const JsonRouteRow& row = rows.at(i);
        // The factory is tested before the route, so a row without one is passed over and a later
        // row, or null, decides.
        if (row.createHandler && row.route().matches(request)) {
            return row.createHandler();
        }
    }
    // For example, a GET to "/api/v1/logout" ends here: logout's row wants Post and no other
    // expression matches.
    return nullptr;
}

} // namespace http_request_processor_impl
