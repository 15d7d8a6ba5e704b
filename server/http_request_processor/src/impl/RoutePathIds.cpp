/*
 * Reads the numbers the message routes take from the request path and the query. routePathId
 * parses the second slash-separated piece of the path the route matched. readMessagePageQuery
 * resets the query to its defaults and reads direction first, because the cursor's default depends
 * on it. It then reads cursor, the optional parent and limit, and stops at the first bad item with
 * a 400 in `refusal`. Both functions report failure by returning false.
 */
#include "impl/RoutePathIds.h"

#include "HttpRequest.h"
#include "TextMessagesInRoomRequest.h"
#include "impl/JsonRoute.h"
#include "prime/StringUtil.h"

#include <limits>

namespace http_request_processor_impl {

bool routePathId(const JsonRoute& route, const HttpRequest* request, qint64* id)
{
    // A null request gives false and leaves `id` as it was.
    if (!request) {
        return false;
    }
    // A null path means the route does not match this request.
    const QString path = route.match(request);
    if (path.isNull()) {
        return false;
    }
    const QStringList pieces = path.split(QLatin1Char('/'));
    // A path "a/42" splits into "a" and "42" and gives 42. A path without a slash has one piece
    // and gives false.
    return pieces.size() > 1 && StringUtil::toInt64(pieces.at(1), id);
}

namespace {

// The item's value as a whole number within [min, max], or `absent` when
// there is no such item or it is -1; false when it is anything else.
bool int64QueryItem(
    const HttpRequest* request, const QString& name, qint64 min, qint64 max, qint64 absent, qint64* value)
{
    // Absent and -1 both give `absent`, and -1 is tested before the range, so "limit=-1" is
    // accepted although the minimum is 1.
    if (!request->hasQueryItem(name)) {
        *value = absent;
        return true;
    }
    qint64 number = 0;
    if (!StringUtil::toInt64(request->queryItemValue(name), &number)) {
        return false;
    }
    if (number == -1) {
        *value = absent;
        return true;
    }
    // "limit=0" is below the minimum of 1 and gives false, as does "limit=1001" above MaxLimit.
    if (number < min || number > max) {
        return false;
    }
    *value = number;
    return true;
}

// Produces, for example, Query item "limit" must be a whole number from 1 to 1000.
JsonResponse queryItemRefused(const char* name, const QString& expected)
{
    return JsonResponse::badRequest(
        QStringLiteral("Query item \"%1\" must be %2").arg(QLatin1String(name), expected));
}

// The page the client protocol's handler builds at most.
static_assert(
    MessagePageQuery::MaxLimit == client_server_protocol::TextMessagesInRoomRequest::MaxTextMessagesLimit);

} // namespace

bool readMessagePageQuery(
    const HttpRequest* request, bool readsParent, MessagePageQuery* query, JsonResponse* refusal)
{
    constexpr qint64 maxId = std::numeric_limits<qint64>::max();
    *query = MessagePageQuery();
    // Without "direction" the default 1 (backward) stands.
    if (request->hasQueryItem(QStringLiteral("direction"))) {
        const QString direction = request->queryItemValue(QStringLiteral("direction"));
        if (direction == QLatin1String("backward") || direction == QLatin1String("back")) {
            query->direction = 1;
        } else if (direction == QLatin1String("forward")) {
            query->direction = 0;
        } else {
            *refusal = queryItemRefused("direction", QStringLiteral("\"backward\" or \"forward\""));
            return false;
        }
    }
    // The default cursor follows the direction. Backward gives 0. "direction=forward" with no
    // cursor gives the largest qint64.
    if (!int64QueryItem(
            request, QStringLiteral("cursor"), 0, maxId, query->direction == 1 ? 0 : maxId, &query->cursor)) {
        *refusal = queryItemRefused("cursor", QStringLiteral("a message ID, a whole number from 0"));
        return false;
    }
    // Without readsParent the item is not read at all, so a given "parent" is ignored and stays 0.
    if (readsParent && !int64QueryItem(request, QStringLiteral("parent"), 0, maxId, 0, &query->parent)) {
        *refusal = queryItemRefused("parent", QStringLiteral("a message ID, a whole number from 0"));
        return false;
    }
    qint64 limit = 0;
    if (!int64QueryItem(request, QStringLiteral("limit"), 1, MessagePageQuery::MaxLimit,
            MessagePageQuery::MaxLimit, &limit)) {
        *refusal = queryItemRefused(
            "limit", QStringLiteral("a whole number from 1 to %1").arg(MessagePageQuery::MaxLimit));
        return false;
    }
    // The narrowing cannot lose digits, because the limit was kept within 1 to MaxLimit.
    query->limit = static_cast<qint32>(limit);
    return true;
}

} // namespace http_request_processor_impl
