#pragma once

#include <QtGlobal>

class HttpRequest;

namespace http_request_processor_impl {

class JsonRoute;

// The id in the second piece of the route's path ("rooms/5/messages" gives
// 5). False when the route does not match or the number is beyond the
// 64-bit range; the expressions guarantee digits otherwise.
bool routePathId(const JsonRoute& route, const HttpRequest* request, qint64* id);

// The paging of a message or comment list, read from the query. Item names
// and direction words are case-sensitive; an item given twice counts once,
// its first time.
struct MessagePageQuery
{
    qint64 cursor = 0;
    qint64 parent = 0;
    qint32 limit = 0;
    // 1 ("Next", ids above the cursor) for "backward", the default;
    // 0 ("Previous") otherwise.
    qint32 direction = 1;
};

// "cursor": -1 or absent is the start of the direction (0 backward, the
// largest id forward), text that is no number 0. "parent": 0 unless a
// number. "limit": -1 or absent is no limit, text that is no 32-bit number
// 0 (the request handler bounds the page in any case).
MessagePageQuery messagePageQuery(const HttpRequest* request);

} // namespace http_request_processor_impl
