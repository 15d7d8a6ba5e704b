/*
 * Matches Web API requests to routes. Each JsonRoute pairs a request method with a compiled
 * expression, which is tested against the path after the "/api/v1/" prefix. The macro defines one
 * accessor per route, each returning a function-local static built on its first call. The router
 * and the handlers that read ids call the same accessors, so changing a pattern here changes both
 * matching and id reading.
 */
#include "impl/JsonRoute.h"

#include "HttpRequest.h"

namespace http_request_processor_impl {

namespace {

// Compared case-sensitively, and its length is cut off before the expression is tried.
const QLatin1StringView ApiPrefix("/api/v1/");

} // namespace

JsonRoute::JsonRoute(HttpRequestMethod method, const QString& pattern)
    : m_method(method)
    , m_regex(pattern)
{
    // Compiles the expression now instead of on the first match; the routes are statics, so this
    // runs once per route.
    m_regex.optimize();
}

QString JsonRoute::match(const HttpRequest* request) const
{
    // The method is checked first and costs least; a refusal at any step returns the null text,
    // which matches() reads as no match.
    if (request->method() != m_method) {
        return QString();
    }
    const QString& path = request->path();
    if (!path.startsWith(ApiPrefix)) {
        return QString();
    }
    // For "/api/v1/rooms/7/messages" the rest is "rooms/7/messages", which "^rooms/\\d+/messages$"
    // matches.
    QString rest = path.mid(ApiPrefix.size());
    if (!m_regex.match(rest).hasMatch()) {
        return QString();
    }
    return rest;
}

// Each accessor's static is initialized once, on the first call; C++ makes that first
// initialization thread-safe, and every later call returns the same object.
#define HALVET_JSON_ROUTE(function, method, pattern)                                                         \
    const JsonRoute& function()                                                                              \
    {                                                                                                        \
        static const JsonRoute route(HttpRequestMethod::method, QStringLiteral(pattern));                    \
        return route;                                                                                        \
    }

// In "avatar.jpg" the dot is a wildcard, as clients have always been served.
HALVET_JSON_ROUTE(loginRoute, Post, "^login$")
HALVET_JSON_ROUTE(serverHealthRoute, Get, "^server-health$")
HALVET_JSON_ROUTE(getRoomsRoute, Get, "^rooms$")
HALVET_JSON_ROUTE(getUsersRoute, Get, "^users$")
HALVET_JSON_ROUTE(postTextMessageRoute, Post, "^rooms/\\d+/messages$")
HALVET_JSON_ROUTE(getTextMessagesRoute, Get, "^rooms/\\d+/messages$")
HALVET_JSON_ROUTE(deleteTextMessageRoute, Delete, "^messages/\\d+$")
HALVET_JSON_ROUTE(readTextMessageRoute, Post, "^messages/\\d+/read$")
HALVET_JSON_ROUTE(shareFilesRoute, Post, "^share-files$")
HALVET_JSON_ROUTE(logoutRoute, Post, "^logout$")
HALVET_JSON_ROUTE(getStatusRoute, Get, "^status$")
HALVET_JSON_ROUTE(getAttachmentRoute, Get, "^attachments/\\d+(?:/[^/]+)?$")
HALVET_JSON_ROUTE(getUserAvatarRoute, Get, "^users/\\d+/avatar.jpg$")
HALVET_JSON_ROUTE(getCommentsRoute, Get, "^messages/\\d+/comments$")
HALVET_JSON_ROUTE(postCommentRoute, Post, "^messages/\\d+/comments$")
HALVET_JSON_ROUTE(getRoomAvatarRoute, Get, "^rooms/\\d+/avatar.jpg$")
HALVET_JSON_ROUTE(postAttachFileRoute, Post, "^messages/\\d+/attachments$")
HALVET_JSON_ROUTE(deleteAttachmentRoute, Delete, "^attachments/\\d+$")
HALVET_JSON_ROUTE(getRoomPermissionsRoute, Get, "^room-permissions/\\d+$")

#undef HALVET_JSON_ROUTE

} // namespace http_request_processor_impl
