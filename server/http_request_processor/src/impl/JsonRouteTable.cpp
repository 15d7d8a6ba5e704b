#include "impl/JsonRouteTable.h"

#include "impl/JsonRoute.h"
#include "impl/SessionJsonRequestHandlers.h"

namespace http_request_processor_impl {

namespace {

template <typename Handler> JsonRequestHandler* create()
{
    return new Handler();
}

} // namespace

const QList<JsonRouteRow>& jsonRouteRows()
{
    // One row per route; a route's handler plugs in here.
    static const QList<JsonRouteRow> rows = {
        { &loginRoute, &create<PostLoginJsonRequestHandler> },
        { &serverHealthRoute, nullptr },
        { &getRoomsRoute, nullptr },
        { &getUsersRoute, nullptr },
        { &postTextMessageRoute, nullptr },
        { &getTextMessagesRoute, nullptr },
        { &deleteTextMessageRoute, nullptr },
        { &readTextMessageRoute, nullptr },
        { &shareFilesRoute, nullptr },
        { &logoutRoute, &create<PostLogoutJsonRequestHandler> },
        { &getStatusRoute, nullptr },
        { &getAttachmentRoute, nullptr },
        { &getUserAvatarRoute, nullptr },
        { &getCommentsRoute, nullptr },
        { &postCommentRoute, nullptr },
        { &getRoomAvatarRoute, nullptr },
        { &postAttachFileRoute, nullptr },
        { &deleteAttachmentRoute, nullptr },
        { &getRoomPermissionsRoute, nullptr },
    };
    return rows;
}

JsonRequestHandler* createJsonRequestHandler(const HttpRequest* request)
{
    const QList<JsonRouteRow>& rows = jsonRouteRows();
    // Login was tried before authentication already.
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const JsonRouteRow& row = rows.at(i);
        if (row.createHandler && row.route().matches(request)) {
            return row.createHandler();
        }
    }
    return nullptr;
}

} // namespace http_request_processor_impl
