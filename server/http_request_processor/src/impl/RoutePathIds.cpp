#include "impl/RoutePathIds.h"

#include "HttpRequest.h"
#include "impl/JsonRoute.h"
#include "prime/StringUtil.h"

#include <limits>

namespace http_request_processor_impl {

bool routePathId(const JsonRoute& route, const HttpRequest* request, qint64* id)
{
    if (!request) {
        return false;
    }
    const QString path = route.match(request);
    if (path.isNull()) {
        return false;
    }
    const QStringList pieces = path.split(QLatin1Char('/'));
    return pieces.size() > 1 && StringUtil::toInt64(pieces.at(1), id);
}

namespace {

// The item's value as a 64-bit number; `absent` when there is no such
// item (or, with minusOneIsAbsent, when it is -1), 0 when it is no number.
qint64 int64QueryItem(
    const HttpRequest* request, const QString& name, qint64 absent, bool minusOneIsAbsent = true)
{
    if (!request->hasQueryItem(name)) {
        return absent;
    }
    qint64 value = 0;
    if (!StringUtil::toInt64(request->queryItemValue(name), &value)) {
        return 0;
    }
    return minusOneIsAbsent && value == -1 ? absent : value;
}

} // namespace

MessagePageQuery messagePageQuery(const HttpRequest* request)
{
    MessagePageQuery query;
    if (request->hasQueryItem(QStringLiteral("direction"))) {
        const QString direction = request->queryItemValue(QStringLiteral("direction"));
        const bool backward = direction == QLatin1String("backward") || direction == QLatin1String("back");
        query.direction = backward ? 1 : 0;
    }
    const qint64 cursorAbsent = query.direction == 1 ? 0 : std::numeric_limits<qint64>::max();
    query.cursor = int64QueryItem(request, QStringLiteral("cursor"), cursorAbsent);
    query.parent = int64QueryItem(request, QStringLiteral("parent"), 0, false);
    const qint64 noLimit = std::numeric_limits<qint32>::max();
    const qint64 limit = int64QueryItem(request, QStringLiteral("limit"), noLimit);
    query.limit
        = limit < std::numeric_limits<qint32>::min() || limit > noLimit ? 0 : static_cast<qint32>(limit);
    return query;
}

} // namespace http_request_processor_impl
